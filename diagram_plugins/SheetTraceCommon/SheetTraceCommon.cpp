/*
 * Lets the user choose the channel and measurement that feed the selected traces, and remembers,
 * saves or deletes those traces. Update groups the diagram's measurements by channel, fills the
 * two selectors and notes what the selected traces have in common. A choice on a selector or in
 * the menu sets the change flags and raises SetOnChange; Apply then turns the chosen indices into
 * measurements, assigns them to the traces and runs Update to read the result back. m_updating and
 * m_applying keep these two directions apart: changes made while the selectors are filled are not
 * taken for choices, and the lists are not rebuilt while Apply reads them.
 */
#include "SheetTraceCommon.h"

#include <QComboBox>
#include <QPainter>
#include <QPixmap>

#include "DiagramKit/DiagCommonLib.h"
#include "DiagramKit/Interfaces.h"
#include "DiagramKit/PageText.h"
#include "DiagramKit/PluginExport.h"
#include "DiagramKit/Seams.h"
#include "FlowCoreGui/Docking.h"
#include "Platform/Dialogs.h"

namespace SheetTraceCommon {

using DiagramKit::PageText::QTr;
using DiagramKit::PageText::Tr;

namespace {

// RememberTrace compares with "less than", so a diagram of 29 traces takes one more and a diagram
// of 30 is refused.
constexpr int kMaxTraces = 30;

// The pictures: a red cross (delete), a trace with a pin (remember), a disk (save).
QIcon Picture(int index)
{
    QPixmap pixmap(16, 16);
    // A new QPixmap has undefined pixels, so it is cleared before anything is drawn.
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    switch (index) {
    case 0:
        p.setPen(QPen(QColor(200, 0, 0), 2));
        p.drawLine(3, 3, 13, 13);
        p.drawLine(13, 3, 3, 13);
        break;
    case 1:
        p.setPen(QPen(QColor(0, 0, 160), 1.5));
        p.drawPolyline(QPolygon({QPoint(1, 12), QPoint(5, 6), QPoint(9, 10), QPoint(15, 3)}));
        p.setPen(QPen(QColor(0, 128, 0), 1.5));
        p.drawLine(2, 15, 14, 15);
        break;
    // Index 2 lands here, as would any index other than 0 and 1.
    default:
        p.setPen(QPen(QColor(0, 0, 128), 1));
        p.setBrush(QColor(90, 110, 200));
        p.drawRect(2, 2, 12, 12);
        p.setBrush(Qt::white);
        p.drawRect(4, 2, 8, 5);
        p.drawRect(5, 10, 6, 4);
        break;
    }
    return QIcon(pixmap);
}

void SetUpAction(QAction& action, const char* name, const char* caption, const QIcon& picture,
                 const QKeySequence& key)
{
    action.setObjectName(name);
    action.setText(QTr(caption));
    action.setIcon(picture);
    action.setShortcut(key);
    // The key reaches the page through the trace list, not as a window shortcut.
    action.setShortcutContext(Qt::WidgetShortcut);
    // Update enables the actions by the number of selected traces. Until it has run, KeyDown finds
    // them disabled and leaves the keys alone.
    action.setEnabled(false);
}

} // namespace

TTraceDataModule::TTraceDataModule()
{
    // The pictures come first because each SetUpAction call below copies its icon out of
    // ImageList.
    for (int i = 0; i < 3; ++i)
        ImageList[i] = Picture(i);
    // KeyDown compares key codes of its own and does not read these shortcuts, so a key changed
    // here has to be changed there too.
    SetUpAction(ActionDelete, "ActionDelete", "&Удалить", ImageList[0],
                QKeySequence(Qt::Key_Delete));
    SetUpAction(ActionRemember, "ActionRemember", "&Запомнить", ImageList[1],
                QKeySequence(Qt::CTRL | Qt::Key_R));
    SetUpAction(ActionSave, "ActionSave", "&Сохранить...", ImageList[2],
                QKeySequence(Qt::CTRL | Qt::Key_F));
}

CSheetTraceCommon::CSheetTraceCommon() : m_module(std::make_unique<TTraceDataModule>())
{
    // The lambdas hold this without a context object. That holds because the actions belong to
    // m_module, which the page owns, so they do not outlive it.
    QObject::connect(&m_module->ActionDelete, &QAction::triggered, [this] { DeleteTraces(); });
    QObject::connect(&m_module->ActionRemember, &QAction::triggered, [this] { RememberTrace(); });
    QObject::connect(&m_module->ActionSave, &QAction::triggered, [this] { SaveDataToFile(); });
}

CSheetTraceCommon::~CSheetTraceCommon() = default;

std::string CSheetTraceCommon::GetName()
{
    return "Main";
}

void* CSheetTraceCommon::ToolBar(void* owner, void* parent)
{
    if (m_ToolBar)
        return m_ToolBar.data(); // made once; a host asks again at every start
    // CreateToolbar sets m_ToolBar, which the lines below and the check at the next call rely on.
    CreateToolbar(static_cast<QWidget*>(owner), static_cast<QWidget*>(parent),
                  Tr("Измеряемая величина"));
    // The toolbar shows with the page's others.
    m_ToolBar->setProperty("tag", 1);
    m_channelSelector = CreateTBXComboBox(85, 68, "");
    m_channelSelector->setObjectName("ChannelSelector");
    m_channelSelector->setToolTip(QTr("Измерительный канал"));
    // The selector is also the context object, so the connection ends with it.
    QObject::connect(m_channelSelector.data(), &QComboBox::currentIndexChanged,
                     m_channelSelector.data(), [this] { OnChannelChange(); });
    m_measurementSelector = CreateTBXComboBox(110, 93, "");
    m_measurementSelector->setObjectName("MeasurementSelector");
    m_measurementSelector->setToolTip(QTr("Измерение"));
    // The lambda drops the index the signal carries: OnMeasurementChange then runs with its
    // default tag of -1 and reads the selector itself instead of decoding a menu tag.
    QObject::connect(m_measurementSelector.data(), &QComboBox::currentIndexChanged,
                     m_measurementSelector.data(), [this] { OnMeasurementChange(); });
    // The selectors are new and empty, so they are brought in line with the current selection
    // before the host shows them.
    Update();
    return m_ToolBar.data();
}

void CSheetTraceCommon::SetActive(bool enable, EActiveControls group)
{
    // acAll and acSelectors imply the measurement selector as well, which is why measurement is
    // derived from channel. The selectors are tested for null because Update may run before
    // ToolBar has made them.
    const bool channel = group == acAll || group == acSelectors;
    const bool measurement = channel || group == acMeasurement;
    if (channel && m_channelSelector)
        m_channelSelector->setEnabled(enable);
    if (measurement && m_measurementSelector)
        m_measurementSelector->setEnabled(enable);
}

void CSheetTraceCommon::ResetParamsFlags()
{
    // Apply calls this last. A channel flag left set would make the next Apply treat a plain
    // change of measurement as a change of channel.
    m_channelChanged = m_measurementChanged = false;
}

int CSheetTraceCommon::ChannelIndex(const std::string& name) const
{
    // An empty name is compared like any other, so measurements without a "channel" parameter
    // gather in one unnamed channel.
    for (std::size_t i = 0; i < m_channels.size(); ++i)
        if (m_channels[i].name == name)
            return static_cast<int>(i);
    return -1;
}

int CSheetTraceCommon::MeasurementIndex(int channel, const std::string& name) const
{
    // Lets callers pass -1 for "no channel" and get "no measurement" back. Among equal names the
    // first one is returned.
    if (channel < 0 || channel >= static_cast<int>(m_channels.size()))
        return -1;
    const std::vector<SMeasurementEntry>& list =
        m_channels[static_cast<std::size_t>(channel)].measurements;
    for (std::size_t j = 0; j < list.size(); ++j)
        if (list[j].name == name)
            return static_cast<int>(j);
    return -1;
}

void CSheetTraceCommon::SetMeasurementList()
{
    // Turns the diagram's flat list into channels in order of first appearance. With S11 and S21
    // in a first channel and S11, S21, S12 in a second, the second channel's entries carry the
    // flat indices 2, 3 and 4. Clearing a selector fires its index signal, so the caller has to
    // hold m_updating, as Update does.
    m_channels.clear();
    for (QComboBox* box : {m_channelSelector.data(), m_measurementSelector.data()})
        if (box)
            box->clear();
    const unsigned count = m_Diagram ? m_Diagram->MeasurementCount() : 0;
    for (unsigned n = 0; n < count; ++n) {
        DiagramKit::MeasurementInterface* m = m_Diagram->Measurement(n);
        if (!m)
            continue;
        const std::string channel = m->GetParameter("channel");
        // The flat index n is stored because Apply needs it to ask the diagram for the
        // measurement; the position within the channel is a different number. A null entry skipped
        // above still uses up its n.
        SMeasurementEntry entry{m->GetName(), static_cast<int>(n), m->GetParameter("group")};
        const int i = ChannelIndex(channel);
        if (i < 0)
            m_channels.push_back({channel, {entry}});
        else
            m_channels[static_cast<std::size_t>(i)].measurements.push_back(entry);
    }
    m_singleUnnamedChannel = m_channels.size() == 1 && m_channels[0].name.empty();
    // Starts true and falls at the first channel that does not have exactly one measurement, so it
    // stays true for a diagram without measurements.
    m_oneMeasurementPerChannel = true;
    for (const SChannelEntry& channel : m_channels)
        m_oneMeasurementPerChannel = m_oneMeasurementPerChannel && channel.measurements.size() == 1;
}

void CSheetTraceCommon::Update()
{
    // Assigning a measurement can bring a call back here. Rebuilding m_channels at that moment
    // would pull the list from under the reference Apply is reading.
    if (m_applying)
        return;
    // Adding the first item to an empty QComboBox selects it and fires currentIndexChanged. With
    // this flag set the change handlers ignore that.
    m_updating = true;
    CPropPageTrace::Update();
    const unsigned count = GetSelTracesCount();
    m_module->ActionDelete.setEnabled(count > 0);
    m_module->ActionRemember.setEnabled(count == 1);
    m_module->ActionSave.setEnabled(count == 1);
    if (count == 0 || !m_Diagram) {
        SetActive(false, acAll);
        m_channel = m_measurement = -1;
        for (QComboBox* box : {m_channelSelector.data(), m_measurementSelector.data()})
            if (box)
                box->setCurrentIndex(-1);
        m_updating = false;
        return;
    }
    // Everything is enabled first and the later steps take away what does not fit, so this has to
    // stay ahead of the other SetActive calls.
    SetActive(true, acAll);
    DiagramKit::MeasurementInterface* m0 = GetSelTrace(0)->Measurement();
    const std::string c0 = m0 ? m0->GetParameter("channel") : std::string();
    SetMeasurementList();
    // A trace without a measurement shares neither with the others.
    bool oneMeasurement = m0 != nullptr;
    bool oneChannel = m0 != nullptr;
    for (unsigned i = 0; i < count; ++i) {
        DiagramKit::MeasurementInterface* m = GetSelTrace(i)->Measurement();
        // Measurements are compared by pointer, channels by their parameter: traces fed by S11 and
        // S21 of one channel share the channel but not the measurement.
        oneMeasurement = oneMeasurement && m == m0;
        oneChannel = oneChannel && m && m->GetParameter("channel") == c0;
    }
    if (m_channelSelector)
        for (const SChannelEntry& channel : m_channels)
            m_channelSelector->addItem(QString::fromStdString(channel.name));
    // A channel the diagram does not list shows as none, as differing channels do.
    m_channel = oneChannel ? ChannelIndex(c0) : -1;
    m_measurement = -1;
    if (m_channel >= 0) {
        if (m_measurementSelector)
            for (const SMeasurementEntry& m :
                 m_channels[static_cast<std::size_t>(m_channel)].measurements)
                m_measurementSelector->addItem(QString::fromStdString(m.name));
        // oneMeasurement can be true only if m0 is not null, so m0 needs no further test.
        if (oneMeasurement)
            m_measurement = MeasurementIndex(m_channel, m0->GetName());
    } else {
        SetActive(false, acMeasurement);
    }
    if (m_channelSelector) {
        // Set even when it is -1, because addItem has already moved the selector to its first
        // entry, which would show a channel the traces do not share.
        m_channelSelector->setCurrentIndex(m_channel);
        SetToolItemVisible(m_channelSelector, !m_singleUnnamedChannel);
    }
    if (m_measurementSelector)
        m_measurementSelector->setCurrentIndex(m_measurement);
    if (m_Diagram->MeasurementCount() < 2 && m_ToolBar)
        m_ToolBar->setVisible(false);
    if (m_oneMeasurementPerChannel && m_measurementSelector)
        SetToolItemVisible(m_measurementSelector, false);
    // Comes last so that it overrides the enabling above when the selection holds a static trace,
    // such as a memory trace.
    if (StaticSelected())
        SetActive(false, acSelectors);
    m_updating = false;
}

void CSheetTraceCommon::OnChannelChange()
{
    if (m_updating || !m_channelSelector)
        return;
    // m_measurement is left as it was: Apply uses the old index to decide which measurement of the
    // new channel to take.
    m_channelChanged = true;
    m_channel = m_channelSelector->currentIndex();
    SetOnChange();
}

void CSheetTraceCommon::OnMeasurementChange(int tag)
{
    if (m_updating)
        return;
    m_measurementChanged = true;
    if (tag < 0) {
        if (!m_measurementSelector)
            return;
        m_measurement = m_measurementSelector->currentIndex();
    } else {
        // A menu item names both parts at once. Tag 65537 gives 65537 >> 16 = 1 and 65537 & 0xFFFF
        // = 1: the second measurement of the second channel.
        m_channelChanged = true;
        m_channel = tag >> 16;
        m_measurement = tag & 0xFFFF;
    }
    SetOnChange();
}

void CSheetTraceCommon::Apply()
{
    if (m_updating)
        return;
    m_applying = true;
    // Nothing is read outside the lists: a channel or measurement not there is not applied.
    const bool channelListed =
        m_Diagram && m_channel >= 0 && m_channel < static_cast<int>(m_channels.size());
    for (unsigned i = 0; channelListed && i < GetSelTracesCount(); ++i) {
        DiagramKit::TraceInterface* trace = GetSelTrace(i);
        const std::vector<SMeasurementEntry>& list =
            m_channels[static_cast<std::size_t>(m_channel)].measurements;
        const int k = static_cast<int>(list.size());
        int a = m_measurement;
        // On a new channel the old index is kept if it exists there, otherwise the first
        // measurement is taken: index 2 in a channel of two gives k - 1 = 1 < 2, so a = 0. An
        // index of -1 means the traces had no common measurement; each then looks for its own name
        // in the new channel and falls back to the first.
        if (m_channelChanged) {
            if (k - 1 < m_measurement) {
                a = 0;
            } else if (m_measurement == -1) {
                DiagramKit::MeasurementInterface* own = trace->Measurement();
                a = own ? MeasurementIndex(m_channel, own->GetName()) : -1;
                if (a < 0)
                    a = 0;
            }
            // The index above may be unchanged while the channel is not, so the assignment has to
            // be let through the next test.
            m_measurementChanged = true;
        }
        if (!m_measurementChanged || a < 0 || a >= k)
            continue;
        // a counts within the channel; the entry's index translates it to the diagram's own
        // numbering.
        if (DiagramKit::MeasurementInterface* m = m_Diagram->Measurement(
                static_cast<unsigned>(list[static_cast<std::size_t>(a)].index)))
            trace->AssignMeasurement(m);
    }
    // Cleared before Update, which would otherwise return at once and leave the selectors showing
    // the old state.
    m_applying = false;
    ResetParamsFlags();
    Update();
}

void CSheetTraceCommon::KeyDown(void*, std::uint16_t& key, unsigned shift)
{
    const bool ctrl = (shift & DiagramKit::kShiftCtrl) != 0;
    const bool alt = (shift & DiagramKit::kShiftAlt) != 0;
    QAction* action = nullptr;
    // Delete is taken without any modifier, so Shift+Del passes by. Ctrl+R is refused with Alt
    // held, while Ctrl+F does not look at Alt.
    if (key == DiagramKit::kVkDelete && shift == 0)
        action = &m_module->ActionDelete;
    else if (key == 'R' && ctrl && !alt)
        action = &m_module->ActionRemember;
    else if (key == 'F' && ctrl)
        action = &m_module->ActionSave;
    if (action && action->isEnabled()) {
        // Zeroing the caller's key marks it as used. A key whose action is disabled is left
        // untouched.
        key = 0;
        action->trigger();
    }
}

void CSheetTraceCommon::AddChannelItems(DiagramKit::IMenuBuilder* parent, int channel)
{
    // The channel has to be a valid index; it is not checked here. Neighbouring entries of one
    // group share a submenu. Groups A, A, none, B give submenu A with two items, a separator, a
    // plain item, a separator and submenu B. A group that returns after another one gets a new
    // submenu.
    const std::vector<SMeasurementEntry>& list =
        m_channels[static_cast<std::size_t>(channel)].measurements;
    const bool ownChannel = channel == m_channel;
    std::string group;
    DiagramKit::IMenuBuilder* container = parent;
    for (std::size_t j = 0; j < list.size(); ++j) {
        const SMeasurementEntry& entry = list[j];
        if (entry.group.empty()) {
            if (!group.empty())
                parent->AddSeparator();
            group.clear();
            container = parent;
        } else if (entry.group != group) {
            if (j > 0 && group.empty())
                parent->AddSeparator();
            // The group's submenu is checked when it holds the checked item.
            bool checked = false;
            for (std::size_t k = j; k < list.size() && list[k].group == entry.group; ++k)
                checked = checked || (ownChannel && static_cast<int>(k) == m_measurement);
            group = entry.group;
            container = parent->AddSubmenuEx(group, checked, true, nullptr);
        }
        DiagramKit::IMenuBuilder::SMenuItem item;
        item.caption = entry.name;
        item.tag = (channel << 16) | static_cast<int>(j);
        item.radio = true;
        // The position alone is not enough, since each channel counts its measurements from 0.
        item.checked = ownChannel && static_cast<int>(j) == m_measurement;
        item.handler = [this](int tag) { OnMeasurementChange(tag); };
        container->AddItemEx(item);
    }
}

void CSheetTraceCommon::PrepareMenu(DiagramKit::IMenuBuilder* menu)
{
    if (!menu)
        return;
    menu->AddSeparator();
    if (GetSelTracesCount() == 1) {
        AddActionItem(menu, &m_module->ActionRemember);
        AddActionItem(menu, &m_module->ActionSave);
    }
    AddActionItem(menu, &m_module->ActionDelete);
    menu->AddSeparator();
    // With a single measurement there is nothing to choose, so the submenu is left out.
    if (!m_Diagram || m_Diagram->MeasurementCount() < 2)
        return;
    DiagramKit::IMenuBuilder* sub =
        menu->AddSubmenuEx(Tr("&Измерение"), false, !StaticSelected(), nullptr);
    if (!sub)
        return;
    for (std::size_t i = 0; i < m_channels.size(); ++i) {
        const int channel = static_cast<int>(i);
        if (m_oneMeasurementPerChannel) {
            // A channel of one measurement: its item chooses that measurement.
            DiagramKit::IMenuBuilder::SMenuItem item;
            item.caption = m_channels[i].name;
            // The low 16 bits stay 0, which is the index of the channel's one measurement. The
            // second channel gets 65536.
            item.tag = channel << 16;
            item.checked = channel == m_channel;
            item.handler = [this](int tag) { OnMeasurementChange(tag); };
            sub->AddItemEx(item);
            continue;
        }
        // A lone unnamed channel would make a submenu without a caption, so its measurements go
        // straight into the parent.
        DiagramKit::IMenuBuilder* parent =
            m_singleUnnamedChannel
                ? sub
                : sub->AddSubmenuEx(m_channels[i].name, channel == m_channel, true, nullptr);
        if (parent)
            AddChannelItems(parent, channel);
    }
}

void CSheetTraceCommon::RememberTrace()
{
    if (GetSelTracesCount() != 1 || !m_Diagram)
        return;
    DiagramKit::TraceInterface* trace = GetSelTrace(0);
    const std::string caption = Tr("Ошибка создания трассы памяти");
    // The empty trace is checked first, so on a full diagram an empty trace is reported as empty.
    if (!HoldsData(trace))
        ShowWarning(caption, EmptyTraceText(trace->GetName()));
    else if (m_Diagram->GetTraceCount() < kMaxTraces)
        m_Diagram->RememberTrace(trace, "");
    else
        ShowWarning(caption, Tr("Достигнуто максимальное количество трасс на диаграмме. "
                                "Удалите неиспользуемые трассы."));
}

void CSheetTraceCommon::DeleteTraces()
{
    const unsigned count = GetSelTracesCount();
    if (!m_Diagram || count == 0)
        return;
    Platform::MessageRequest box;
    box.caption = Tr("Подтвердите удаление");
    box.text = count == 1 ? Tr("Удалить трассу ") + GetSelTrace(0)->GetName() + " ?"
                          : Tr("Удалить выделенные трассы ?");
    box.buttons = Platform::MsgButtons::YesNo;
    box.icon = Platform::MsgIcon::Question;
    box.owner = nullptr; // modal for the application, over no window
    // Any answer other than Yes leaves the traces as they are.
    if (Platform::Dialogs::showMessage(box) != Platform::MsgResult::Yes)
        return;
    m_Diagram->DeleteSelectedTraces();
    // The traces held are gone: the page takes the selection anew.
    SetSelection();
    Update();
}

void CSheetTraceCommon::SaveDataToFile()
{
    if (GetSelTracesCount() != 1 || !m_Diagram)
        return;
    DiagramKit::DiagramControlInterface* control = m_Diagram->GetControl();
    Platform::FileDialogRequest dialog;
    dialog.save = true;
    dialog.owner = ChartWindow();
    dialog.caption = Tr("Сохранить трассу");
    dialog.initialDir = control ? control->GetDiagramString("WorkingDir") : std::string();
    dialog.filter = Tr("Файлы трасс (*.tr)|*.tr|CSV (разделители - запятые) (*.csv)|*.csv");
    dialog.defaultExt = "tr";
    dialog.confirmOverwrite = true;
    const std::optional<std::string> name = Platform::Dialogs::chooseFile(dialog);
    // Fetched after the dialog has closed, and checked for null along with the chosen name.
    DiagramKit::TraceInterface* trace = GetSelTrace(0);
    if (!name || name->empty() || !trace)
        return;
    // The folder is stored before the file is written, so it is kept even when the write fails.
    if (control)
        control->SetDiagramString("WorkingDir", FolderOf(*name));
    if (trace->SaveDataToFile(name->c_str()) != 0)
        ShowWarning(
            Tr("Сохранить трассу"),
            DiagramKit::FormatPlaceholders(Tr("Не удалось записать файл \"%0\""), name->c_str()));
}

} // namespace SheetTraceCommon

DIAGRAMKIT_EXPORT_PLUGIN(DiagramKit::CPropPageBase, SheetTraceCommon::CSheetTraceCommon,
                         "TRACE_COMMON", "PROPPAGE")
