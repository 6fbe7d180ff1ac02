/*
 * Draws a small map of up to four labelled panels and turns mouse and key events on it into moves,
 * selections and renames. One event filter watches the host, the base panel, the panel widgets and
 * the name editor and calls the control's handlers. A drag runs press, move, release: the press
 * records the panel, moves update the target and its outline, and the release applies the result
 * and resets the drag state. Places are kept as position numbers and turned into pixels again when
 * the base panel is resized. SetName and SetPosition raise no event, so a host can refresh the map
 * without an echo.
 */
#include "ShiftControl.h"

#include <cstdlib>

#include <QEvent>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPalette>
#include <QWidget>

namespace SheetDiagControl {

namespace {

// The miniature's positions (left, top, right, bottom in per cent of the base panel's client
// size): the arranger's positions with a margin, so that neighbours keep a gap.
constexpr int kRects[9][4] = {
    {4, 4, 49, 49}, {51, 4, 96, 49}, {4, 51, 49, 96}, {51, 51, 96, 96}, {4, 4, 96, 49},
    {4, 51, 96, 96}, {4, 4, 49, 96}, {51, 4, 96, 96}, {4, 4, 96, 96},
};

// A panel's frame and label both carry the panel's index under this dynamic property; its presence
// tells the filter that a widget belongs to a panel.
constexpr char kPanelProperty[] = "shiftPanel";

} // namespace

// ---------------------------------------------------------------- Shape

// A rectangle outline with a clear brush.
class CShiftControl::Shape : public QWidget {
public:
    explicit Shape(QWidget* parent) : QWidget(parent) {}

    void SetPen(const QPen& pen)
    {
        // UpdateFrames sets the pens of all four frames in one go, so an equal pen is dropped here
        // to spare a repaint.
        if (pen == m_pen)
            return;
        m_pen = pen;
        update();
    }
    const QPen& Pen() const { return m_pen; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setPen(m_pen);
        p.setBrush(Qt::NoBrush);
        // The stroke lies half on each side of the line, so the rectangle shrinks to keep it
        // inside the widget; the extra -1 is there because drawRect reaches one pixel past the
        // QRect. With a pen of 2 in a widget 100 wide the vertical lines run at x = 1 and x = 98.
        const int half = m_pen.width() / 2;
        p.drawRect(rect().adjusted(half, half, -half - 1, -half - 1));
    }

private:
    QPen m_pen{Qt::black, 2};
};

// ---------------------------------------------------------------- Filter

// The events of the control's widgets: the panels' mouse, the editor's keys, the base panel's
// size and the host's size (the base panel is anchored left, top and right).
class CShiftControl::Filter : public QObject {
public:
    explicit Filter(CShiftControl* control) : m_control(control) {}

    // True swallows the event, false passes it on to the watched widget. The widgets known by
    // pointer are tested first and the panel property last.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        CShiftControl& c = *m_control;
        // Only the keys EditKeyDown accepts are swallowed; letters go on to the line edit.
        if (watched == c.m_nameEditor && event->type() == QEvent::KeyPress)
            return c.EditKeyDown(static_cast<QKeyEvent*>(event)->key());
        if (watched == c.m_basePanel) {
            if (event->type() == QEvent::Resize)
                c.OnResizeEvent();
            return false;
        }
        // The host can still send events when the base panel is gone, hence the null test before
        // parentWidget().
        if (c.m_basePanel && watched == c.m_basePanel->parentWidget()) {
            if (event->type() == QEvent::Resize && m_anchored) {
                QWidget* base = c.m_basePanel;
                // The left edge and the right gap stay fixed: with x = 3, a gap of 5 and a host
                // 200 wide the base panel becomes 192 wide. The lower bound of 1 holds when the
                // host is narrower than both together.
                const int width = base->parentWidget()->width() - base->x() - m_rightMargin;
                base->resize(std::max(width, 1), base->height());
            }
            return false;
        }
        const QVariant panel = watched->property(kPanelProperty);
        if (!panel.isValid())
            return false;
        const int index = panel.toInt();
        switch (event->type()) {
        case QEvent::MouseButtonPress: {
            auto* mouse = static_cast<QMouseEvent*>(event);
            // Frame and label have different origins, so the pointer travels in global coordinates
            // and OnPanelMove maps it to the base panel.
            c.OnPanelMouseDown(index, mouse->button(), mouse->globalPosition().toPoint());
            return true;
        }
        case QEvent::MouseMove: {
            auto* mouse = static_cast<QMouseEvent*>(event);
            c.OnPanelMove(mouse->buttons(), mouse->globalPosition().toPoint());
            return true;
        }
        case QEvent::MouseButtonRelease:
            c.OnPanelMouseUp(static_cast<QMouseEvent*>(event)->button());
            return true;
        case QEvent::MouseButtonDblClick:
            // Only the label opens the editor; a double click on the frame is swallowed without
            // effect. The release that ends the double click finds no drag, because the first
            // release has cleared m_dragged.
            if (qobject_cast<QLabel*>(watched) &&
                static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton)
                c.OnNameEdit(index);
            return true;
        default:
            return false;
        }
    }

    // Called from SetBounds; before the first call a resize of the host leaves the base panel
    // alone.
    void Anchor(int rightMargin)
    {
        m_anchored = true;
        m_rightMargin = rightMargin;
    }

private:
    CShiftControl* m_control;
    bool m_anchored = false;
    int m_rightMargin = 0;
};

// ---------------------------------------------------------------- CShiftControl

CShiftControl::CShiftControl(QWidget* host) : m_filter(std::make_unique<Filter>(this))
{
    auto* base = new QFrame(host);
    base->setObjectName("ShiftControl");
    base->setFrameStyle(QFrame::Box | QFrame::Plain);
    base->setLineWidth(1);
    QPalette palette = base->palette();
    palette.setColor(QPalette::Window, palette.color(QPalette::Base));
    base->setPalette(palette);
    base->setAutoFillBackground(true);
    // EditHide hands the focus back to the base panel, which therefore has to accept it.
    base->setFocusPolicy(Qt::StrongFocus);
    base->installEventFilter(m_filter.get());
    if (host)
        host->installEventFilter(m_filter.get());
    m_basePanel = base;
    for (int i = 0; i < 4; ++i) {
        Panel& panel = m_panels[i];
        panel.frame = new Shape(base);
        panel.frame->setObjectName(QString("PanelFrame%1").arg(i));
        panel.label = new QLabel(base);
        panel.label->setObjectName(QString("PanelLabel%1").arg(i));
        panel.label->setWordWrap(true);
        panel.label->setAlignment(Qt::AlignCenter);
        panel.label->setAutoFillBackground(false);
        panel.label->setAttribute(Qt::WA_TranslucentBackground);
        // Frame and label answer the mouse alike, and both stay hidden until SetMode puts the
        // panel in use.
        for (QWidget* w : {static_cast<QWidget*>(panel.frame), static_cast<QWidget*>(panel.label)}) {
            w->setProperty(kPanelProperty, i);
            w->installEventFilter(m_filter.get());
            w->hide();
        }
    }
    UpdateFrames();
}

CShiftControl::~CShiftControl()
{
    // The filter goes first so that the widgets' last events no longer reach the control. Deleting
    // the base panel takes its child widgets along; if the host has deleted it already, the
    // QPointer is null and the delete does nothing.
    m_filter.reset();
    delete m_basePanel.data();
}

QFrame* CShiftControl::BasePanel() const
{
    return static_cast<QFrame*>(m_basePanel.data());
}

void CShiftControl::SetBounds(const QRect& bounds)
{
    if (!m_basePanel)
        return;
    m_basePanel->setGeometry(bounds);
    // The right gap is measured against the host's width at this moment, and the filter keeps it
    // from then on.
    if (QWidget* host = m_basePanel->parentWidget())
        m_filter->Anchor(host->width() - bounds.x() - bounds.width());
}

void CShiftControl::SetMode(int count, int mode)
{
    // A count of 7 becomes 4 and a negative one 0. The panels' positions are left alone, and
    // SetPosition accepts an index only once the count covers it.
    m_count = std::clamp(count, 0, 4);
    m_arrangementMode = mode;
    for (int i = 0; i < 4; ++i) {
        const bool used = i < m_count;
        m_panels[i].frame->setVisible(used);
        // The edited panel's label stays hidden behind its editor. m_count is already the new one
        // when EditHide runs, so a panel going out of use does not get its label back.
        m_panels[i].label->setVisible(used && i != m_editedPanel);
        if (!used && i == m_editedPanel)
            EditHide();
    }
}

void CShiftControl::SetActivePanel(int index)
{
    if (index >= 0 && index < m_count) {
        m_activePanel = index;
        UpdateFrames();
    }
    SelectionChanged();
}

void CShiftControl::SetName(const std::string& name, int index)
{
    if (index >= 0 && index < m_count)
        m_panels[index].label->setText(QString::fromStdString(name));
}

std::string CShiftControl::GetName(int index) const
{
    if (index < 0 || index >= m_count)
        return {};
    return m_panels[index].label->text().toStdString();
}

void CShiftControl::SetPosition(int index, int position)
{
    if (index < 0 || index >= m_count || position < 0 || position > 8)
        return;
    // The editor stands at the old rectangle and does not move along, so it is closed and its text
    // dropped.
    if (index == m_editedPanel)
        EditHide();
    Panel& panel = m_panels[index];
    panel.position = position;
    const QRect rect = GetRect(position).translated(Client().topLeft());
    panel.frame->setGeometry(rect);
    // The inset of 2 equals the pen's width and keeps the label off the outline.
    panel.label->setGeometry(rect.adjusted(2, 2, -2, -2));
}

int CShiftControl::GetPosition(int index) const
{
    // 0 is also a real position, so only a check of the index against GetCount() tells the two
    // cases apart.
    return index >= 0 && index < m_count ? m_panels[index].position : 0;
}

QRect CShiftControl::GetRect(int position) const
{
    if (position < 0 || position > 8)
        return {};
    const QRect client = Client();
    const double w = client.width();
    const double h = client.height();
    const int* r = kRects[position];
    // The result counts from the client origin, and callers add Client().topLeft(). Fractions are
    // cut off: in a client 210 wide, position 0 starts at 8 and position 1 at 107, both 94 wide,
    // which leaves a gap of 5.
    const int left = static_cast<int>(r[0] * 0.01 * w);
    const int top = static_cast<int>(r[1] * 0.01 * h);
    const int right = static_cast<int>(r[2] * 0.01 * w);
    const int bottom = static_cast<int>(r[3] * 0.01 * h);
    return QRect(left, top, right - left, bottom - top);
}

void CShiftControl::SetLabelsHint(const std::string& text)
{
    for (Panel& panel : m_panels)
        panel.label->setToolTip(QString::fromStdString(text));
}

void CShiftControl::DrawContour()
{
    // A cancelled drag shows no drop place, also when the pointer comes back.
    if (m_drawnTarget < 0 || m_drawnTarget > 8 || m_dropCancelled || !m_basePanel)
        return;
    if (!m_dropOutline) {
        m_dropOutline = new Shape(m_basePanel);
        m_dropOutline->setObjectName("DropOutline");
        // The outline is raised above the panels and would otherwise take the mouse from them.
        m_dropOutline->setAttribute(Qt::WA_TransparentForMouseEvents);
        m_dropOutline->SetPen(QPen(QColor(0, 160, 0), 2, Qt::DashLine));
    }
    m_dropOutline->setGeometry(
        GetRect(m_drawnTarget).translated(Client().topLeft()).adjusted(-2, -2, 2, 2));
    m_dropOutline->show();
    m_dropOutline->raise();
}

void CShiftControl::SwapPanels()
{
    if (m_dragged < 0 || m_dragged >= m_count || m_target < 0 || m_target > 8)
        return;
    for (int i = 0; i < m_count; ++i) {
        // An occupied target means a swap: the mode stays and one shift is raised after both
        // moves. With places {4, 5}, panel 0 dropped on 5 gives {5, 4}.
        if (i != m_dragged && m_panels[i].position == m_target) {
            const int from = m_panels[m_dragged].position;
            SetPosition(i, from);
            SetPosition(m_dragged, m_target);
            Shifted();
            return;
        }
    }
    const int mode = m_arranger.GetNewMode(m_target, m_count);
    // A negative mode means no arrangement for this target, and the drop then changes nothing.
    if (mode < 0)
        return;
    // Stored before the first Shifted(), so that the handler already reads the new mode.
    m_arrangementMode = mode;
    SetPosition(m_dragged, m_target);
    Shifted();
    int k = 0;
    for (int i = 0; i < m_count; ++i) {
        if (i == m_dragged)
            continue;
        // k skips the dragged panel. From {4, 2, 3}, panel 2 dropped on 0 gives mode 5, and panels
        // 0 and 1 take 1 and 5. Each move raises its own shift, so the handler sees a partly moved
        // map until the last one.
        SetPosition(i, m_arranger.GetMinorElementPosition(k++, mode, m_target));
        Shifted();
    }
}

void CShiftControl::Shifted()
{
    if (OnShift)
        OnShift(this);
}

void CShiftControl::Renamed()
{
    if (OnRename)
        OnRename(this);
}

void CShiftControl::SelectionChanged()
{
    if (OnSelect)
        OnSelect(this);
}

void CShiftControl::OnNameEdit(int panel)
{
    if (panel < 0 || panel >= m_count || !m_basePanel)
        return;
    // Set before SetActivePanel, because an OnSelect handler that calls SetMode would otherwise
    // show this label again.
    m_editedPanel = panel;
    for (int i = 0; i < m_count; ++i)
        m_panels[i].label->setVisible(i != panel);
    SetActivePanel(panel);
    if (!m_nameEditor) {
        m_nameEditor = new QLineEdit(m_basePanel);
        m_nameEditor->setObjectName("NameEditor");
        m_nameEditor->setFrame(false);
        // The width is taken once, from a quarter-size place less 2 pixels on each side; later
        // edits only move the editor.
        m_nameEditor->resize(GetRect(0).width() - 4, m_nameEditor->sizeHint().height());
        m_nameEditor->installEventFilter(m_filter.get());
    }
    m_nameEditor->move(GetRect(m_panels[panel].position).topLeft() + Client().topLeft() +
                       QPoint(2, 2));
    m_nameEditor->setText(m_panels[panel].label->text());
    m_nameEditor->selectAll();
    m_nameEditor->show();
    m_nameEditor->raise();
    m_nameEditor->setFocus();
}

bool CShiftControl::EditKeyDown(int key)
{
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        const QString text = m_nameEditor ? m_nameEditor->text() : QString();
        // An empty text keeps the old name. The label changes before Renamed() and the editor
        // closes after it, so the handler can read both EditedPanel() and the new name.
        if (!text.isEmpty() && m_editedPanel >= 0 && m_editedPanel < m_count) {
            m_panels[m_editedPanel].label->setText(text);
            Renamed();
        }
        EditHide();
        return true;
    }
    if (key == Qt::Key_Escape) {
        EditHide();
        return true;
    }
    return false;
}

void CShiftControl::EditHide()
{
    // Callers need not know whether an edit is open: without a visible editor neither the focus
    // nor m_editedPanel changes.
    if (!m_nameEditor || !m_nameEditor->isVisible())
        return;
    m_nameEditor->hide();
    if (m_editedPanel >= 0 && m_editedPanel < m_count)
        m_panels[m_editedPanel].label->show();
    if (m_basePanel)
        m_basePanel->setFocus();
    m_editedPanel = -1;
}

void CShiftControl::OnPanelMouseDown(int panel, Qt::MouseButton button, const QPoint& global)
{
    if (button != Qt::LeftButton || panel < 0 || panel >= m_count)
        return;
    m_pressed = global;
    m_dragged = panel;
    m_dropCancelled = false;
    EditHide();
    // The target starts at the panel's own place, so a click without a move is not taken for a
    // drop.
    m_target = m_drawnTarget = m_panels[panel].position;
    SetActivePanel(panel);
    UpdateFrames();
}

void CShiftControl::OnPanelMove(Qt::MouseButtons buttons, const QPoint& global)
{
    if (m_dragged < 0 || !(buttons & Qt::LeftButton) || !m_basePanel)
        return;
    // A move of (1, 1) from the press is ignored; 2 pixels along either axis are enough to count.
    if (std::abs(global.x() - m_pressed.x()) < 2 && std::abs(global.y() - m_pressed.y()) < 2)
        return;
    const QRect client = Client();
    const QPoint p = m_basePanel->mapFromGlobal(global) - client.topLeft();
    const int target =
        m_arranger.GetPositionNumber(m_count, p.x(), p.y(), client.width(), client.height());
    m_target = target;
    // The pointer is over no place. The flag lasts until the button is released, and the dragged
    // frame goes back to a solid line at once.
    if (target == -1) {
        m_dropCancelled = true;
        if (m_dropOutline)
            m_dropOutline->hide();
        UpdateFrames();
    }
    if (target != m_drawnTarget) {
        m_drawnTarget = target;
        DrawContour();
    }
}

void CShiftControl::OnPanelMouseUp(Qt::MouseButton button)
{
    if (button != Qt::LeftButton || m_dragged < 0)
        return;
    if (!m_dropCancelled && m_target != m_panels[m_dragged].position)
        SwapPanels();
    // The drag state is cleared before UpdateFrames(), which would otherwise draw the frame dotted
    // again.
    m_target = -1;
    m_dragged = -1;
    m_dropCancelled = false;
    if (m_dropOutline)
        m_dropOutline->hide();
    UpdateFrames();
}

void CShiftControl::OnResizeEvent()
{
    // Setting the same position again recomputes its pixels from the new size; an open editor
    // closes on the way.
    for (int i = 0; i < m_count; ++i)
        SetPosition(i, m_panels[i].position);
    if (m_dropOutline && m_dropOutline->isVisible())
        DrawContour();
}

void CShiftControl::UpdateFrames()
{
    for (int i = 0; i < 4; ++i) {
        const bool dotted = i == m_dragged && !m_dropCancelled;
        m_panels[i].frame->SetPen(QPen(i == m_activePanel ? Qt::red : Qt::black, 2,
                                       dotted ? Qt::DotLine : Qt::SolidLine));
    }
}

QRect CShiftControl::Client() const
{
    // The contents leave out the frame line, so with its width of 1 the origin is (1, 1) rather
    // than (0, 0).
    return m_basePanel ? m_basePanel->contentsRect() : QRect();
}

} // namespace SheetDiagControl
