#pragma once
// The base of the small filter pages: a page of the selected traces that edits one filter
// class, with the filter plug-in it needs (FilterAttached) and FindFilter over CFilterLookup.
//
// UI thread only.

#include <string>

#include "DiagramKit/PropPageView.h"
#include "FilterPage.h"

namespace FilterPage {

template <class Filter>
class CFilterPageTrace : public DiagramKit::CPropPageTrace {
public:
    // `filterName`: the filter plug-in's name; `unit` and `function` name the page's source
    // file and FindFilter in the report of a missing filter.
    CFilterPageTrace(const char* filterName, const char* unit, const char* function)
        : m_filterName(filterName), m_lookup(filterName, unit, function)
    {
    }

    std::string FilterAttached() override { return m_filterName; }
    // Another diagram's traces are reported anew.
    void DiagramUpdate() override
    {
        m_lookup.SetDiagram(m_Diagram);
        CPropPageTrace::DiagramUpdate();
    }
    // The trace's filter of the class, the last one when it has several; none: reported once
    // for the trace, and null.
    Filter* FindFilter(DiagramKit::TraceInterface* trace) { return m_lookup.Find(trace); }

private:
    std::string m_filterName;
    CFilterLookup<Filter> m_lookup;
};

} // namespace FilterPage
