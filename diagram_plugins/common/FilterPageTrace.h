#pragma once
// The base of the small filter pages: a page of the selected traces that edits one filter
// class, with the filter plug-in it needs (FilterAttached) and FindFilter over CFilterLookup.
//
// UI thread only.

#include <functional>
#include <string>

#include <QAction>
#include <QObject>
#include <QString>
#include <QWidget>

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

protected:
    // The page's toolbar (tag 1), named by the page's title.
    void StartToolBar(void* owner, void* parent)
    {
        CreateToolbar(static_cast<QWidget*>(owner), static_cast<QWidget*>(parent),
                      GetTitle(false));
        m_ToolBar->setProperty("tag", 1);
    }
    // The switch of the filters ("StateButton", the short caption `text`); `changed` gets the
    // state the user gave it.
    QAction* AddStateButton(const QString& text, std::function<void(bool)> changed)
    {
        QAction* button = CreateTBXBitBtn(GetTitle(false), nullptr);
        button->setObjectName("StateButton");
        button->setText(text);
        QObject::connect(button, &QAction::triggered, button, std::move(changed));
        return button;
    }

private:
    std::string m_filterName;
    CFilterLookup<Filter> m_lookup;
};

} // namespace FilterPage
