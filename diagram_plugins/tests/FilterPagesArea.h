#pragma once
// The small filter pages as a user meets them: a real area in a shown window whose control
// includes the named filters, the pages and filters loaded from bin/diagram_plugins, channels
// of the caller's quantities, traces selected in the trace list, the page's toolbar made as a
// host makes it. Boxes are scripted.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QAction>
#include <QItemSelectionModel>
#include <QLayout>
#include <QLineEdit>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QMenu>
#include <QToolButton>
#include <QTest>
#include <QWidget>

#include "DiagramKit/Diagram.h"
#include "DiagramKit/DiagramControl.h"
#include "DiagramKit/DiagramKitArea.h"
#include "DiagramKit/Measurement.h"
#include "DiagramKit/PropPageView.h"
#include "DiagramKit/Trace.h"
#include "DiagramKit/TraceListView.h"
#include "DiagramKit/DiagramView.h"
#include "DiagramKit/MenuBuilder.h"
#include "DiagramKitTestSupport/MenuRecorder.h"
#include "FlowCoreGui/Docking.h"
#include "TestSupport/QtTestApp.h"
#include "TestSupport/ScriptedUi.h"

namespace FilterPagesTest {

using DiagramKit::CTrace;

// Runs the event loop until the condition holds or a minute passed (the suites run loaded).
inline bool WaitFor(const std::function<bool()>& condition)
{
    for (int i = 0; i < 6000 && !condition(); ++i)
        QTest::qWait(10);
    return condition();
}

// What is cut among the toolbar's shown controls: one inside another or reaching out of the
// toolbar, a control narrower than it asks for, or an edit whose text does not fit into its
// text area; empty when every control is whole.
inline std::string CutToolbarControl(QWidget* toolbar)
{
    if (!toolbar || !toolbar->layout())
        return "no toolbar";
    std::vector<QWidget*> shown;
    for (int i = 0; i < toolbar->layout()->count(); ++i)
        if (QWidget* w = toolbar->layout()->itemAt(i)->widget(); w && w->isVisible())
            shown.push_back(w);
    const auto name = [](const QWidget* w) {
        const auto* b = qobject_cast<const QToolButton*>(w);
        const QString text = b && b->defaultAction() ? b->defaultAction()->text() : w->objectName();
        return text.toStdString();
    };
    const QRect inside = toolbar->contentsRect();
    for (std::size_t i = 0; i < shown.size(); ++i) {
        QWidget* w = shown[i];
        if (!inside.contains(w->geometry()))
            return name(w) + " reaches out of the toolbar";
        for (std::size_t j = i + 1; j < shown.size(); ++j)
            if (w->geometry().intersects(shown[j]->geometry()))
                return name(w) + " overlaps " + name(shown[j]);
        const QSize wanted = w->sizeHint().expandedTo(w->minimumSize());
        if (w->width() < wanted.width() || w->height() < std::min(wanted.height(), inside.height()))
            return name(w) + " is smaller than it asks for";
        for (QLineEdit* edit : w->findChildren<QLineEdit*>()) {
            if (!edit->isVisible())
                continue;
            QStyleOptionFrame frame;
            frame.initFrom(edit);
            frame.rect = edit->rect();
            frame.lineWidth = edit->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &frame, edit);
            const QRect text = edit->style()
                                   ->subElementRect(QStyle::SE_LineEditContents, &frame, edit)
                                   .marginsRemoved(edit->textMargins());
            // A line edit keeps 2 pixels free on either side of its text.
            if (text.width() - 4 < edit->fontMetrics().horizontalAdvance(edit->text()))
                return name(w) + ": the text \"" + edit->text().toStdString() + "\" is cut";
        }
    }
    return {};
}

// The trace's filter of the class, the last one as the pages take it; null when it has none.
template <class Filter>
Filter* FilterOf(CTrace* trace)
{
    for (unsigned i = trace->GetFilterCount(); i-- > 0;)
        if (auto* f = dynamic_cast<Filter*>(trace->GetFilter(i)))
            return f;
    return nullptr;
}

class PagesArea {
public:
    PagesArea(const std::string& filters, const std::string& pageName)
    {
        m_window = std::make_unique<QWidget>();
        m_window->resize(800, 600);
        area = new DiagramKit::TDiagramKitArea(m_window.get(), filters, {}, {}, {},
                                               DIAGRAM_PLUGINS_DIR);
        area->setGeometry(0, 0, 800, 560);
        m_window->show();
        m_window->activateWindow();
        (void)QTest::qWaitForWindowActive(m_window.get());
        for (int n = 0; n < Control().GetPropPageCount(); ++n)
            if (Control().GetPropPage(static_cast<unsigned>(n))->GetName() == pageName)
                basePage = Control().GetPropPage(static_cast<unsigned>(n));
        if (basePage)
            toolbar = static_cast<FlowGui::TTBXToolbar*>(
                basePage->ToolBar(m_window.get(), m_window.get()));
        if (toolbar) {
            toolbar->move(0, 562);
            toolbar->show();
        }
    }
    ~PagesArea()
    {
        area->DestroyMeasurements();
        m_window.reset();
    }
    PagesArea(const PagesArea&) = delete;
    PagesArea& operator=(const PagesArea&) = delete;

    template <class Page>
    Page* PageAs()
    {
        return dynamic_cast<Page*>(basePage);
    }

    DiagramKit::CDiagramControl& Control() { return *area->GetControl(); }
    DiagramKit::CDiagram& Diagram() { return *Control().Diagram(0); }
    DiagramKit::TraceListView& List() { return *area->View(0)->TraceList(); }

    // A channel of 201 points over 10-2010 MHz with the response quantity.
    DiagramKit::CMeasurement* AddChannel(const char* name, const char* quantity)
    {
        DiagramKit::CMeasurement* channel = area->CreateMeasurement();
        channel->SetName(name);
        channel->SetStimulusQuantity("Hz");
        channel->SetStimulusRange(1e7, 2.01e9, true);
        channel->SetResponseQuantity(quantity);
        channel->SetPointsCount(201);
        return channel;
    }
    // A measuring trace of the channel on the first diagram.
    CTrace* AddTrace(DiagramKit::CMeasurement* channel)
    {
        Control().BlockPropPagesUpdate(true);
        if (!Diagram().AddDataTrace())
            return nullptr;
        CTrace* trace = Diagram().GetTrace(Diagram().GetTraceCount() - 1);
        trace->SetMeasurement(channel);
        return trace;
    }
    // The rows of the trace list selected (the first as a click, the others as Ctrl+clicks
    // select them); then the pages see the selection. Empty: nothing selected.
    bool Select(const std::vector<int>& rows)
    {
        Control().BlockPropPagesUpdate(false);
        Control().SetActiveDiagram(0);
        List().Refresh();
        List().setFocus();
        QItemSelectionModel* selection = List().selectionModel();
        selection->clearSelection();
        for (std::size_t i = 0; i < rows.size(); ++i)
            selection->select(List().model()->index(rows[i], 0),
                              QItemSelectionModel::Select | QItemSelectionModel::Rows);
        const bool selected = WaitFor([&] {
            if (Diagram().GetSelectedTracesCount() != rows.size())
                return false;
            for (int row : rows)
                if (!Diagram().TraceIsSelected(Diagram().GetTrace(row)))
                    return false;
            return true;
        });
        Control().UpdatePropPages(DiagramKit::ppuDiagram);
        return selected;
    }
    // The page's trace-menu items as MenuRecorder's lines, the recorder kept for choosing.
    std::vector<std::string> Menu()
    {
        lines.clear();
        menu = std::make_unique<DiagramKitTest::MenuRecorder>(&lines);
        basePage->PrepareMenu(menu.get());
        return lines;
    }
    // The item of that caption in the page's submenu chosen, as a user chooses it.
    bool Choose(const std::string& submenu, const std::string& caption)
    {
        Menu();
        DiagramKitTest::MenuRecorder* sub = menu->Sub(submenu);
        return sub && sub->Choose(caption);
    }

    // The page's submenu in a real pop-up menu (CQMenuBuilder), both opened as the trace list's
    // context menu opens them; null when the page added no submenu or it is disabled.
    QMenu* QtSubmenu()
    {
        qtMenu = std::make_unique<QMenu>();
        qtBuilder = std::make_unique<DiagramKit::CQMenuBuilder>(qtMenu.get());
        basePage->PrepareMenu(qtBuilder.get());
        QMenu* sub = nullptr;
        for (QAction* action : qtMenu->actions())
            if (action->menu())
                sub = action->menu();
        if (!sub || !sub->isEnabled())
            return nullptr;
        qtMenu->popup(QPoint(100, 100));
        sub->popup(QPoint(100 + qtMenu->sizeHint().width(), 100));
        return WaitFor([&] { return sub->isVisible(); }) ? sub : nullptr;
    }
    // Clicks the toolbar button showing that caption, as the user does; false when none does.
    bool ClickButton(const QString& caption)
    {
        for (QToolButton* b : toolbar->findChildren<QToolButton*>())
            if (b->defaultAction() && b->defaultAction()->text() == caption) {
                QTest::mouseClick(b, Qt::LeftButton);
                return true;
            }
        return false;
    }
    // The item of that caption of a real menu, triggered as a click on it does.
    static bool Trigger(QMenu* menu, const QString& caption)
    {
        for (QAction* action : menu->actions())
            if (action->text() == caption && action->isEnabled()) {
                action->trigger();
                return true;
            }
        return false;
    }

private:
    // The application first: its start-up installs the Qt dialogs, which Ui then replaces.
    bool m_app = (QtTestApp(), true);
    std::unique_ptr<QWidget> m_window;

public:
    ScriptedUi ui;
    DiagramKit::TDiagramKitArea* area = nullptr;
    DiagramKit::CPropPageBase* basePage = nullptr;
    FlowGui::TTBXToolbar* toolbar = nullptr;
    std::vector<std::string> lines;
    std::unique_ptr<DiagramKitTest::MenuRecorder> menu;
    std::unique_ptr<QMenu> qtMenu;
    std::unique_ptr<DiagramKit::CQMenuBuilder> qtBuilder;
};

} // namespace FilterPagesTest
