/*
 * Gives property pages their common widgets: a scrollable frame with a tool window for placed
 * controls, and a toolbar with buttons and captioned editors. CreateFrame has to run before the
 * controls are created and CreateToolbar before the toolbar items, because both sets attach to
 * what those calls store. Resizes of the frame's viewport pass through an event filter to
 * OnFrameResize, which resizes the tool window, and that in turn moves the right-anchored
 * controls. The trace page at the end adds a list of the selected traces and flags describing
 * their kinds.
 */
#include "DiagramKit/PropPageView.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>

#include "FlowCoreGui/Docking.h"

#include "DiagramKit/ChartCanvas.h"
#include "DiagramKit/ChartWidget.h"
#include "DiagramKit/Diagram.h"
#include "DiagramKit/DiagramView.h"
#include "DiagramKit/Interfaces.h"
#include "DiagramKit/Seams.h"
#include "DiagramKit/ViewHelpers.h"
#include "OrbelanComponents/OrbSpinEdit.h"
#include "Platform/Dialogs.h"
#include "Platform/Translate.h"

#include "ViewText.h"

namespace DiagramKit {

namespace {

QString Qs(const std::string& text)
{
    return QString::fromStdString(text);
}

// A control anchored to the right edge of its parent keeps its distance to it.
class RightAnchor : public QObject {
public:
    // The margin is measured once, here, so the control must already have its parent and its final
    // geometry. With a parent 215 wide and a control at x 10 of width 195 the margin is 10; when
    // the parent grows to 300 the control moves to x 95. The width of the control is not changed.
    // The filter is the control's child and goes away with it.
    RightAnchor(QWidget* control) : QObject(control), m_Control(control)
    {
        QWidget* parent = control->parentWidget();
        m_Margin = parent->width() - control->x() - control->width();
        parent->installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Resize && watched == m_Control->parentWidget())
            m_Control->move(m_Control->parentWidget()->width() - m_Margin - m_Control->width(),
                            m_Control->y());
        // The event is only observed; returning true would keep the parent from handling its own
        // resize.
        return false;
    }

private:
    QWidget* m_Control;
    int m_Margin = 0;
};

// The host an edit item of a toolbar shows: the caption before the edit. The toolbar shows it
// through a control item; the editor is the host's child named "Edit".
QWidget* EditHost(QWidget* edit, const std::string& caption)
{
    auto* host = new QWidget;
    host->setObjectName("ToolItem");
    auto* label = new QLabel(Qs(caption), host);
    label->setObjectName("Caption");
    label->setVisible(!caption.empty());
    edit->setParent(host);
    edit->setObjectName("Edit");
    // The gap exists only beside a caption. A label 40 wide and an edit 60 wide put the edit at x
    // 44 in a host of 104; without a caption the edit starts at 0 and the host is 60 wide. The
    // edit's width must therefore be fixed before this function is called.
    const int gap = caption.empty() ? 0 : 4;
    label->adjustSize();
    const int labelWidth = caption.empty() ? 0 : label->width();
    const int h = std::max(label->height(), edit->sizeHint().height());
    label->move(0, (h - label->height()) / 2);
    edit->move(labelWidth + gap, 0);
    host->setFixedSize(labelWidth + gap + edit->width(), h);
    host->setToolTip(Qs(caption));
    return host;
}

// A toolbar button that shows a page's action: caption, picture, hint, enabled, checked and
// visible follow the action; a click triggers it.
class ActionItem : public FlowGui::TTBXItem {
public:
    // The action is not owned. Its changed signal refreshes the button, and its destruction clears
    // the source, after which clicks do nothing and the button keeps its last look.
    explicit ActionItem(QAction* action) : m_Source(action)
    {
        QObject::connect(action, &QAction::changed, this, [this] { Mirror(); });
        QObject::connect(action, &QObject::destroyed, this, [this] { m_Source = nullptr; });
        OnClick = [this](FlowGui::TTBCustomItem*) {
            if (m_Source && m_Source->isEnabled())
                m_Source->trigger();
        };
        Mirror();
    }

private:
    void Mirror()
    {
        if (!m_Source)
            return;
        SetCaption(m_Source->text());
        SetIcon(m_Source->icon());
        // QAction derives a tooltip from its text when none is set. Such a tooltip would only
        // repeat the caption, so it is dropped: text "&Open" with tooltip "Open" gives an empty
        // hint.
        SetHint(m_Source->toolTip() == QString(m_Source->text()).remove(QLatin1Char('&'))
                    ? QString()
                    : m_Source->toolTip());
        SetEnabled(m_Source->isEnabled());
        SetChecked(m_Source->isChecked());
        Action()->setVisible(m_Source->isVisible());
    }

    QPointer<QAction> m_Source;
};

// The colour value has red in the lowest byte, as the table shows: 0x0000FF is named red and
// 0xFF0000 blue. It must go through ToQColor before Qt can use it.
struct NamedColor {
    TColor color;
    const char* name;
};

// The standard and extended colours with their names.
constexpr NamedColor kColors[] = {
    {0x000000, "Чёрный"},     {0x000080, "Бордовый"},       {0x008000, "Зелёный"},
    {0x008080, "Оливковый"},  {0x800000, "Тёмно-синий"},    {0x800080, "Пурпурный"},
    {0x808000, "Сине-зелёный"}, {0x808080, "Серый"},        {0xC0C0C0, "Серебристый"},
    {0x0000FF, "Красный"},    {0x00FF00, "Лайм"},           {0x00FFFF, "Жёлтый"},
    {0xFF0000, "Синий"},      {0xFF00FF, "Фуксия"},         {0xFFFF00, "Голубой"},
    {0xFFFFFF, "Белый"},      {0xC0DCC0, "Зелёные деньги"}, {0xF0CAA6, "Небесный"},
    {0xF0FBFF, "Кремовый"},   {0xA4A0A0, "Средне-серый"},
};

QIcon ColorSwatch(TColor color)
{
    QPixmap swatch(16, 12);
    swatch.fill(ToQColor(color));
    return QIcon(swatch);
}

} // namespace

// Forwards resizes of the frame's viewport to the page. The filter is a child of the frame, which
// the page deletes in its destructor, so the raw page pointer does not outlive the page.
class CPropPageView::FrameResizeFilter : public QObject {
public:
    FrameResizeFilter(CPropPageView* page, QObject* parent) : QObject(parent), m_Page(page) {}
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Resize)
            m_Page->OnFrameResize();
        return false;
    }

private:
    CPropPageView* m_Page;
};

CPropPageView::CPropPageView() = default;

CPropPageView::~CPropPageView()
{
    // Either widget may already have been destroyed by a Qt parent. The guarded pointer is null
    // then, and deleting null does nothing.
    delete m_ToolBar.data();
    delete m_Frame.data();
}

void* CPropPageView::GetFrame()
{
    return m_Frame.data();
}

// Replaces any earlier frame, and the controls on the old tool window go with it, so pointers to
// them must be dropped before a second call.
QScrollArea* CPropPageView::CreateFrame()
{
    delete m_Frame.data();
    auto* frame = new QScrollArea;
    frame->setObjectName("PropPageFrame");
    frame->setFrameShape(QFrame::NoFrame);
    // The scroll area must not size the window itself, because OnFrameResize does that with a
    // lower limit set by the controls.
    frame->setWidgetResizable(false);
    frame->resize(215, m_PageHeight);
    frame->setMinimumHeight(m_PageHeight);
    auto* window = new QWidget;
    window->setObjectName("PropPageToolWindow");
    window->resize(215, m_PageHeight);
    frame->setWidget(window);
    m_Frame = frame;
    m_ToolWindow = window;
    frame->viewport()->installEventFilter(new FrameResizeFilter(this, frame));
    return frame;
}

void CPropPageView::OnFrameResize()
{
    if (!m_ToolWindow || !m_Frame)
        return;
    // The controls stay reachable: the window never gets smaller than what they cover.
    const QRect used = m_ToolWindow->childrenRect();
    const QSize room = m_Frame->viewport()->size();
    // QRect::right() is the last covered pixel, hence the added one: a control at x 10 of width
    // 100 has right() 109 and needs a window 110 wide.
    m_ToolWindow->resize(std::max(room.width(), used.right() + 1),
                         std::max(room.height(), used.bottom() + 1));
}

int CPropPageView::GetPageWidth() const
{
    return m_Frame ? m_Frame->width() : 0;
}

QCheckBox* CPropPageView::CreateCheckBox(const std::string& caption, int left, int top)
{
    auto* box = new QCheckBox(Qs(caption), m_ToolWindow);
    box->adjustSize();
    box->move(left, top);
    return box;
}

// The item data holds the colour as a uint. The button face sits at index 0, so the table's
// colours start at 1, followed by clDefault and clNone. If the face equals a table colour, both
// entries stay and a search by data meets the face first. No reaction to the clNone entry is
// connected here.
QComboBox* CPropPageView::CreateColorBox(int left, int top, int width)
{
    auto* box = new QComboBox(m_ToolWindow);
    box->setObjectName("ColorBox");
    for (const NamedColor& c : kColors)
        box->addItem(ColorSwatch(c.color), Tr(c.name), QVariant::fromValue<uint>(c.color));
    box->addItem(Tr("По умолчанию"), QVariant::fromValue<uint>(clDefault));
    box->addItem(Tr("Другой..."), QVariant::fromValue<uint>(clNone));
    // The button face first: a colour of its own at the top.
    const TColor face = FromQColor(QApplication::palette().color(QPalette::Button));
    box->insertItem(0, ColorSwatch(face), Tr("Цвет кнопок"), QVariant::fromValue<uint>(face));
    // Needed because the combo box had already made its first added item current, and that item
    // moved to index 1 when the face was inserted before it.
    box->setCurrentIndex(0);
    box->setGeometry(left - 4, top, width, 20);
    new RightAnchor(box);
    return box;
}

QComboBox* CPropPageView::CreateComboBox(int left, int top, int width)
{
    auto* box = new QComboBox(m_ToolWindow);
    box->setEditable(false);
    box->setGeometry(left - 4, top, width, box->sizeHint().height());
    box->setCurrentIndex(-1);
    // Comes after setGeometry, because the anchor reads the position and width in its constructor.
    // It also needs a parent, so CreateFrame must have been called.
    new RightAnchor(box);
    return box;
}

QGroupBox* CPropPageView::CreateGroupBox(const std::string& caption, int left, int top,
                                         int width, int height)
{
    auto* box = new QGroupBox(Qs(caption), m_ToolWindow);
    box->setGeometry(left, top, width, height);
    return box;
}

QLabel* CPropPageView::CreateLabel(const std::string& caption, int left, int top)
{
    auto* label = new QLabel(Qs(caption), m_ToolWindow);
    label->setAttribute(Qt::WA_TranslucentBackground);
    label->adjustSize();
    label->move(left, top);
    return label;
}

OrbComp::TOrbSpinEdit* CPropPageView::CreateOrbSpinEdit(double value, int left, int top,
                                                        int width)
{
    auto* edit = new OrbComp::TOrbSpinEdit(m_ToolWindow);
    edit->SetValue(value);
    edit->setGeometry(left, top, width, edit->sizeHint().height());
    new RightAnchor(edit);
    return edit;
}

QPushButton* CPropPageView::CreateButton(const std::string& caption, int left, int top,
                                         int width, const std::vector<QIcon>* images,
                                         int imageIndex)
{
    auto* button = new QPushButton(Qs(caption), m_ToolWindow);
    // The sign is checked before the cast, since a negative index would turn into a huge one. An
    // index outside the list, such as 3 with three images, leaves the button without an icon.
    if (images && imageIndex >= 0 && static_cast<std::size_t>(imageIndex) < images->size())
        button->setIcon((*images)[static_cast<std::size_t>(imageIndex)]);
    button->setGeometry(left, top, width, 22);
    return button;
}

// Returns null when there is no toolbar. For a passed action the caption becomes only its tooltip,
// which changes that action wherever else it is shown. Without one, a checkable action owned by
// the toolbar is made, and it dies when CreateToolbar replaces the bar.
QAction* CPropPageView::CreateTBXBitBtn(const std::string& caption, QAction* action)
{
    if (!m_ToolBar)
        return nullptr;
    QAction* item = action ? action : new QAction(m_ToolBar);
    if (!caption.empty())
        item->setToolTip(Qs(caption));
    if (!action) {
        // A button of its own ticks and clears itself on a click.
        item->setText(Qs(caption));
        item->setCheckable(true);
    }
    // ActionItem copies the state at once and follows later changes, so the caller may go on
    // altering the returned action.
    m_ToolBar->Items()->Add(new ActionItem(item));
    return item;
}

// Does not test m_ToolBar; the callers do so before they create the editor.
void CPropPageView::AddToolItem(QWidget* host)
{
    m_ToolBar->Items()->Add(new FlowGui::TTBControlItem(host));
}

QLineEdit* CPropPageView::CreateTBXEdit(int width, const std::string& caption)
{
    if (!m_ToolBar)
        return nullptr;
    auto* edit = new QLineEdit;
    // Set before EditHost, which computes the host's fixed size from the editor's current width.
    edit->setFixedWidth(width);
    AddToolItem(EditHost(edit, caption));
    return edit;
}

QComboBox* CPropPageView::CreateTBXComboBox(int editWidth, int minimumWidth,
                                           const std::string& caption)
{
    if (!m_ToolBar)
        return nullptr;
    auto* box = new QComboBox;
    // The larger of the two widths wins: 60 and 80 give 80.
    box->setFixedWidth(std::max(editWidth, minimumWidth));
    AddToolItem(EditHost(box, caption));
    return box;
}

OrbComp::TOrbSpinEdit* CPropPageView::CreateTBXOrbSpinEdit(double value, int width,
                                                          const std::string& caption)
{
    if (!m_ToolBar)
        return nullptr;
    auto* edit = new OrbComp::TOrbSpinEdit;
    edit->SetValue(value);
    edit->setFixedWidth(width);
    AddToolItem(EditHost(edit, caption));
    return edit;
}

// Takes the editor, not its host, and shows or hides the host so that the caption goes with it.
// Nothing happens if the host is not directly on the current toolbar or already has the wanted
// state, which spares the dock a new layout.
void CPropPageView::SetToolItemVisible(QWidget* edit, bool visible)
{
    QWidget* host = edit ? edit->parentWidget() : nullptr;
    if (!host || !m_ToolBar || host->parentWidget() != m_ToolBar.data() ||
        host->isHidden() != visible)
        return;
    host->setVisible(visible);
    m_ToolBar->updateGeometry();
    if (FlowGui::TTBDock* dock = m_ToolBar->CurrentDock())
        dock->ArrangeToolbars();
}

bool CPropPageView::ToolItemVisible(QWidget* edit) const
{
    QWidget* host = edit ? edit->parentWidget() : nullptr;
    // isHidden() reports an explicit hide only, so an item counts as visible even while its
    // toolbar is not on screen.
    return host && !host->isHidden();
}

// Adds a snapshot of the action to a menu: caption, state and shortcut are read now and do not
// follow later changes, so the menu has to be built anew to show them. The tag is passed on, but
// the handler ignores it.
void CPropPageView::AddActionItem(IMenuBuilder* menu, QAction* action, int tag)
{
    if (!menu || !action)
        return;
    const QIcon icon = action->icon();
    IMenuBuilder::SMenuItem item;
    item.caption = action->text().toStdString();
    item.tag = tag;
    item.enabled = action->isEnabled();
    item.checked = action->isChecked();
    item.shortcut = action->shortcut().toString(QKeySequence::NativeText).toStdString();
    // The local icon outlives the AddItemEx call below, which is as long as the pointer is needed.
    item.picture = icon.isNull() ? nullptr : &icon;
    // The guarded pointer and the second enabled check cover an action that was deleted or
    // disabled after the menu was built.
    item.handler = [source = QPointer<QAction>(action)](int) {
        if (source && source->isEnabled())
            source->trigger();
    };
    menu->AddItemEx(item);
}

// Deletes the previous bar first, together with the editors and own buttons placed on it. The bar
// is docked if the parent is a dock, and otherwise placed directly in the parent if there is one.
FlowGui::TTBXToolbar* CPropPageView::CreateToolbar(QWidget* owner, QWidget* parent,
                                                  const std::string& caption)
{
    delete m_ToolBar.data();
    auto* bar = new FlowGui::TTBXToolbar(owner ? owner : parent);
    bar->SetCaption(Qs(caption));
    bar->SetShowHint(true);
    if (auto* dock = dynamic_cast<FlowGui::TTBDock*>(parent))
        bar->SetCurrentDock(dock);
    else if (parent)
        bar->SetParentControl(parent);
    m_ToolBar = bar;
    return bar;
}

// Null when there is no diagram or its view is not a DiagramView; the message boxes then get a
// null owner.
QWidget* CPropPageView::ChartWindow() const
{
    CDiagram* diagram = CDiagram::FromInterface(m_Diagram);
    auto* view = diagram ? dynamic_cast<DiagramView*>(diagram->GetView()) : nullptr;
    return view ? view->Chart() : nullptr;
}

void CPropPageView::ShowWarning(const std::string& caption, const std::string& text) const
{
    Platform::MessageRequest box;
    box.caption = caption;
    box.text = text;
    box.icon = Platform::MsgIcon::Warning;
    box.owner = ChartWindow();
    Platform::Dialogs::showMessage(box);
}

bool CPropPageView::AskWarning(const std::string& caption, const std::string& text) const
{
    Platform::MessageRequest box;
    box.caption = caption;
    box.text = text;
    box.buttons = Platform::MsgButtons::YesNo;
    box.icon = Platform::MsgIcon::Warning;
    box.owner = ChartWindow();
    return Platform::Dialogs::showMessage(box) == Platform::MsgResult::Yes;
}

// Keeps the trailing slash, so a file name can be appended directly: "/data/a.txt" gives "/data/"
// and "a.txt" gives an empty string. Only the forward slash counts as a separator.
std::string CPropPageView::FolderOf(const std::string& fileName)
{
    const std::size_t slash = fileName.find_last_of('/');
    return slash == std::string::npos ? std::string() : fileName.substr(0, slash + 1);
}

// True only if the trace has points and their count equals the source size, so 50 of 100 is not
// enough. A null trace gives false.
bool CPropPageView::HoldsData(TraceInterface* trace)
{
    return trace && trace->Count() != 0 && trace->Count() == trace->SrcSize();
}

std::string CPropPageView::EmptyTraceText(const std::string& traceName)
{
    // Each piece is translated with its quote character.
    return TrS("Трасса \"") + traceName + TrS("\" не заполнена данными");
}

QWidget* CPropPageView::CreateToolWindow(QWidget* parent, const std::string& caption)
{
    auto* window = new QWidget(parent, Qt::Tool);
    window->setWindowTitle(Qs(caption));
    window->hide();
    return window;
}

// ---------------------------------------------------------------- CPropPageTrace

CPropPageTrace::CPropPageTrace() = default;

CPropPageTrace::~CPropPageTrace()
{
    RemoveTraces();
}

void CPropPageTrace::Apply() {}

std::string CPropPageTrace::GetHint()
{
    return Platform::Translate(DIAGRAMKIT_DOMAIN,
                               "Настройка параметров и фильтров выделенных трасс(-ы)");
}

std::string CPropPageTrace::GetName()
{
    return "Trace";
}

std::string CPropPageTrace::GetType()
{
    return Platform::Translate(DIAGRAMKIT_DOMAIN, "Трасса");
}

std::string CPropPageTrace::FilterAttached()
{
    return {};
}

// Rebuilds the list from the diagram's current selection; it stays as it is until the next call.
// Null entries are skipped, so indexes may differ from the diagram's: with A, null, B selected,
// GetSelTrace(1) gives B.
void CPropPageTrace::SetSelection()
{
    RemoveTraces();
    if (!m_Diagram)
        return;
    const unsigned count = m_Diagram->GetSelectedTracesCount();
    for (unsigned i = 0; i < count; ++i)
        if (TraceInterface* trace = m_Diagram->SelectedTrace(i))
            m_SelTraces.push_back(trace);
}

// Refreshes only the flags. The list of selected traces changes in SetSelection and RemoveTraces.
void CPropPageTrace::Update()
{
    UpdateTracesTypes();
}

void CPropPageTrace::DiagramUpdate() {}

void CPropPageTrace::PrepareMenu(IMenuBuilder*) {}

void* CPropPageTrace::ToolBar(void*, void*)
{
    return nullptr;
}

void CPropPageTrace::KeyDown(void*, std::uint16_t&, unsigned) {}

// Reads the diagram's selection directly, not m_SelTraces. Each flag means that at least one
// selected trace matches, so a mixed selection can set several at once. All are cleared first and
// stay false without a diagram.
void CPropPageTrace::UpdateTracesTypes()
{
    m_SinglePointSelected = m_MathSelected = m_StaticSelected = m_SmithSelected = false;
    if (!m_Diagram)
        return;
    const unsigned count = m_Diagram->GetSelectedTracesCount();
    for (unsigned i = 0; i < count; ++i) {
        TraceInterface* trace = m_Diagram->SelectedTrace(i);
        if (!trace)
            continue;
        const std::string type = trace->GetTraceType();
        m_MathSelected |= type == "Math";
        m_StaticSelected |= type == "Memory";
        const ECoorSystemType system = trace->GetCoorSystemType();
        m_SmithSelected |= system == cstSmith;
        // Decided by the coordinate system, not by the number of points in the trace.
        m_SinglePointSelected |= system == cstDigital;
    }
}

void CPropPageTrace::RemoveTraces()
{
    m_SelTraces.clear();
}

// Returns null for an index past the end, so callers can probe without knowing the count.
TraceInterface* CPropPageTrace::GetSelTrace(unsigned index) const
{
    return index < m_SelTraces.size() ? m_SelTraces[index] : nullptr;
}

} // namespace DiagramKit
