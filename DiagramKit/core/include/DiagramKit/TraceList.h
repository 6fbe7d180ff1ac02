#pragma once
// The state of a diagram's trace list without its widget: the height, kept to whole rows, the
// column headers, auto-resize, the column widths and the list's XML element "trace_list". The
// texts of the rows come from the diagram (CDiagram::TraceListRow). The view draws the list,
// tells the model the heights it measures and the horizontal scroll bar it shows, and sizes
// itself to Height(). UI thread only.

#include <array>
#include <string>

#include "DiagramKit/Export.h"
#include "DiagramKit/Types.h"
#include "OrbelanCommon/XmlDom.h"

namespace DiagramKit {

inline constexpr unsigned kTraceListColumns = 8;

// One row of the list: the cells of the eight columns ("Имя", "Тип", "Кнл/Изм.", "Опорн.",
// "Ед./дел.", "Поз.", "Формат", "Функции"), the check box (the trace is visible) and the
// colour of the row's glyph (the trace's colour).
struct STraceListRow {
    std::array<std::string, kTraceListColumns> Cells;
    bool Checked = false;
    TColor Color = clNone;
};

class DIAGRAMKIT_API CTraceList {
public:
    static constexpr int kEmptyRowHeight = 17;
    // While auto-resize is on, a row added to a list of fewer rows grows it by one row; the
    // horizontal scroll bar adds a row to a list of no more rows.
    static constexpr int kAutoRows = 5;

    // The translated caption and the default width of a column; empty and 0 beyond the
    // columns.
    static std::string ColumnCaption(unsigned column);
    static int DefaultColumnWidth(unsigned column);

    CTraceList();

    // ---- what the view measures
    // The height of a row as the widget draws it; a value below 1 is ignored.
    void SetMeasuredRowHeight(int height);
    // The height of the column headers while they are shown (the list's height follows); a
    // negative value is ignored.
    void SetMeasuredHeaderHeight(int height);
    // The widget shows (hides) its horizontal scroll bar: a list of up to five rows grows by
    // one row to make room for it, and shrinks again when it goes.
    void SetHorizontalScrollBar(bool visible);

    // kEmptyRowHeight while the list is empty, else the measured row height.
    int RowHeight() const;
    // 0 while the headers are hidden.
    int HeaderHeight() const;
    int RowCount() const { return m_Rows; }
    int Height() const { return m_Height; }
    bool HorizontalScrollBar() const { return m_HScrollVisible; }
    // The rows do not fit into the height.
    bool VerticalScrollBar() const;

    // The whole rows that fit into `height` (no more than the list holds, the scroll bar's
    // row aside); `height` becomes the height of exactly those rows.
    int FitHeight(int& height) const;
    void SetFittedHeight(int height);

    bool AutoResize() const { return m_AutoResize; }
    // Stores the flag and fits the height again.
    void SetAutoResize(bool autoResize);

    bool HeaderShown() const { return m_HeaderShown; }
    // Shows or hides the headers; the height grows or shrinks by the header's height.
    void ShowHeader(bool show);

    int ColumnWidth(unsigned column) const;
    // Negative widths are taken as 0; a column past the last is ignored.
    void SetColumnWidth(unsigned column, int width);

    // A row joins at the end (the first rows grow the list while auto-resize is on).
    void AddRow();
    // A row goes; the list shrinks by a row unless its rows did not fit before.
    void DeleteRow();

    // The splitter asks for a new height: it becomes whole rows; false for 0, for an empty
    // list and for a single row beside a horizontal scroll bar.
    bool CanResize(int& newSize) const;

    // Appends "trace_list" to the diagram's element.
    void Serialize(PLCore::CXmlNode parent) const;
    // Reads the column widths and "autoresize" of a "trace_list" element; a null element
    // gives the default widths and auto-resize. The diagram reads "display_header" and
    // "height" itself.
    void Deserialize(PLCore::CXmlNode element);

private:
    int m_Rows = 0;
    int m_Height = kEmptyRowHeight + 2; // an empty list under its headers
    int m_MeasuredRowHeight = kEmptyRowHeight;
    int m_MeasuredHeaderHeight = kEmptyRowHeight;
    bool m_HeaderShown = true;
    bool m_AutoResize = true;
    bool m_HScrollVisible = false;
    bool m_HScrollAdded = false;
    std::array<int, kTraceListColumns> m_Widths{};
};

} // namespace DiagramKit
