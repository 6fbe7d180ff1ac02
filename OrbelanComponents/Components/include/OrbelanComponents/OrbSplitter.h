#pragma once
// TOrbSplitter: a bar between aligned controls that the user drags to resize the neighbour on
// the side it is aligned to (the neighbour follows the mouse), and that collapses that
// neighbour completely (Minimize) and brings it back (Restore), by double click or by code.
// The parent lays its children out with TOrbAlignLayout (OrbAlign.h).

#include <QColor>
#include <QPointer>
#include <QWidget>
#include <functional>

#include "OrbelanComponents/Export.h"
#include "OrbelanComponents/OrbAlign.h"

namespace OrbComp {

class ORBCOMP_API TOrbSplitter : public QWidget {
public:
    using TNotifyEvent = std::function<void(QObject* sender)>;
    // May change the new size or veto it (result false).
    using TMovingEvent = std::function<void(QObject* sender, int& newSize, bool& result)>;

    explicit TOrbSplitter(QWidget* parent = nullptr);
    ~TOrbSplitter() override;

    TAlign GetAlign() const { return OrbComp::GetAlign(this); }
    void SetAlign(TAlign align);
    // The fill of the bar: the parent's background while ParentColor is set.
    QColor GetColor() const;
    void SetColor(const QColor& color);
    bool GetParentColor() const { return m_parentColor; }
    void SetParentColor(bool parentColor);
    int GetMinSize() const { return m_minSize; }
    // Negative values are ignored.
    void SetMinSize(int size);
    int GetRestoreSize() const { return m_restoreSize; }

    // Left and right splitters resize widths, top and bottom ones heights.
    bool IsVertical() const;
    // The visible control with the same alignment just outside the aligned side, if any.
    QWidget* ValidateSplitControl() const;
    // The size a mouse position (splitter coordinates) asks for; 0 at or below MinSize.
    void MouseCalcSplitSize(int x, int y, int& newSize);
    bool DoMoving(int& newSize);
    void UpdateControlSize(QWidget* control);
    // Resizes the neighbour by code, remembering its old size as the restore size.
    void ChangeSplitControlSize(int newSize);
    bool IsMinimized() const;
    void Minimize();
    void Restore();
    void Toggle();
    // Sets the restore size when there is a neighbour.
    void SetControlHeight(int size);
    void RequestAlign();

    TNotifyEvent OnToggle;
    TNotifyEvent OnMinimize;
    TNotifyEvent OnRestore;
    TMovingEvent OnMoving;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    int ControlSize(const QWidget* control) const;

    int m_restoreSize = 60;
    QPointer<QWidget> m_splitControl;   // kept after the drag until the next mouse down
    int m_downX = 0;
    int m_downY = 0;
    int m_newSize = 0;
    int m_downSize = 0;
    bool m_moved = false;
    int m_minSize = 0;
    QColor m_color;
    bool m_parentColor = true;
};

} // namespace OrbComp
