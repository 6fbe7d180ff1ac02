/*
 * Puts the limit-line filters of the selected traces under the user's control: a display switch, a
 * test switch and one table window for the upper and one for the lower line. A switch change is
 * stored as a state plus a changed flag, Apply writes the flagged states to the filters, and
 * Update reads the filters back into the controls. A table edit takes another path: the frame's
 * OnChange reaches CLimitLine, which hands its table to the page and so to the first selected
 * trace's filter. Two flags keep these paths apart: m_Updating silences the switch handlers and
 * Apply, m_Applying holds Update back.
 */
#include "SheetFltLimitLines.h"

#include <cmath>

#include <QAction>
#include <QCheckBox>
#include <QEvent>
#include <QGuiApplication>
#include <QPainter>
#include <QPixmap>
#include <QScreen>
#include <QScrollArea>
#include <QVBoxLayout>

#include "DiagramKit/Interfaces.h"
#include "DiagramKit/PageText.h"
#include "DiagramKit/PluginExport.h"
#include "DiagramKit/Seams.h"
#include "FlowCoreGui/Docking.h"
#include "OrbelanCommon/Units.h"
#include "OrbelanComponents/OrbButtons.h"

namespace SheetFltLimitLines {

using DiagramKit::CFltLimitLines;
using DiagramKit::PageText::QTr;
using DiagramKit::PageText::Tr;

namespace {

// Size given to a line window when its editor is built. PlaceMatrixKeeper works with the frame
// geometry instead, which includes the window's title bar and borders.
constexpr int kFrameWidth = 290;
constexpr int kFrameHeight = 205;
// These two strings tell the lines apart in three places: FrameChange compares them, the frames'
// object names start with them, and LineUpdate passes them to the filter's GetLineElement, so they
// cannot be renamed here alone.
constexpr const char* kUp = "ltUp";
constexpr const char* kDown = "ltDown";

// 0: three sloping lines (the line display), 1: a line with an arrow down onto it from above
// (the upper line), 2: the same from below (the lower line).
QIcon Picture(int index)
{
    QPixmap pixmap(16, 16);
    // A new QPixmap has undefined contents, so it has to be filled before anything is drawn.
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    if (index == 0) {
        p.setPen(QPen(QColor(200, 0, 0), 1.5, Qt::DashLine));
        p.drawLine(1, 3, 15, 3);
        p.drawLine(1, 13, 15, 13);
        p.setPen(QPen(QColor(0, 90, 200), 1.5));
        p.drawPolyline(QPolygon({{1, 9}, {5, 6}, {9, 10}, {15, 7}}));
        return QIcon(pixmap);
    }
    // y grows downwards. The upper picture has its red line at y 4 and the blue stroke below it,
    // from 7 to 15; the lower picture has the red line at 12 and the stroke above it, from 1 to 9.
    const bool upper = index == 1;
    p.setPen(QPen(QColor(200, 0, 0), 2));
    p.drawLine(1, upper ? 4 : 12, 15, upper ? 4 : 12);
    p.setPen(QPen(QColor(0, 90, 200), 1.5));
    p.drawLine(8, upper ? 7 : 1, 8, upper ? 15 : 9);
    return QIcon(pixmap);
}


} // namespace

// Draws the three pictures once; menu and toolbar pick them by index: 0 for the display, 1 for the
// upper line, 2 for the lower. QPixmap needs a running QGuiApplication, so no page can be
// constructed before it exists.
TLimitLinesDataModule::TLimitLinesDataModule()
{
    for (int i = 0; i < 3; ++i)
        ImageList[i] = Picture(i);
}

// ---------------------------------------------------------------- CLimitLine

CLimitLine::CLimitLine(QWidget* parent, CSheetFltLimitLines* page, const std::string& type)
    : m_Page(page), m_Table(std::make_unique<PLCore::CSimpleMatrix>()), m_Type(type)
{
    // The frame is a Qt child of the window passed as parent and is deleted with it, not by this
    // editor.
    m_Frame = new TFrameMatrix(parent);
    m_Frame->setObjectName(QString::fromStdString(type) + "Frame");
    m_Frame->SetSorting(true);
    // Four data columns, matching the four values per row that LineUpdate copies from the filter.
    // Title 0 belongs to the row numbers, so matrix column c has title c + 1.
    m_Frame->SetColumnCount(4);
    m_Frame->m_Filter = Tr("Файлы ограничительных линий (*lim) | *.lim");
    m_Frame->m_DefaultExt = "lim";
    m_Frame->SetTitles(0, "  №");
    m_Frame->SetTitles(1, "        X1");
    m_Frame->SetTitles(2, "        X2");
    m_Frame->SetTitles(3, "        Y1");
    m_Frame->SetTitles(4, "        Y2");
    // The callback holds a bare pointer to this editor, which is why the destructor has to take it
    // back.
    m_Frame->OnChange = [this](QObject* sender) { FrameChange(sender); };
}

// The frame belongs to the window and can outlive the editor. Without the reset, a later edit in
// the grid would call into a destroyed object.
CLimitLine::~CLimitLine()
{
    if (m_Frame)
        m_Frame->OnChange = nullptr;
}

// Runs on a change in the grid. GetMatrix first takes the grid over if every cell converts, so
// while a cell holds no number the filter gets the last whole table again. The row count travels
// beside the table as the line's length.
void CLimitLine::FrameChange(QObject*)
{
    if (!m_Frame)
        return;
    int cols = 0, rows = 0;
    m_Frame->GetMatrix(m_Table.get(), cols, rows);
    if (m_Type == kUp)
        m_Page->SetUpLine(rows, m_Table.get());
    else
        m_Page->SetDownLine(rows, m_Table.get());
}

// ---------------------------------------------------------------- CSheetFltLimitLines

CSheetFltLimitLines::CSheetFltLimitLines()
    : m_DataModule(std::make_unique<TLimitLinesDataModule>()),
      m_lookup("LIMIT_LINES", "SheetFltLimitLines", "CSheetFltLimitLines::FindFilter")
{
    // Room for the controls placed below: the lowest button starts at 73 and is 22 high, so it
    // ends at 95.
    m_PageHeight = 100;
    CreateFrame();
    const int width = GetPageWidth();
    m_ShowBox = CreateCheckBox(Tr("Отображение линий"), 3, 3);
    m_ShowBox->setObjectName("m_ShowBox");
    m_ShowBox->resize(width - 4, m_ShowBox->height());
    m_ShowBox->setToolTip(QTr("Вкл/выкл отображение ограничительных линий"));
    m_CheckBox = CreateCheckBox(Tr("Тестирование"), 3, 23);
    m_CheckBox->setObjectName("m_CheckBox");
    m_CheckBox->resize(width - 4, m_CheckBox->height());
    m_CheckBox->setToolTip(QTr("Вкл/выкл тестирование границ"));
    // The buttons get different group numbers and may be up, so both line windows can be open
    // together and a second click on a button closes its window.
    auto button = [this, width](const char* name, const char* caption, const char* hint, int top,
                                int group) {
        auto* b = new OrbComp::TOrbSpeedButton(ToolWindow());
        b->setObjectName(name);
        b->setText(QTr(caption));
        b->setToolTip(QTr(hint));
        b->setGeometry(3, top, width - 7, 22);
        b->SetGroupIndex(group);
        b->SetAllowAllUp(true);
        return b;
    };
    m_DownButton = button("m_DownButton", "Нижняя огр.линия",
                          "Окно параметров нижней ограничительной линии", 73, 1);
    m_UpButton = button("m_UpButton", "Верхняя огр.линия",
                        "Окно параметров верхней ограничительной линии", 48, 2);
    // clicked comes from the user's action and not from setChecked, so setting a box from code
    // does not come back as a change. The widget is also the context object, which ends the
    // connection when the widget is destroyed.
    QObject::connect(m_ShowBox, &QCheckBox::clicked, m_ShowBox,
                     [this] { OnShowChanged(m_ShowBox); });
    QObject::connect(m_CheckBox, &QCheckBox::clicked, m_CheckBox,
                     [this] { OnCheckChanged(m_CheckBox); });
    QObject::connect(m_DownButton, &QToolButton::clicked, m_DownButton,
                     [this] { OnLineClick(m_DownButton); });
    QObject::connect(m_UpButton, &QToolButton::clicked, m_UpButton,
                     [this] { OnLineClick(m_UpButton); });
    // Controls start disabled and off; Update enables them once it finds a usable selection.
    SetActive(false);
    m_ShowState = 0;
    m_CheckState = 0;
}

// Each editor goes before its window: its destructor clears OnChange on a frame that the window
// still owns. Deleting the window then deletes the frame. A window that was never made, or has
// already gone, is a null pointer here, and deleting null does nothing.
CSheetFltLimitLines::~CSheetFltLimitLines()
{
    m_DownLineEditor.reset();
    delete m_DownWindow.data();
    m_UpLineEditor.reset();
    delete m_UpWindow.data();
}

std::string CSheetFltLimitLines::GetHint()
{
    return Tr("Настройка ограничительных линий");
}

std::string CSheetFltLimitLines::GetName()
{
    return "Limiting";
}

// The same name is given to m_lookup in the constructor and to the export macro at the end, so the
// three have to change together.
std::string CSheetFltLimitLines::FilterAttached()
{
    return "LIMIT_LINES";
}

// Null is an expected result: the loops over the selection skip such a trace, and LineUpdate shows
// an empty table for it.
CFltLimitLines* CSheetFltLimitLines::FindFilter(DiagramKit::TraceInterface* trace)
{
    return m_lookup.Find(trace);
}

// The lookup gets the new diagram before the base class reacts, so a filter search started from
// there already runs on the new one.
void CSheetFltLimitLines::DiagramUpdate()
{
    m_lookup.SetDiagram(m_Diagram);
    CPropPageTrace::DiagramUpdate();
}

void CSheetFltLimitLines::SetLine(bool upper, int count, PLCore::CSimpleMatrix* table)
{
    // An edit goes to the first selected trace alone. This fits Update, which enables the tables
    // only while exactly one trace is selected.
    CFltLimitLines* filter = GetSelTracesCount() > 0 ? FindFilter(GetSelTrace(0)) : nullptr;
    if (!filter)
        return; // reported; the edit is dropped
    // The filter repaints its trace; the editor being typed into is not filled again meanwhile.
    const bool applying = m_Applying;
    m_Applying = true;
    if (upper)
        filter->SetUpLine(count, table);
    else
        filter->SetDownLine(count, table);
    // Put back to its earlier value instead of false, so that a call made inside a longer applying
    // stretch does not end that stretch early.
    m_Applying = applying;
}

void CSheetFltLimitLines::SetUpLine(int count, PLCore::CSimpleMatrix* table)
{
    SetLine(true, count, table);
}

void CSheetFltLimitLines::SetDownLine(int count, PLCore::CSimpleMatrix* table)
{
    SetLine(false, count, table);
}

// Switches the page's controls and, when there is a toolbar, its items. Open line windows stay
// open with their tables disabled. The tables are not enabled again here, because that also
// depends on the number of selected traces; Update does it.
void CSheetFltLimitLines::SetActive(bool active)
{
    if (m_Frame)
        for (QWidget* w : {static_cast<QWidget*>(m_ShowBox), static_cast<QWidget*>(m_CheckBox),
                           static_cast<QWidget*>(m_DownButton), static_cast<QWidget*>(m_UpButton)})
            w->setEnabled(active);
    if (m_ToolBar)
        for (QAction* item : {m_ShowItem.data(), m_CheckItem.data(), m_UpItem.data(),
                              m_DownItem.data()})
            if (item)
                item->setEnabled(active);
    if (!active) {
        if (m_DownWindow && m_DownWindow->isVisible() && m_DownFrame)
            m_DownFrame->setEnabled(false);
        if (m_UpWindow && m_UpWindow->isVisible() && m_UpFrame)
            m_UpFrame->setEnabled(false);
    }
}

// Either condition is enough. Update then disables the controls, and PrepareMenu adds its submenu
// disabled and without entries.
bool CSheetFltLimitLines::Disabled() const
{
    return SmithCoorSystem() || SinglePointSelected();
}

void CSheetFltLimitLines::OnShowChanged(QObject* sender, bool itemChecked)
{
    // Update is writing the controls at this moment; a change seen now is not the user's.
    if (m_Updating)
        return;
    m_ShowChanged = true;
    // The check box is asked for its own state. The toolbar item and the menu, which sends a null
    // sender, pass the wanted state in itemChecked.
    m_ShowState = sender == m_ShowBox ? FilterPage::StateOfBox(m_ShowBox) : (itemChecked ? 1 : 0);
    // Switching the display switches the test too.
    m_CheckChanged = true;
    // With both off, ticking the display gives 1 for both states, so Apply sets the mode to
    // lmAlways and turns the test on. Unticking it gives lmNever and test off.
    m_CheckState = m_ShowState;
    SetOnChange();
}

void CSheetFltLimitLines::OnCheckChanged(QObject* sender, bool itemChecked)
{
    if (m_Updating)
        return;
    // m_ShowChanged stays as it is, so switching the test alone does not write the filters' mode.
    // A filter in lmTestActive then has its display state follow the test in Update.
    m_CheckChanged = true;
    m_CheckState =
        sender == m_CheckBox ? FilterPage::StateOfBox(m_CheckBox) : (itemChecked ? 1 : 0);
    SetOnChange();
}

void CSheetFltLimitLines::Apply()
{
    if (m_Updating)
        return;
    // Held during the whole loop so that an Update caused by a filter's repaint returns at once
    // and does not overwrite the states still to be written to the other traces.
    m_Applying = true;
    for (unsigned i = 0; i < GetSelTracesCount(); ++i) {
        CFltLimitLines* filter = FindFilter(GetSelTrace(i));
        if (!filter)
            continue;
        // Only a flagged setting is written. If two traces have different modes and the user
        // changes just the test, each keeps its own mode.
        if (m_CheckChanged)
            filter->SetSwitch(m_CheckState == 1);
        if (m_ShowChanged)
            filter->SetMode(m_ShowState == 1 ? DiagramKit::lmAlways : DiagramKit::lmNever);
        filter->UpdateFilter();
    }
    // Cleared before the closing Update, which would otherwise return without doing anything.
    m_Applying = false;
    m_CheckChanged = false;
    m_ShowChanged = false;
    Update();
}

void CSheetFltLimitLines::Update()
{
    if (m_Applying)
        return;
    // Has to be cleared on every way out of this method; left set, it would make the handlers and
    // Apply ignore the user from then on.
    m_Updating = true;
    CPropPageTrace::Update();
    const unsigned count = GetSelTracesCount();
    if (count == 0 || Disabled()) {
        SetActive(false);
        m_Updating = false;
        return;
    }
    SetActive(true);
    // The first filter found supplies the values the others are compared with, and traces without
    // a filter do not count. If no trace has one, the start values remain and both states become
    // 0.
    bool first = true, switchesDiffer = false, modesDiffer = false, commonSwitch = false;
    DiagramKit::EMode commonMode = DiagramKit::lmTestActive;
    for (unsigned i = 0; i < count; ++i) {
        CFltLimitLines* filter = FindFilter(GetSelTrace(i));
        if (!filter)
            continue;
        if (first) {
            commonSwitch = filter->GetSwitch();
            commonMode = filter->GetMode();
            first = false;
            continue;
        }
        if (filter->GetSwitch() != commonSwitch)
            switchesDiffer = true;
        if (filter->GetMode() != commonMode)
            modesDiffer = true;
    }
    // 0 is off, 1 is on, 2 means the selected traces differ. One trace with the test on and one
    // with it off give 2.
    m_CheckState = switchesDiffer ? 2 : (commonSwitch ? 1 : 0);
    if (modesDiffer)
        m_ShowState = 2;
    else if (commonMode == DiagramKit::lmTestActive)
        m_ShowState = m_CheckState == 1 ? 1 : 0; // mode 0 shows the lines while testing
    else
        m_ShowState = commonMode == DiagramKit::lmNever ? 0 : 1;
    FilterPage::ShowState(m_ShowBox, m_ShowState);
    FilterPage::ShowState(m_CheckBox, m_CheckState);
    // A toolbar item has two positions, so the mixed state 2 appears unchecked. setChecked does
    // not emit triggered.
    if (m_ShowItem)
        m_ShowItem->setChecked(m_ShowState == 1);
    if (m_CheckItem)
        m_CheckItem->setChecked(m_CheckState == 1);

    // A hidden window is passed over and goes stale; ShowLine calls Update after showing it, which
    // fills it again.
    for (bool upper : {false, true}) {
        QWidget* window = upper ? m_UpWindow : m_DownWindow;
        TFrameMatrix* frame = upper ? m_UpFrame : m_DownFrame;
        if (!window || !window->isVisible() || !frame)
            continue;
        const char* caption = upper ? "Верхняя огр.линия" : "Нижняя огр.линия";
        if (count == 1) {
            LineUpdate(upper);
            frame->setEnabled(true);
            window->setWindowTitle(QTr(upper ? "Верхняя огр.линия - " : "Нижняя огр.линия - ") +
                                   QString::fromStdString(GetSelTrace(0)->GetName()));
            DiagramKit::DiagramControlInterface* control =
                m_Diagram ? m_Diagram->GetControl() : nullptr;
            frame->m_InitialDir = control ? control->GetDiagramString("WorkingDir") : "";
        } else {
            // With several traces the table keeps its last contents but cannot be edited, and the
            // title drops the trace name.
            frame->setEnabled(false);
            window->setWindowTitle(QTr(caption));
        }
    }
    m_Updating = false;
}

// ---------------------------------------------------------------- line windows

void CSheetFltLimitLines::OnLineClick(QObject* sender, bool itemChecked, int tag)
{
    // The page's buttons have already changed when the click arrives, so their own position is the
    // wish. Toolbar and menu identify the line by tag, 1 upper and 2 lower, and pass the wish in
    // itemChecked.
    if (sender == m_UpButton)
        ShowUpLine(m_UpButton->GetDown());
    else if (sender == m_DownButton)
        ShowDownLine(m_DownButton->GetDown());
    else if (tag == 1)
        ShowUpLine(itemChecked);
    else if (tag == 2)
        ShowDownLine(itemChecked);
}

void CSheetFltLimitLines::ShowUpLine(bool show)
{
    ShowLine(true, show);
}

void CSheetFltLimitLines::ShowDownLine(bool show)
{
    ShowLine(false, show);
}

// Makes window and editor on first use, later shows the same ones again. Hiding keeps both, so the
// next opening is only a refresh.
void CSheetFltLimitLines::ShowLine(bool upper, bool show)
{
    m_LineType = upper ? kUp : kDown;
    QPointer<QWidget>& window = upper ? m_UpWindow : m_DownWindow;
    std::unique_ptr<CLimitLine>& editor = upper ? m_UpLineEditor : m_DownLineEditor;
    if (show && GetSelTracesCount() > 0) {
        // The QPointer turns null when the window is destroyed, for instance together with its
        // parent, and a new window is then made.
        if (!window) {
            QWidget* chart = ChartWindow();
            QWidget* parent = chart ? chart : static_cast<QWidget*>(m_Frame.data());
            window = CreateToolWindow(
                parent, Tr(upper ? "Верхняя огр.линия - " : "Нижняя огр.линия - ") +
                            GetSelTrace(0)->GetName());
            window->setObjectName(upper ? "m_UpWindow" : "m_DownWindow");
            QWidget* self = window;
            // Lets the page release the button and the toolbar item when the user closes the
            // window directly.
            window->installEventFilter(
                new FilterPage::CloseWatcher(window, [this, self] { LineWindowClose(self); }));
            // A window of its own: the editor's frame dies with it.
            editor.reset();
        }
        if (!editor) {
            editor = std::make_unique<CLimitLine>(window, this, upper ? kUp : kDown);
            (upper ? m_UpFrame : m_DownFrame) = editor->Frame();
            auto* layout = new QVBoxLayout(window);
            layout->setContentsMargins(0, 0, 0, 0);
            layout->addWidget(editor->Frame());
            window->resize(kFrameWidth, kFrameHeight);
            // Shown once so that its frame is known, then placed.
            window->show();
            PlaceMatrixKeeper(window);
        }
        // A window that has left the primary screen's free area is placed anew, and touching the
        // right or bottom edge counts as leaving. On a screen 1920 wide, a frame 300 wide stays at
        // left 1619 but is moved from 1620.
        const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
        const QRect frame = window->frameGeometry();
        if (frame.left() < 0 || frame.top() < 0 || frame.left() + frame.width() >= screen.width() ||
            frame.top() + frame.height() >= screen.height())
            PlaceMatrixKeeper(window);
        window->show();
        window->raise();
        window->activateWindow();
        window->setFocus();
        // Must follow show, because Update passes over windows that are not visible.
        Update();
    } else if (window) {
        window->hide();
    }
    // The request may have come from the button, the toolbar or the menu, so the other controls
    // are brought to the same state here.
    OrbComp::TOrbSpeedButton* button = upper ? m_UpButton : m_DownButton;
    if (m_Frame && button)
        button->SetDown(show);
    QAction* item = upper ? m_UpItem : m_DownItem;
    if (m_ToolBar && item)
        item->setChecked(show);
}

// Puts the window beside the page, on the side facing the middle of the screen, 10 pixels away.
// With a frame 300 wide and the page at x 1500 of 1920, x becomes 1190; with a page 150 wide at x
// 100 it becomes 260.
void CSheetFltLimitLines::PlaceMatrixKeeper(QWidget* window)
{
    if (!window)
        return;
    const QWidget* page = m_Frame ? static_cast<QWidget*>(m_Frame->viewport()) : ToolWindow();
    const QPoint origin = page->mapToGlobal(QPoint(0, 0));
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    const bool right = origin.x() > screen.width() / 2;
    const bool bottom = origin.y() > screen.height() / 2;
    const int width = window->frameGeometry().width();
    const int height = window->frameGeometry().height();
    const int pageWidth = m_Frame ? m_Frame->width() : page->width();
    const int x = right ? origin.x() - (width + 10) : origin.x() + pageWidth + 10;
    int y;
    // The two windows are stacked, upper above lower, with 10 pixels between them. For a height of
    // 240 and a page at y 800 in the bottom half, the lower goes to 550 and the upper to 300,
    // ending at 540.
    if (window == m_DownWindow)
        y = bottom ? origin.y() - (height + 10) : origin.y() + height + 10;
    else
        y = bottom ? origin.y() - (2 * height + 20) : origin.y();
    window->move(x, y);
}

void CSheetFltLimitLines::LineWindowClose(QObject* sender)
{
    if (sender == m_DownWindow) {
        if (m_DownButton)
            m_DownButton->SetDown(false);
        if (m_DownItem)
            m_DownItem->setChecked(false);
    } else if (sender == m_UpWindow) {
        if (m_UpButton)
            m_UpButton->SetDown(false);
        if (m_UpItem)
            m_UpItem->setChecked(false);
    }
}

void CSheetFltLimitLines::UpLineUpdate()
{
    LineUpdate(true);
}

void CSheetFltLimitLines::DownLineUpdate()
{
    LineUpdate(false);
}

// Fills one table from the first selected trace's filter. m_Applying is held meanwhile, so a
// refresh triggered on the way does not start Update again.
void CSheetFltLimitLines::LineUpdate(bool upper)
{
    TFrameMatrix* frame = upper ? m_UpFrame : m_DownFrame;
    if (!frame)
        return;
    const bool applying = m_Applying;
    m_Applying = true;
    m_LineType = upper ? kUp : kDown;
    DiagramKit::TraceInterface* trace = GetSelTracesCount() > 0 ? GetSelTrace(0) : nullptr;
    CFltLimitLines* filter = trace ? FindFilter(trace) : nullptr;
    // Without a filter the length is 0, so the loop below never touches the null pointer and the
    // table comes out empty.
    const int n = filter ? (upper ? filter->GetUpLineLength() : filter->GetDownLineLength()) : 0;
    PLCore::CSimpleMatrix table;
    // The size is unsigned: a length of -1 would turn into 4294967295 rows without the lower
    // bound.
    table.SetSize(4, static_cast<std::uint32_t>(std::max(n, 0)));
    for (int r = 0; r < n; ++r)
        for (int c = 0; c < 4; ++c)
            table.SetValue(c, r, filter->GetLineElement(m_LineType, c, r));
    frame->SetMatrix(&table, n);
    DiagramKit::MeasurementInterface* m = trace ? trace->Measurement() : nullptr;
    if (m) {
        const double multiplier = static_cast<double>(m->GetStimulusMultiplier());
        // The power of ten selects the unit's prefix: a multiplier of 1000000 gives 6. Zero and
        // negative values have no usable logarithm and count as power 0.
        const int power = multiplier > 0 ? static_cast<int>(std::log10(multiplier)) : 0;
        const std::string unit = PLCore::OrbSubMultiplyUnitByFactor(power) +
                                 PLCore::GetUnitsString(m->GetStimulusQuantity());
        // Only the two X columns carry the stimulus unit; the Y titles stay as the editor's
        // constructor set them.
        frame->SetTitles(1, "  X1 [" + unit + "]");
        frame->SetTitles(2, "  X2 [" + unit + "]");
    }
    m_Applying = applying;
}

// ---------------------------------------------------------------- menu and toolbar

void CSheetFltLimitLines::PrepareMenu(DiagramKit::IMenuBuilder* menu)
{
    if (!menu)
        return;
    const bool enabled = !Disabled();
    DiagramKit::IMenuBuilder* sub =
        menu->AddSubmenuEx(GetTitle(false), false, enabled, &m_DataModule->ImageList[0]);
    if (!enabled || !sub)
        return;
    using Item = DiagramKit::IMenuBuilder::SMenuItem;
    Item show;
    show.caption = Tr("Отображение линий");
    show.checked = m_ShowState == 1;
    // The tick is captured when the menu is built, and the click asks for its opposite. A mixed
    // state shows no tick, so clicking it turns the display on for the whole selection.
    show.handler = [this, ticked = show.checked](int) { OnShowChanged(nullptr, !ticked); };
    sub->AddItemEx(show);
    Item check;
    check.caption = Tr("Тестирование");
    check.checked = m_CheckState == 1;
    check.handler = [this, ticked = check.checked](int) { OnCheckChanged(nullptr, !ticked); };
    sub->AddItemEx(check);
    sub->AddSeparator();
    for (bool upper : {true, false}) {
        Item line;
        line.caption = Tr(upper ? "Верхняя огр.линия" : "Нижняя огр.линия") + "...";
        line.tag = upper ? 1 : 2;
        line.picture = &m_DataModule->ImageList[upper ? 1 : 2];
        QWidget* window = upper ? m_UpWindow : m_DownWindow;
        line.checked = window && window->isVisible();
        // The sender is null, so the tag alone tells OnLineClick which line is meant.
        line.handler = [this, ticked = line.checked](int tag) {
            OnLineClick(nullptr, !ticked, tag);
        };
        sub->AddItemEx(line);
    }
}

void* CSheetFltLimitLines::ToolBar(void* owner, void* parent)
{
    // The toolbar is built once; while it exists, later calls get the same one whatever owner and
    // parent they pass.
    if (m_ToolBar)
        return m_ToolBar.data();
    CreateToolbar(static_cast<QWidget*>(owner), static_cast<QWidget*>(parent), GetTitle(false));
    // An image of -1 means no icon and a tag of 0 means no tag property.
    auto item = [this](const char* name, const char* caption, const char* hint, int image,
                       int tag) {
        QAction* action = CreateTBXBitBtn(Tr(hint), nullptr);
        action->setObjectName(name);
        action->setText(QTr(caption));
        if (image >= 0)
            action->setIcon(m_DataModule->ImageList[image]);
        if (tag)
            action->setProperty("tag", tag);
        return action;
    };
    m_ShowItem = item("m_ShowItem", "Показать", "Вкл/выкл отображение ограничительных линий", 0, 0);
    m_CheckItem = item("m_CheckItem", "ТЕСТ", "Вкл/выкл тестирование границ", -1, 0);
    m_UpItem = item("m_UpItem", "ВЛ", "Окно параметров верхней ограничительной линии", 1, 1);
    m_DownItem = item("m_DownItem", "НЛ", "Окно параметров нижней ограничительной линии", 2, 2);
    // triggered reports the user's click with the new position and stays silent on setChecked, so
    // Update and ShowLine can set the items without being called back.
    QObject::connect(m_ShowItem, &QAction::triggered, m_ShowItem,
                     [this](bool checked) { OnShowChanged(m_ShowItem, checked); });
    QObject::connect(m_CheckItem, &QAction::triggered, m_CheckItem,
                     [this](bool checked) { OnCheckChanged(m_CheckItem, checked); });
    QObject::connect(m_UpItem, &QAction::triggered, m_UpItem,
                     [this](bool checked) { OnLineClick(m_UpItem, checked, 1); });
    QObject::connect(m_DownItem, &QAction::triggered, m_DownItem,
                     [this](bool checked) { OnLineClick(m_DownItem, checked, 2); });
    // The items show the page's present state.
    Update();
    return m_ToolBar.data();
}

} // namespace SheetFltLimitLines

// Stands outside the namespace, so the page class is written with its full name.
DIAGRAMKIT_EXPORT_PLUGIN(DiagramKit::CPropPageBase, SheetFltLimitLines::CSheetFltLimitLines,
                         "LIMIT_LINES", "PROPPAGE")
