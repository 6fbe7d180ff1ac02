#pragma once
// The time-domain page as a user meets it: a real area in a shown window whose control
// includes the time-domain filter, the page and the filter loaded from bin/diagram_plugins, one
// complex S21 channel, traces selected in the trace list. Boxes are scripted.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QCheckBox>
#include <QScrollArea>
#include <QTest>
#include <QWidget>

#include "DiagramKit/Diagram.h"
#include "DiagramKit/DiagramControl.h"
#include "DiagramKit/DiagramKitArea.h"
#include "DiagramKit/Measurement.h"
#include "DiagramKit/Trace.h"
#include "DiagramKit/TraceListView.h"
#include "DiagramKit/DiagramView.h"
#include "FilterFixture.h"
#include "OrbelanComponents/OrbSpinEdit.h"
#include "SheetTimeDomain.h"
#include "TestSupport/QtTestApp.h"
#include "TestSupport/ScriptedUi.h"

namespace TimeDomainPageTest {

using DiagramKit::CFltTimeDomain;
using DiagramKit::CTrace;
using SheetTimeDomain::CPropPageFltTimeDomain;

// Runs the event loop until the condition holds or a minute passed (the suites run loaded).
inline bool WaitFor(const std::function<bool()>& condition)
{
    for (int i = 0; i < 6000 && !condition(); ++i)
        QTest::qWait(10);
    return condition();
}

class PageArea {
public:
    explicit PageArea(const std::string& filters = "TIME_DOMAIN", QSize size = {800, 600})
    {
        m_window = std::make_unique<QWidget>();
        m_window->resize(size);
        area = new DiagramKit::TDiagramKitArea(m_window.get(), filters, {}, {}, {},
                                               DIAGRAM_PLUGINS_DIR);
        area->setGeometry(0, 0, size.width(), size.height());
        m_window->show();
        m_window->activateWindow();
        (void)QTest::qWaitForWindowActive(m_window.get());
        channel = area->CreateMeasurement();
        channel->SetName("S21");
        channel->SetStimulusQuantity("Hz");
        channel->SetStimulusRange(1e7, 2.01e9, true);
        channel->SetResponseQuantity("Cmplx");
        channel->SetPointsCount(201);
        for (int n = 0; n < Control().GetPropPageCount(); ++n)
            if (Control().GetPropPage(static_cast<unsigned>(n))->GetName() == "Time domain")
                page = dynamic_cast<CPropPageFltTimeDomain*>(
                    Control().GetPropPage(static_cast<unsigned>(n)));
        if (page)
            frame = static_cast<QScrollArea*>(page->GetFrame());
    }
    ~PageArea()
    {
        area->DestroyMeasurements();
        m_window.reset();
    }
    PageArea(const PageArea&) = delete;
    PageArea& operator=(const PageArea&) = delete;

    DiagramKit::CDiagramControl& Control() { return *area->GetControl(); }
    DiagramKit::CDiagram& Diagram() { return *Control().Diagram(0); }
    DiagramKit::TraceListView& List() { return *area->View(0)->TraceList(); }

    // n measuring traces of the channel on the first diagram, none selected yet.
    std::vector<CTrace*> AddTraces(int n)
    {
        Control().BlockPropPagesUpdate(true);
        std::vector<CTrace*> traces;
        for (int i = 0; i < n; ++i) {
            if (!Diagram().AddDataTrace())
                return traces;
            traces.push_back(Diagram().GetTrace(Diagram().GetTraceCount() - 1));
        }
        return traces;
    }
    // Every trace of the list selected, as Ctrl+A does; then the pages see the selection.
    bool SelectAll()
    {
        List().setFocus();
        QTest::keyClick(&List(), Qt::Key_A, Qt::ControlModifier);
        const bool selected = WaitFor([this] {
            return static_cast<int>(Diagram().GetSelectedTracesCount()) ==
                   Diagram().GetTraceCount();
        });
        Refresh();
        return selected;
    }
    // The pages see the diagram again, as after a change of its traces.
    void Refresh()
    {
        Control().BlockPropPagesUpdate(false);
        Control().UpdatePropPages(DiagramKit::ppuDiagram);
    }
    // The trace's time-domain filter, the last one as the page takes it.
    static CFltTimeDomain* Filter(CTrace* trace)
    {
        for (unsigned i = trace->GetFilterCount(); i-- > 0;)
            if (auto* f = dynamic_cast<CFltTimeDomain*>(trace->GetFilter(i)))
                return f;
        return nullptr;
    }

    template <class W = QWidget>
    W* Find(const char* name)
    {
        return frame->findChild<W*>(name);
    }
    OrbComp::TOrbSpinEdit* Edit(const char* name) { return Find<OrbComp::TOrbSpinEdit>(name); }
    QCheckBox* Box(const char* name) { return Find<QCheckBox>(name); }
    // Types the text into the page's editor and presses Enter.
    void Enter(const char* name, const QString& text)
    {
        OrbComp::TOrbSpinEdit* edit = Edit(name);
        edit->setFocus();
        edit->selectAll();
        QTest::keyClicks(edit, text);
        QTest::keyClick(edit, Qt::Key_Return);
    }

private:
    // The application first: its start-up installs the Qt dialogs, which Ui then replaces.
    bool m_app = (QtTestApp(), true);
    std::unique_ptr<QWidget> m_window;

public:
    ScriptedUi ui;
    DiagramKit::TDiagramKitArea* area = nullptr;
    DiagramKit::CMeasurement* channel = nullptr;
    CPropPageFltTimeDomain* page = nullptr;
    QScrollArea* frame = nullptr;
};

} // namespace TimeDomainPageTest
