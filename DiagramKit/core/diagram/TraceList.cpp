/*
 * Keeps the size state of the trace list: row count, header, scroll bar room, column widths and
 * total height. Height changes mostly pass through FitHeight, which snaps them to whole rows plus
 * the header and 2 pixels. Row and header heights are measured elsewhere and handed in. The state
 * is written to XML, from which the column widths and the auto-resize flag are read back.
 */
#include "DiagramKit/TraceList.h"

#include <algorithm>

#include "DiagramKit/Types.h"
#include "OrbelanCommon/Diagnostics.h"
#include "OrbelanCommon/XMLLibrary.h"
#include "Platform/Translate.h"

namespace DiagramKit {

namespace {

struct SColumn {
    const char* caption;
    int width;
};

constexpr SColumn kColumns[kTraceListColumns] = {
    {"Имя", 90},      {"Тип", 40},  {"Кнл/Изм.", 90}, {"Опорн.", 58},
    {"Ед./дел.", 58}, {"Поз.", 30}, {"Формат", 100},  {"Функции", 85},
};

} // namespace

std::string CTraceList::ColumnCaption(unsigned column)
{
    if (column >= kTraceListColumns)
        return {};
    return Platform::Translate(DIAGRAMKIT_DOMAIN, kColumns[column].caption);
}

int CTraceList::DefaultColumnWidth(unsigned column)
{
    return column < kTraceListColumns ? kColumns[column].width : 0;
}

CTraceList::CTraceList()
{
    for (unsigned i = 0; i < kTraceListColumns; ++i)
        m_Widths[i] = kColumns[i].width;
}

void CTraceList::SetMeasuredRowHeight(int height)
{
    // FitHeight divides by this value, so anything below 1 is ignored and the earlier height
    // stays.
    if (height >= 1)
        m_MeasuredRowHeight = height;
}

void CTraceList::SetMeasuredHeaderHeight(int height)
{
    if (height < 0)
        return;
    // The total moves by the difference, so the room for rows stays the same: a header going from
    // 20 to 24 adds 4.
    if (m_HeaderShown)
        m_Height += height - m_MeasuredHeaderHeight;
    m_MeasuredHeaderHeight = height;
}

int CTraceList::RowHeight() const
{
    return m_Rows == 0 ? kEmptyRowHeight : m_MeasuredRowHeight;
}

int CTraceList::HeaderHeight() const
{
    return m_HeaderShown ? m_MeasuredHeaderHeight : 0;
}

bool CTraceList::VerticalScrollBar() const
{
    // A visible horizontal scroll bar is counted as taking one row of the room.
    const int room = m_Height - HeaderHeight() - 2 - (m_HScrollVisible ? RowHeight() : 0);
    return m_Rows * RowHeight() > room;
}

int CTraceList::FitHeight(int& height) const
{
    const int rowHeight = RowHeight();
    // With a header of 20, rows of 18 and a height of 100, 78 / 18 gives 4 rows and the height
    // becomes 94. If the list has only 2 rows and no scroll bar, the cap below makes it 58.
    int rows = (height - HeaderHeight() - 2) / rowHeight; // truncates toward zero
    const int scrollRow = m_HScrollVisible ? 1 : 0;
    if (m_Rows < rows - scrollRow)
        rows = m_Rows + scrollRow;
    height = rows * rowHeight + HeaderHeight() + 2;
    return rows;
}

void CTraceList::SetFittedHeight(int height)
{
    FitHeight(height);
    m_Height = height;
}

void CTraceList::SetAutoResize(bool autoResize)
{
    m_AutoResize = autoResize;
    SetFittedHeight(m_Height);
}

void CTraceList::ShowHeader(bool show)
{
    if (show == m_HeaderShown)
        return;
    const int header = m_MeasuredHeaderHeight;
    // Has to change before the refit, because FitHeight asks HeaderHeight, which depends on it.
    m_HeaderShown = show;
    SetFittedHeight(show ? m_Height + header : m_Height - header);
}

int CTraceList::ColumnWidth(unsigned column) const
{
    return column < kTraceListColumns ? m_Widths[column] : 0;
}

void CTraceList::SetColumnWidth(unsigned column, int width)
{
    if (column < kTraceListColumns)
        m_Widths[column] = std::max(width, 0);
}

void CTraceList::AddRow()
{
    // Counted first, so the first row already uses the measured height instead of the empty-list
    // one, and the fit has room for it. From kAutoRows on, the height stays.
    ++m_Rows;
    if (m_AutoResize && m_Rows < kAutoRows)
        SetFittedHeight(m_Height + RowHeight());
}

void CTraceList::DeleteRow()
{
    if (m_Rows == 0)
        return;
    // Asked while the row still counts. A list that was scrolling keeps its height, as rows out of
    // view can fill the freed space.
    const bool scrolled = VerticalScrollBar();
    --m_Rows;
    if (m_AutoResize && m_Rows > 0 && !scrolled)
        SetFittedHeight(m_Height - RowHeight());
}

void CTraceList::SetHorizontalScrollBar(bool visible)
{
    m_HScrollVisible = visible;
    // m_HScrollAdded remembers whether the bar really added height. A list with more than
    // kAutoRows rows gets none, so hiding the bar then takes nothing away.
    if (!m_HScrollAdded && visible) {
        if (m_Rows > kAutoRows)
            return;
        m_HScrollAdded = true;
        m_Height += RowHeight();
    } else if (m_HScrollAdded && !visible) {
        m_HScrollAdded = false;
        m_Height -= RowHeight();
    }
}

bool CTraceList::CanResize(int& newSize) const
{
    if (newSize == 0)
        return false;
    // Writes the fitted size back into newSize even when the answer is false.
    const int rows = FitHeight(newSize);
    // A single row with the scroll bar visible would leave no room for a trace.
    return m_Rows > 0 && !(rows == 1 && m_HScrollVisible);
}

void CTraceList::Serialize(PLCore::CXmlNode parent) const
{
    PLCore::CXmlNode list = PLCore::AddElement(parent, "trace_list");
    PLCore::AddAttribute(list, "height", m_Height);
    PLCore::AddAttribute(list, "display_header", m_HeaderShown);
    PLCore::AddAttribute(list, "autoresize", m_AutoResize);
    PLCore::CXmlNode columns = PLCore::AddElement(list, "columns");
    for (int width : m_Widths)
        PLCore::AddAttribute(PLCore::AddElement(columns, "column"), "width", width);
}

void CTraceList::Deserialize(PLCore::CXmlNode element)
{
    if (!element) {
        // Without saved data the widths and auto-resize return to their defaults; height and
        // header stay as they are.
        for (unsigned i = 0; i < kTraceListColumns; ++i)
            m_Widths[i] = kColumns[i].width;
        m_AutoResize = true;
        return;
    }
    const PLCore::CXmlNode columns = element.FirstChildElement("columns");
    unsigned column = 0;
    for (PLCore::CXmlNode n = columns ? columns.FirstChild() : PLCore::CXmlNode(); n;
         n = n.NextSibling()) {
        if (n.Name() != "column")
            continue;
        if (!n.IsElement()) {
            PL_ASSERT_TEXT("(pColumn = GetElement(pNode))!=NULL");
            continue;
        }
        // Columns are matched by order, and a missing width reads as 100. Extra columns are
        // ignored, and if there are fewer, the remaining widths keep their current values.
        if (column < kTraceListColumns)
            SetColumnWidth(column, PLCore::GetNodeIntValue(n, "@width", 100));
        ++column;
    }
    m_AutoResize = PLCore::GetNodeBoolValue(element, "@autoresize", true);
}

} // namespace DiagramKit
