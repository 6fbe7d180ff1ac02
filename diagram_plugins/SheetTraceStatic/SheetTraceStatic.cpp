/*
 * Runs a property page for traces of type "Memory": it refreshes their data from a source trace,
 * replaces it from another trace or a file, and fixes their horizontal axis. Update reads the
 * selection and sets the state of the shared actions, which the toolbar, the context menu and the
 * key handler all go through. Data commands write to the traces at once, while the axis choice
 * waits in the action until Apply. Two flags, m_updating and m_applying, keep reading the
 * selection and writing to it from running into each other.
 */
#include "SheetTraceStatic.h"

#include <optional>
#include <vector>

#include <QPainter>
#include <QPixmap>

#include "DiagramKit/DiagCommonLib.h"
#include "DiagramKit/Interfaces.h"
#include "DiagramKit/PageText.h"
#include "DiagramKit/PluginExport.h"
#include "DiagramKit/Seams.h"
#include "DiagramKit/TraceStatic.h"
#include "FlowCoreGui/Docking.h"
#include "Platform/Dialogs.h"

namespace SheetTraceStatic {

using DiagramKit::PageText::QTr;
using DiagramKit::PageText::Tr;

namespace {

// The pictures: two arrows in a circle (update), an open folder (load), a pin on an axis (fix).
QIcon Picture(int index)
{
    QPixmap pixmap(16, 16);
    // A new QPixmap has undefined contents, so it is cleared before the painter starts on it.
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    switch (index) {
    case 0:
        p.setPen(QPen(QColor(0, 128, 0), 1.8));
        // Qt counts arc angles in sixteenths of a degree: the arc starts at 30 degrees and runs
        // 270 counter-clockwise to 300, leaving a 90 degree gap on the right for the arrow head.
        p.drawArc(3, 3, 10, 10, 30 * 16, 270 * 16);
        p.drawLine(13, 4, 13, 8);
        p.drawLine(13, 8, 9, 8);
        break;
    case 1:
        p.setPen(QPen(QColor(120, 90, 0), 1));
        p.setBrush(QColor(240, 200, 80));
        p.drawRect(1, 5, 13, 9);
        p.drawRect(1, 3, 5, 2);
        break;
    default:
        p.setPen(QPen(QColor(0, 0, 0), 1.5));
        p.drawLine(1, 13, 15, 13);
        p.setPen(QPen(QColor(200, 0, 0), 1.5));
        p.drawLine(8, 3, 8, 12);
        p.setBrush(QColor(200, 0, 0));
        p.drawEllipse(5, 1, 6, 5);
        break;
    }
    return QIcon(pixmap);
}

} // namespace

TTraceStaticDataModule::TTraceStaticDataModule()
{
    // Index 1 belongs to no action; PrepareMenu puts it on the load submenu.
    for (int i = 0; i < 3; ++i)
        ImageList[i] = Picture(i);
    ActionUpdate.setObjectName("ActionUpdate");
    ActionUpdate.setText(QTr("Обновить данные"));
    ActionUpdate.setIcon(ImageList[0]);
    ActionUpdate.setShortcut(QKeySequence(Qt::CTRL | Qt::Key_U));
    // The key reaches the page through the trace list, not as a window shortcut.
    ActionUpdate.setShortcutContext(Qt::WidgetShortcut);
    ActionLoad.setObjectName("ActionLoad");
    ActionLoad.setText(QTr("Из файла..."));
    ActionFix.setObjectName("ActionFix");
    ActionFix.setText(QTr("Закрепить ось"));
    ActionFix.setIcon(ImageList[2]);
    ActionFix.setCheckable(true);
    // Stays disabled until Update finds a selection made up of memory traces alone.
    ActionFix.setEnabled(false);
}

// The module is built in the initialiser list because SetActive and the connections already use
// its actions. The lambdas hold a bare this, which works because the page owns the module and the
// connections end with its actions.
CSheetTraceStatic::CSheetTraceStatic() : m_module(std::make_unique<TTraceStaticDataModule>())
{
    SetActive(false);
    QObject::connect(&m_module->ActionUpdate, &QAction::triggered, [this] { OnUpdateClick(); });
    QObject::connect(&m_module->ActionLoad, &QAction::triggered, [this] { OnLoadClick(); });
    QObject::connect(&m_module->ActionFix, &QAction::triggered, [this] { OnFixedClick(); });
}

CSheetTraceStatic::~CSheetTraceStatic() = default;

std::string CSheetTraceStatic::GetName()
{
    return "Static trace";
}

// Gives the memory interface of a trace, or null for a null trace, another type, or an object that
// lacks the interface. Callers rely on this to pass in a selection unchecked and test just the
// result.
DiagramKit::ITraceStatic* CSheetTraceStatic::Static(DiagramKit::TraceInterface* trace)
{
    if (!trace || trace->GetTraceType() != "Memory")
        return nullptr;
    return dynamic_cast<DiagramKit::ITraceStatic*>(trace);
}

void* CSheetTraceStatic::ToolBar(void* owner, void* parent)
{
    if (m_ToolBar)
        return m_ToolBar.data(); // made once; a host asks again at every start
    // Both pointers must have started out as QWidget*, since a cast from void* checks nothing. The
    // call also has to come before m_ToolBar is used below.
    CreateToolbar(static_cast<QWidget*>(owner), static_cast<QWidget*>(parent), Tr("Трасса памяти"));
    // The toolbar shows with the page's others.
    m_ToolBar->setProperty("tag", 1);
    CreateTBXBitBtn("", &m_module->ActionUpdate);
    return m_ToolBar.data();
}

void CSheetTraceStatic::SetActive(bool enable)
{
    m_module->ActionUpdate.setEnabled(enable);
}

// Ctrl+U, with Shift allowed but Alt not. The action's state is tested first so that a disabled
// command leaves the key for others.
void CSheetTraceStatic::KeyDown(void*, std::uint16_t& key, unsigned shift)
{
    if (key == 'U' && (shift & DiagramKit::kShiftCtrl) && !(shift & DiagramKit::kShiftAlt) &&
        m_module->ActionUpdate.isEnabled()) {
        // The key is passed by reference; zeroing it tells the caller that it has been used.
        key = 0;
        m_module->ActionUpdate.trigger();
    }
}

// Brings the actions in line with the selection. Refreshing needs each selected trace to be a
// memory trace with a source; fixing the axis needs memory traces but no source.
void CSheetTraceStatic::Update()
{
    // Apply calls this itself once all traces are written, so calls arriving midway are dropped.
    if (m_applying)
        return;
    m_updating = true;
    CPropPageTrace::Update();
    QAction& update = m_module->ActionUpdate;
    QAction& fix = m_module->ActionFix;
    update.setEnabled(true);
    const unsigned count = GetSelTracesCount();
    if (count == 0) {
        fix.setEnabled(false);
        SetActive(false);
        // The early exit must clear the flag too, or OnFixedClick and Apply would go on returning
        // at once.
        m_updating = false;
        return;
    }
    DiagramKit::ITraceStatic* first = Static(GetSelTrace(0));
    // The first trace's state is the yardstick for the rest. With one fixed and one free trace,
    // common turns false and the action shows unchecked, though it stays enabled.
    const bool f0 = first && first->IsFixedHorizAxis();
    bool common = true;
    bool allMemory = true;
    for (unsigned i = 0; i < count; ++i) {
        DiagramKit::ITraceStatic* memory = Static(GetSelTrace(i));
        if (!memory) {
            // One foreign trace settles both actions, so the rest need no look.
            update.setEnabled(false);
            allMemory = false;
            break;
        }
        if (!memory->GetSource())
            update.setEnabled(false);
        common = common && memory->IsFixedHorizAxis() == f0;
    }
    SetActive(update.isEnabled());
    fix.setEnabled(allMemory);
    fix.setChecked(common && f0);
    m_updating = false;
}

void CSheetTraceStatic::OnFixedClick()
{
    if (m_updating)
        return;
    // Just records that the user touched the action; the traces are changed in Apply.
    m_fixChanged = true;
    SetOnChange();
}

void CSheetTraceStatic::Apply()
{
    if (m_updating)
        return;
    m_applying = true;
    // Without this test, applying some other change to a mixed selection, shown as unchecked,
    // would free the axis of the traces that had it fixed.
    if (m_fixChanged) {
        const bool fixed = m_module->ActionFix.isChecked();
        for (unsigned i = 0; i < GetSelTracesCount(); ++i)
            if (DiagramKit::ITraceStatic* memory = Static(GetSelTrace(i)))
                memory->FixHorizAxis(fixed);
    }
    // Must be cleared before Update, which would otherwise return without refreshing the actions.
    m_applying = false;
    m_fixChanged = false;
    Update();
}

// Copies fresh data from each trace's own source. Empty sources are gathered and reported in one
// message after the loop, so they don't stop the others from being refreshed.
void CSheetTraceStatic::OnUpdateClick()
{
    if (!m_module->ActionUpdate.isEnabled())
        return;
    std::vector<std::string> empty;
    for (unsigned i = 0; i < GetSelTracesCount(); ++i) {
        DiagramKit::ITraceStatic* memory = Static(GetSelTrace(i));
        DiagramKit::TraceInterface* source = memory ? memory->GetSource() : nullptr;
        if (!source)
            continue;
        if (HoldsData(source))
            memory->Remember(source, DiagramKit::stpData);
        else
            empty.push_back(source->GetName());
    }
    if (empty.size() == 1) {
        ShowWarning(Tr("Ошибка обновления данных трассы памяти"), EmptyTraceText(empty[0]));
    } else if (empty.size() > 1) {
        std::string names;
        // The separator depends on whether names is still empty: A and B come out as "A", "B".
        for (const std::string& name : empty)
            names += (names.empty() ? "\"" : ", \"") + name + "\"";
        ShowWarning(Tr("Ошибка обновления данных трасс памяти"),
                    Tr("Трассы ") + names + Tr(" не заполнены данными"));
    }
}

// Tells whether a trace belongs to some diagram of the control, or to the page's own diagram when
// there is no control. Without a diagram the answer is false.
bool CSheetTraceStatic::InArea(DiagramKit::TraceInterface* trace) const
{
    DiagramKit::DiagramControlInterface* control = m_Diagram ? m_Diagram->GetControl() : nullptr;
    if (!control)
        return m_Diagram && m_Diagram->GetTraceIndex(trace) >= 0;
    for (int d = 0; d < control->GetDiagramCount(); ++d) {
        DiagramKit::DiagramInterface* diagram = control->GetDiagram(static_cast<unsigned>(d));
        if (diagram && diagram->GetTraceIndex(trace) >= 0)
            return true;
    }
    return false;
}

// Fills the one selected memory trace from the source picked in the menu. The menu item keeps a
// bare pointer, so InArea looks it up among the present traces before anything is called on it.
void CSheetTraceStatic::OnRewriteClick(DiagramKit::TraceInterface* source)
{
    if (GetSelTracesCount() != 1 || !source || !InArea(source))
        return;
    DiagramKit::TraceInterface* trace = GetSelTrace(0);
    DiagramKit::ITraceStatic* target = Static(trace);
    if (!target)
        return;
    // Picking the present source again is a plain refresh: no question is asked and stpData is
    // used, where a new source takes stpAll after a confirmation.
    if (source == target->GetSource()) {
        OnUpdateClick();
    } else if (HoldsData(source)) {
        const std::string text =
            DiagramKit::FormatPlaceholders(Tr("Текущие данные трассы \"%0\" будут утеряны. "
                                              "Продолжить?"),
                                           trace->GetName().c_str());
        if (AskWarning(Tr("Загрузка данных из трассы"), text))
            target->Remember(source, DiagramKit::stpAll);
    } else {
        ShowWarning(Tr("Ошибка копирования данных трассы памяти"),
                    EmptyTraceText(source->GetName()));
    }
}

// Loads a file into the first selected trace. Cancelling the file box or declining the warning
// leaves both the trace and the stored folder as they were.
void CSheetTraceStatic::OnLoadClick()
{
    if (GetSelTracesCount() == 0 || !m_Diagram)
        return;
    DiagramKit::TraceInterface* trace = GetSelTrace(0);
    if (!Static(trace))
        return;
    DiagramKit::DiagramControlInterface* control = m_Diagram->GetControl();
    Platform::FileDialogRequest dialog;
    dialog.owner = ChartWindow();
    dialog.caption = Tr("Загрузка данных из файла");
    dialog.initialDir = control ? control->GetDiagramString("WorkingDir") : std::string();
    dialog.filter = Tr("Файлы трасс (*.tr;*.trc)|*.tr;*.trc");
    dialog.defaultExt = "tr";
    const std::optional<std::string> name = Platform::Dialogs::chooseFile(dialog);
    if (!name || name->empty())
        return;
    const std::string text = DiagramKit::FormatPlaceholders(
        Tr("Текущие данные трассы \"%0\" будут утеряны. Продолжить?"), trace->GetName().c_str());
    if (!AskWarning(Tr("Загрузка данных из файла"), text))
        return;
    // The trace may have gone while the boxes were open.
    DiagramKit::ITraceStatic* target = GetSelTrace(0) == trace ? Static(trace) : nullptr;
    if (!target)
        return;
    // The extension is compared exactly: ".TRC" is read as the ".tr" form.
    const bool trc = name->size() >= 4 && name->compare(name->size() - 4, 4, ".trc") == 0;
    target->Load(*name, trc ? DiagramKit::tftDisplayUnits : DiagramKit::tftBaseUnits);
    if (control)
        control->SetDiagramString("WorkingDir", FolderOf(*name));
}

// The trace must not be null. The handler ignores the number it is given and uses the captured
// pointer, so an item works the same whichever diagram its tag was counted in.
void CSheetTraceStatic::AddTraceItem(DiagramKit::IMenuBuilder* menu,
                                     DiagramKit::TraceInterface* trace)
{
    DiagramKit::IMenuBuilder::SMenuItem item;
    item.caption = trace->GetName();
    DiagramKit::DiagramInterface* diagram = trace->GetDiagram();
    item.tag = diagram ? diagram->GetTraceIndex(trace) : 0;
    item.handler = [this, trace](int) { OnRewriteClick(trace); };
    menu->AddItemEx(item);
}

void CSheetTraceStatic::PrepareMenu(DiagramKit::IMenuBuilder* menu)
{
    if (!menu)
        return;
    menu->AddSeparator();
    if (m_module->ActionUpdate.isEnabled())
        AddActionItem(menu, &m_module->ActionUpdate);
    // With none or several selected this is null, which Static turns into null again, and the load
    // submenu is left out.
    DiagramKit::TraceInterface* selected = GetSelTracesCount() == 1 ? GetSelTrace(0) : nullptr;
    if (Static(selected) && m_Diagram) {
        DiagramKit::IMenuBuilder* load =
            menu->AddSubmenuEx(Tr("Загрузить данные"), false, true, &m_module->ImageList[1]);
        AddActionItem(load, &m_module->ActionLoad);
        load->AddSeparator();
        for (unsigned i = 0; i < m_Diagram->GetTraceCount(); ++i) {
            DiagramKit::TraceInterface* trace = m_Diagram->Trace(i);
            // A trace is not offered as a source for itself.
            if (trace && trace != selected)
                AddTraceItem(load, trace);
        }
        DiagramKit::DiagramControlInterface* control = m_Diagram->GetControl();
        // The page's own traces already stand directly in the load menu, so its diagram is skipped
        // here and the others get a submenu each. Without a control the loop does not run.
        for (int d = 0; control && d < control->GetDiagramCount(); ++d) {
            DiagramKit::DiagramInterface* diagram = control->GetDiagram(static_cast<unsigned>(d));
            if (!diagram || diagram == m_Diagram)
                continue;
            DiagramKit::IMenuBuilder* sub =
                load->AddSubmenuEx(diagram->GetName(), false, true, nullptr);
            for (unsigned i = 0; i < diagram->GetTraceCount(); ++i)
                if (DiagramKit::TraceInterface* trace = diagram->Trace(i))
                    AddTraceItem(sub, trace);
        }
    }
    if (m_module->ActionFix.isEnabled())
        AddActionItem(menu, &m_module->ActionFix);
}

} // namespace SheetTraceStatic

DIAGRAMKIT_EXPORT_PLUGIN(DiagramKit::CPropPageBase, SheetTraceStatic::CSheetTraceStatic,
                         "TRACE_STATIC", "PROPPAGE")
