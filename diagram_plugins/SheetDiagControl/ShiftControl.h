#pragma once
// The miniature of the diagram area: one labelled panel per diagram (at most four) at its
// position (0..8, the arranger's positions) inside a base panel. A panel dragged onto another
// swaps the two; dragged onto a free place it changes the arrangement mode and the others take
// the mode's remaining places. A double click on a label edits the diagram's name; a click makes
// the panel the active one. The host learns of each change through OnShift, OnRename and
// OnSelect.
//
// A plain class: it builds its widgets into the host window and deletes them with itself.
// UI thread only.

#include <array>
#include <functional>
#include <memory>
#include <string>

#include <QPoint>
#include <QPointer>
#include <QRect>

#include "DiagramKit/ObjectArranger.h"

class QFrame;
class QLabel;
class QLineEdit;
class QWidget;

#define SHEETDIAGCONTROL_API __attribute__((visibility("default")))

namespace SheetDiagControl {

class SHEETDIAGCONTROL_API CShiftControl {
public:
    using Event = std::function<void(CShiftControl*)>;

    // The base panel becomes a child of the host.
    explicit CShiftControl(QWidget* host);
    ~CShiftControl();
    CShiftControl(const CShiftControl&) = delete;
    CShiftControl& operator=(const CShiftControl&) = delete;

    // Places the base panel (left, top, right, bottom in the host).
    void SetBounds(const QRect& bounds);
    // The panels below count (at most four) are shown, the others hidden.
    void SetMode(int count, int mode);
    int GetMode() const { return m_arrangementMode; }
    int GetCount() const { return m_count; }
    // Makes the panel active when it is in use (its frame red, the others black); raises OnSelect
    // in every case.
    void SetActivePanel(int index);
    int GetActivePanel() const { return m_activePanel; }
    // The panel's name; nothing, or an empty text, past the panels in use.
    void SetName(const std::string& name, int index);
    std::string GetName(int index) const;
    // Ignored unless the panel is in use and the position is 0..8.
    void SetPosition(int index, int position);
    // 0 past the panels in use.
    int GetPosition(int index) const;
    // The position's rectangle in the base panel's client pixels.
    QRect GetRect(int position) const;
    void SetLabelsHint(const std::string& text);

    // The drop outline over the drag's target.
    void DrawContour();
    // Applies a finished drag: a swap, or a new mode with the others placed after the target.
    void SwapPanels();
    void Shifted();
    void Renamed();
    void SelectionChanged();

    // Renaming: starts editing the panel's name; the editor's keys; closes the editor.
    void OnNameEdit(int panel);
    // True when the key was the editor's (Enter or Escape).
    bool EditKeyDown(int key);
    void EditHide();

    // Dragging, with the pointer in global coordinates; and a new size of the base panel.
    void OnPanelMouseDown(int panel, Qt::MouseButton button, const QPoint& global);
    void OnPanelMove(Qt::MouseButtons buttons, const QPoint& global);
    void OnPanelMouseUp(Qt::MouseButton button);
    void OnResizeEvent();

    // The widgets, for a host that places its own around them.
    QFrame* BasePanel() const;
    int Dragged() const { return m_dragged; }
    int Target() const { return m_target; }
    bool DropCancelled() const { return m_dropCancelled; }
    int EditedPanel() const { return m_editedPanel; }

    Event OnShift;
    Event OnRename;
    Event OnSelect;

private:
    class Shape;
    class Filter;
    struct Panel {
        Shape* frame = nullptr;
        QLabel* label = nullptr;
        int position = 0;
    };

    // The pen of every frame: the active one red, the others black, the dragged one dotted.
    void UpdateFrames();
    // The base panel's client origin and size.
    QRect Client() const;

    DiagramKit::CObjectArranger m_arranger;
    // A QWidget pointer: the filter compares it while the panel is being destroyed.
    QPointer<QWidget> m_basePanel;
    std::unique_ptr<Filter> m_filter;
    std::array<Panel, 4> m_panels;
    Shape* m_dropOutline = nullptr;
    QLineEdit* m_nameEditor = nullptr;
    QPoint m_pressed;
    bool m_dropCancelled = false;
    int m_target = -1;
    int m_drawnTarget = -1;
    int m_dragged = -1;
    int m_arrangementMode = 1;
    int m_count = 0;
    int m_activePanel = 0;
    int m_editedPanel = -1;
};

} // namespace SheetDiagControl
