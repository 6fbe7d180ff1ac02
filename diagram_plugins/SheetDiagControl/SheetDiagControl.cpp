/*
 * Shows a diagram area's layout, names, active diagram and colour theme in a page of controls, and
 * writes the user's changes back. DiagramUpdate carries data from the area to the controls, Apply
 * from the controls to the area. Between them, each user action sets its own flag through Changed,
 * and Apply writes just the parts whose flags are set. Two guards, m_updating and m_applying, keep
 * one direction from starting the other. A helper object refits the controls when the frame's
 * width changes.
 */
#include "SheetDiagControl.h"

#include <QComboBox>
#include <QEvent>
#include <QLabel>
#include <QPointer>
#include <QScrollArea>

#include "DiagramKit/DiagCommonLib.h"
#include "DiagramKit/Interfaces.h"
#include "DiagramKit/PluginExport.h"
#include "Platform/TrIn.h"

namespace SheetDiagControl {

namespace {

static constexpr auto& Tr = Platform::TrIn<DIAGRAMKIT_DOMAIN>;

// The miniature and the theme box follow the frame's width before the frame sizes its tool
// window, which never gets narrower than the controls on it: both keep their distance to the
// right edge, and the miniature never gets narrower than kMinimumWidth. The theme label wraps
// where the box would cover it, centred on the box.
class FollowFrameWidth : public QObject {
public:
    // Takes the margins from the geometry at this moment, so the controls must already be in their
    // places when the object is made. The frame is the QObject parent and deletes it.
    FollowFrameWidth(QScrollArea* frame, QWidget* miniature, QWidget* themeBox, QLabel* label)
        : QObject(frame), m_frame(frame), m_miniature(miniature), m_themeBox(themeBox),
          m_label(label), m_labelTop(label->y())
    {
        const int width = miniature->parentWidget()->width();
        m_miniatureMargin = width - miniature->x() - miniature->width();
        m_themeBoxMargin = width - themeBox->x() - themeBox->width();
        // heightForWidth in PlaceLabel gives a usable height only for a label that may wrap.
        m_label->setWordWrap(true);
        PlaceLabel();
        frame->viewport()->installEventFilter(this);
    }

    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() != QEvent::Resize || !m_miniature)
            return false;
        // Below the minimum the layout stops shrinking: with the miniature at x 3 and a margin of
        // 5, a viewport of 100 counts as 128, which leaves the miniature 120 wide.
        const int width = std::max(m_frame->viewport()->width(),
                                   m_miniature->x() + kMinimumWidth + m_miniatureMargin);
        m_miniature->resize(width - m_miniature->x() - m_miniatureMargin, m_miniature->height());
        m_themeBox->move(width - m_themeBoxMargin - m_themeBox->width(), m_themeBox->y());
        PlaceLabel();
        // False lets the resize go on to the frame, which still has to lay itself out.
        return false;
    }

private:
    // Works from the theme box's current position, so it has to run after the box is moved.
    void PlaceLabel()
    {
        const int room = std::max(m_themeBox->x() - m_label->x() - 4, 20);
        const QSize wanted = m_label->fontMetrics().size(0, m_label->text());
        if (wanted.width() <= room) {
            m_label->setGeometry(m_label->x(), m_labelTop, wanted.width(), wanted.height());
            return;
        }
        // The wrapped text is centred on the box but kept below the miniature. With a box at y 128
        // and 24 high the centre is 140: a label 32 high starts at 124, one 48 high would start at
        // 116 and is put at 121.
        const int height = m_label->heightForWidth(room);
        const int centre = m_themeBox->y() + m_themeBox->height() / 2;
        m_label->setGeometry(m_label->x(), std::max(centre - height / 2, kBelowMiniature), room,
                             height);
    }

    static constexpr int kMinimumWidth = 120;
    static constexpr int kBelowMiniature = 121;
    QScrollArea* m_frame;
    // Turns null if the miniature is destroyed before this object, and eventFilter then does
    // nothing.
    QPointer<QWidget> m_miniature;
    QWidget* m_themeBox;
    QLabel* m_label;
    int m_labelTop;
    int m_miniatureMargin = 0;
    int m_themeBoxMargin = 0;
};

} // namespace

CSheetDiagControl::CSheetDiagControl()
{
    m_PageHeight = 160;
    QScrollArea* frame = CreateFrame();
    const int w = GetPageWidth();
    m_shiftControl = std::make_unique<CShiftControl>(ToolWindow());
    // QRect includes both corner points, so the control spans x 3 to w - 6 and y 3 to 119: w - 8
    // wide, 117 high.
    m_shiftControl->SetBounds(QRect(QPoint(3, 3), QPoint(w - 5 - 1, 120 - 1)));
    m_shiftControl->OnShift = [this](CShiftControl* c) { OnDiagramShift(c); };
    m_shiftControl->OnRename = [this](CShiftControl* c) { OnDiagramRename(c); };
    m_shiftControl->OnSelect = [this](CShiftControl* c) { OnDiagramSelect(c); };
    m_shiftControl->SetLabelsHint(Tr("Имя окна /для изменения используйте") + "\n" +
                                  Tr("двойное нажатие левой кнопки мыши/"));

    m_themeLabel = CreateLabel(Tr("Тема оформления:"), 3, 130);
    m_themeLabel->setObjectName("LabelTheme");
    m_themeBox = CreateComboBox(w - 111, 128, 110);
    m_themeBox->setObjectName("ComboTheme");
    m_themeBox->setToolTip(QString::fromStdString(Tr("Выбор темы оформления диаграмм")));
    // Items are added in theme order without gaps, so a row number is the theme index that
    // DiagramUpdate and Apply exchange with the area.
    for (unsigned i = 0; i < DiagramKit::GetColorThemeCount(); ++i)
        m_themeBox->addItem(QString::fromStdString(Tr(DiagramKit::GetColorTheme(i)->Name)));
    // Adding the first item selects it; -1 leaves the box without a choice until DiagramUpdate
    // shows the area's theme.
    m_themeBox->setCurrentIndex(-1);
    // Connected once filled: only a choice made afterwards is a change.
    QObject::connect(m_themeBox, &QComboBox::currentIndexChanged, m_themeBox,
                     [this] { OnThemeChanged(m_themeBox); });
    // Last, because it measures the controls placed above.
    new FollowFrameWidth(frame, m_shiftControl->BasePanel(), m_themeBox, m_themeLabel);
}

CSheetDiagControl::~CSheetDiagControl()
{
    m_shiftControl.reset();
}

std::string CSheetDiagControl::GetHint()
{
    return Tr("Настройка отображения диаграмм");
}

std::string CSheetDiagControl::GetName()
{
    return "Arrangement";
}

std::string CSheetDiagControl::GetType()
{
    return Tr("Управление");
}

void CSheetDiagControl::SetSelection() {}

void CSheetDiagControl::Update() {}

void CSheetDiagControl::PrepareMenu(DiagramKit::IMenuBuilder*) {}

void CSheetDiagControl::DiagramUpdate()
{
    // An update arriving while Apply is writing would refill the controls from a half-written area
    // and lose the values still to be written.
    if (m_applying)
        return;
    // Setting the box's index emits the same signal as a user's choice; with this flag up, Changed
    // ignores it.
    m_updating = true;
    if (m_Diagram) {
        if (DiagramKit::DiagramControlInterface* area = m_Diagram->GetControl()) {
            const int count = area->GetDiagramCount();
            m_shiftControl->SetMode(count, area->GetDiagramMode());
            m_shiftControl->SetActivePanel(area->GetCurrentDiagramIndex());
            for (int i = 0; i < count; ++i) {
                DiagramKit::DiagramInterface* diagram = area->GetDiagram(static_cast<unsigned>(i));
                // A missing diagram shows an empty name, which Apply never writes back.
                m_shiftControl->SetName(diagram ? diagram->GetName() : std::string(), i);
                m_shiftControl->SetPosition(i, area->GetDiagramPosition(static_cast<unsigned>(i)));
            }
            m_themeBox->setCurrentIndex(static_cast<int>(area->GetThemeIndex()));
        }
    }
    m_updating = false;
}

void CSheetDiagControl::OnDiagramShift(CShiftControl*)
{
    Changed(m_shifted);
}

void CSheetDiagControl::OnDiagramRename(CShiftControl*)
{
    Changed(m_nameChanged);
}

void CSheetDiagControl::OnDiagramSelect(CShiftControl*)
{
    Changed(m_selected);
}

void CSheetDiagControl::OnThemeChanged(QObject*)
{
    Changed(m_themeChanged);
}

// The flag is raised before SetOnChange, since Apply decides by the flags what to write.
void CSheetDiagControl::Changed(bool& flag)
{
    if (m_updating)
        return;
    flag = true;
    SetOnChange();
}

// Writes the mode first, then the active diagram, positions, names and theme. A rename alone
// writes the names of all diagrams but leaves mode, positions and theme untouched. Without an area
// nothing is written, yet the flags are still cleared, so those changes are not kept for later.
void CSheetDiagControl::Apply()
{
    if (m_updating)
        return;
    m_applying = true;
    DiagramKit::DiagramControlInterface* area = m_Diagram ? m_Diagram->GetControl() : nullptr;
    if (area) {
        CShiftControl& control = *m_shiftControl;
        if (m_shifted)
            area->SetDiagramMode(control.GetMode());
        const int active = control.GetActivePanel();
        // The sign is checked because a panel index of -1 would turn into a huge number in the
        // unsigned cast.
        if (m_selected && area->GetCurrentDiagramIndex() != active && active >= 0)
            area->SetActiveDiagram(static_cast<unsigned>(active));
        // Read after the mode is set, so the loop covers the diagrams the area has now.
        const int count = area->GetDiagramCount();
        for (int i = 0; i < count; ++i) {
            if (m_shifted)
                area->SetDiagramPosition(static_cast<unsigned>(i), control.GetPosition(i));
            DiagramKit::DiagramInterface* diagram = area->GetDiagram(static_cast<unsigned>(i));
            if (m_nameChanged && diagram) {
                const std::string name = control.GetName(i);
                // A diagram whose panel name is empty keeps its present name.
                if (!name.empty())
                    diagram->SetName(name);
            }
        }
        if (m_themeChanged && m_themeBox->currentIndex() >= 0)
            area->SetThemeIndex(static_cast<unsigned>(m_themeBox->currentIndex()));
    }
    m_applying = false;
    m_nameChanged = m_shifted = m_selected = m_themeChanged = false;
}

} // namespace SheetDiagControl

DIAGRAMKIT_EXPORT_PLUGIN(DiagramKit::CPropPageBase, SheetDiagControl::CSheetDiagControl,
                         "DIAG_CONTROL", "PROPPAGE")
