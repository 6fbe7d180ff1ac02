#pragma once
// What every filter page shares: finding the page's filter on a trace (CFilterLookup), the
// filter's blocked flag (IsBlocked) and the one on/off state a page shows for several selected
// traces (CSelectionState, ShowState, StateOfBox, MenuState).
//
// A page library links its filter's library, so the filter class's type information is the
// library's one copy: dynamic_cast sees the same type whichever of the page or a trace's filter
// factory loaded the library first, and after the factory closed and opened it again.
//
// UI thread only.

#include <functional>
#include <set>
#include <string>

#include <QCheckBox>
#include <QEvent>
#include <QObject>

#include "DiagramKit/Export.h"
#include "DiagramKit/FilterBase.h"
#include "DiagramKit/Interfaces.h"
#include "OrbelanCommon/Diagnostics.h"
#include "Platform/Translate.h"

namespace FilterPage {

// The enabled state of a selection's filters.
enum EFilterState : int {
    fsOff = 0,   // every filter off
    fsOn = 1,    // every filter on
    fsMixed = 2, // the filters differ: a partly checked box, no tick in menus
};

// A filter that cannot work on its trace's present data: a page shows its controls disabled.
inline bool IsBlocked(const DiagramKit::CFilter* filter)
{
    return filter && filter->m_blocked;
}

// Gathers the enabled states of the selected traces' filters, in any order.
class CSelectionState {
public:
    void Add(bool enabled)
    {
        if (m_count++ == 0)
            m_first = enabled;
        else if (enabled != m_first)
            m_equal = false;
    }
    // fsOff for no filter at all.
    EFilterState State() const
    {
        if (m_count == 0)
            return fsOff;
        if (!m_equal)
            return fsMixed;
        return m_first ? fsOn : fsOff;
    }

private:
    int m_count = 0;
    bool m_first = false;
    bool m_equal = true;
};

// Shows the state on a check box: clear, ticked or partly checked. A partly checked box is
// tri-state only while it shows fsMixed, so a click ticks it (and a click on a clear box never
// makes it partly checked).
inline void ShowState(QCheckBox* box, int state)
{
    if (state == fsMixed) {
        box->setTristate(true);
        box->setCheckState(Qt::PartiallyChecked);
        return;
    }
    box->setTristate(false);
    box->setCheckState(state == fsOn ? Qt::Checked : Qt::Unchecked);
}

// The state a click on the box chose: fsOn when it is ticked now, else fsOff.
inline EFilterState StateOfBox(const QCheckBox* box)
{
    return box->checkState() == Qt::Checked ? fsOn : fsOff;
}

// A menu item that ticks and clears itself: shown ticked only for fsOn; choosing it gives the
// state it then shows (a partly checked selection is switched on).
inline bool MenuTicked(int state)
{
    return state == fsOn;
}
inline EFilterState MenuState(bool tickedBefore)
{
    return tickedBefore ? fsOff : fsOn;
}

// Finds a page's filter on a trace. The page names its filter plug-in (FilterAttached), its
// source file and its own FindFilter function for the report of a missing filter.
template <class Filter>
class CFilterLookup {
public:
    CFilterLookup(std::string filterName, std::string unit, std::string function)
        : m_filterName(std::move(filterName)), m_unit(std::move(unit)),
          m_function(std::move(function))
    {
    }

    // The trace's filters from the last to the first: the first one of the class Filter. None:
    // the report "Filter\r\n(Не найден экземпляр фильтра NAME)" (translated) once for the
    // trace until it has such a filter again or Forget, and null.
    Filter* Find(DiagramKit::TraceInterface* trace)
    {
        if (!trace)
            return nullptr;
        for (unsigned i = trace->GetFilterCount(); i-- > 0;)
            if (auto* filter = dynamic_cast<Filter*>(trace->GetFilter(i))) {
                m_reported.erase(trace);
                return filter;
            }
        if (m_reported.insert(trace).second)
            PLCore::Assert(MissingText(), m_unit.c_str(), m_function.c_str());
        return nullptr;
    }

    // The report's text.
    std::string MissingText() const
    {
        return "Filter\r\n(" +
               Platform::Translate(DIAGRAMKIT_DOMAIN, "Не найден экземпляр фильтра ") +
               m_filterName + ")";
    }

    // Reports again for every trace: the traces reported so far may be gone.
    void Forget() { m_reported.clear(); }
    // The page got a diagram (SetDiagram, also the same one again): another diagram's traces
    // are reported anew.
    void SetDiagram(const DiagramKit::DiagramInterface* diagram)
    {
        if (diagram != m_diagram)
            Forget();
        m_diagram = diagram;
    }

private:
    std::string m_filterName;
    std::string m_unit;
    std::string m_function;
    std::set<const DiagramKit::TraceInterface*> m_reported;
    const DiagramKit::DiagramInterface* m_diagram = nullptr;
};

// Closing a page's floating window only hides it; the page hears of it. Owned by the window.
class CloseWatcher : public QObject {
public:
    CloseWatcher(QObject* parent, std::function<void()> closed)
        : QObject(parent), m_closed(std::move(closed))
    {
    }
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Close)
            m_closed();
        return false;
    }

private:
    std::function<void()> m_closed;
};

} // namespace FilterPage
