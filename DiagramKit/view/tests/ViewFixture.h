#pragma once
// An area in a shown window with one S21 channel, scripted boxes and helpers the view suites
// share.

#include <functional>
#include <memory>

#include <QTest>
#include <QWidget>

#include "DiagramKit/Diagram.h"
#include "DiagramKit/DiagramControl.h"
#include "DiagramKit/DiagramKitArea.h"
#include "DiagramKit/Measurement.h"
#include "DiagramKit/TraceListView.h"
#include "DiagramKitTestSupport/FakeDiagram.h"
#include "TestSupport/QtTestApp.h"
#include "TestSupport/ScriptedUi.h"

namespace DiagramKitViewTest {

// Runs the event loop until the condition holds or about five seconds passed; the result says
// which.
inline bool WaitFor(const std::function<bool()>& condition)
{
    for (int i = 0; i < 500 && !condition(); ++i)
        QTest::qWait(10);
    return condition();
}

class AreaFixture {
public:
    // pluginFolder: the display plug-ins' folder (empty: the program's).
    explicit AreaFixture(QSize size = {800, 600}, const std::string& pluginFolder = {})
    {
        m_Window = std::make_unique<QWidget>();
        m_Window->resize(size);
        Area = new DiagramKit::TDiagramKitArea(m_Window.get(), {}, {}, {}, {}, pluginFolder);
        Area->setGeometry(0, 0, size.width(), size.height());
        m_Window->show();
        m_Window->activateWindow();
        (void)QTest::qWaitForWindowActive(m_Window.get());
        Channel = Area->CreateMeasurement();
        DiagramKitTest::SetUpS21(*Channel);
    }
    ~AreaFixture()
    {
        Area->DestroyMeasurements();
        m_Window.reset();
    }
    AreaFixture(const AreaFixture&) = delete;
    AreaFixture& operator=(const AreaFixture&) = delete;

    DiagramKit::CDiagramControl& Control() { return *Area->GetControl(); }
    DiagramKit::CDiagram& Diagram(unsigned i) { return *Control().Diagram(i); }
    DiagramKit::DiagramView& View(unsigned i) { return *Area->View(i); }
    DiagramKit::TraceListView& List(unsigned i) { return *View(i).TraceList(); }
    QWidget* Window() { return m_Window.get(); }
    // Measuring traces added to diagram i; false when the diagram refused one.
    bool AddDataTraces(unsigned i, int count)
    {
        for (int n = 0; n < count; ++n)
            if (!Diagram(i).AddDataTrace())
                return false;
        return true;
    }

private:
    // The application first: its start-up installs the Qt dialogs, which Ui then replaces.
    bool m_App = (QtTestApp(), true);

public:
    ScriptedUi Ui;
    DiagramKit::TDiagramKitArea* Area = nullptr;
    DiagramKit::CMeasurement* Channel = nullptr;

private:
    std::unique_ptr<QWidget> m_Window;
};

} // namespace DiagramKitViewTest
