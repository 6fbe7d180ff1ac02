#pragma once
// What the page libraries' suites share over a real area (ViewFixture.h): the page of a name
// among the area's pages, rows of the first diagram's trace list selected as the user selects
// them, and the lines of a page's menu.

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QItemSelectionModel>
#include <QTest>

#include "DiagramKit/PropPageView.h"
#include "DiagramKitTestSupport/MenuRecorder.h"
#include "ViewFixture.h"

namespace DiagramPluginsTest {

// Runs the event loop until the condition holds or a minute passed (a loaded machine may be
// slow to deliver the list's timer or a channel's block); the result says which.
inline bool WaitLong(const std::function<bool()>& condition)
{
    QDeadlineTimer deadline(60000);
    while (!condition() && !deadline.hasExpired())
        QTest::qWait(10);
    return condition();
}

// The page of that name; null when its library did not load.
inline DiagramKit::CPropPageView* PageNamed(DiagramKit::CDiagramControl& control,
                                            const std::string& name)
{
    for (int n = 0; n < control.GetPropPageCount(); ++n)
        if (control.GetPropPage(static_cast<unsigned>(n))->GetName() == name)
            return dynamic_cast<DiagramKit::CPropPageView*>(
                control.GetPropPage(static_cast<unsigned>(n)));
    return nullptr;
}

// The rows of the first diagram's list selected (the first as a click, the others as
// Ctrl+clicks select them), the diagram made the current one; then the pages see the selection.
inline void SelectRows(DiagramKitViewTest::AreaFixture& area, const std::vector<int>& rows)
{
    area.Control().SetActiveDiagram(0);
    DiagramKit::TraceListView& list = area.List(0);
    list.Refresh();
    list.setFocus();
    QItemSelectionModel* selection = list.selectionModel();
    for (std::size_t i = 0; i < rows.size(); ++i)
        selection->select(
            list.model()->index(rows[i], 0),
            (i == 0 ? QItemSelectionModel::ClearAndSelect : QItemSelectionModel::Select) |
                QItemSelectionModel::Rows);
    DiagramKit::CDiagram& diagram = area.Diagram(0);
    ASSERT_TRUE(WaitLong([&] {
        if (diagram.GetSelectedTracesCount() != rows.size())
            return false;
        for (int row : rows)
            if (!diagram.TraceIsSelected(diagram.GetTrace(row)))
                return false;
        return true;
    }));
    area.Control().UpdatePropPages(DiagramKit::ppuDiagram);
}

// The items the page adds to a trace menu, as MenuRecorder's lines.
inline std::vector<std::string> MenuLines(DiagramKit::CPropPageBase& page)
{
    std::vector<std::string> lines;
    DiagramKitTest::MenuRecorder menu(&lines);
    page.PrepareMenu(&menu);
    return lines;
}

} // namespace DiagramPluginsTest
