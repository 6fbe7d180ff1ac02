/*
 * Turns clicks, index echoes and wizard steps into device commands, and turns the device's echoes
 * and data blocks back into run state and wizard progress. Initialize resets that state, connects
 * the inputs and builds the windows; Process then consumes the command, vector and reset packets,
 * while the other wired inputs arrive as events. Process does not touch windows itself: it posts
 * calls that hold a weak copy of m_alive, which Finalize drops, so late calls do nothing. Outgoing
 * frames wait in m_PendingCommands under m_sendMutex until the output has room, and Process
 * retries them on each pass. Texts shown by the window have their own lock, m_textMutex.
 */
#include "NodeRunWizard.h"

#include <QBoxLayout>
#include <QWidget>
#include <dlfcn.h>
#include <exception>

#include "CalibrationToolWindow.h"
#include "FlowCore/CommonLib.h"
#include "FlowCore/DeviceNames.h"
#include "FlowCore/Environment.h"
#include "FlowCore/ErrorCodes.h"
#include "FlowCore/NodeWindows.h"
#include "FlowCore/PacketTypes.h"
#include "FlowCoreGui/GUIPlugin.h"
#include "NodeKit/NodeKit.h"
#include "OrbelanCommon/Diagnostics.h"
#include "OrbelanComponents/CustomWizard.h"
#include "Platform/Dialogs.h"
#include "Platform/UiDispatcher.h"

namespace RunWizard {

namespace {

constexpr const char* kUnit = "NodeRunWizard";
constexpr const char* kNotConnected = "не осуществлено подключение к прибору";

// Null without an environment. Initialize takes a null result as "no windows" and goes on
// headless.
QWidget* MainWindow()
{
    FlowCore::IEnvironmentInterface* environment = FlowCore::GetEnvironment();
    return environment ? FlowGui::AsQt(environment->GetParent()) : nullptr;
}

// A dock of the main window's top named `name`, hidden, below the main window's own top dock.
QWidget* MakeStepDock(QWidget* mainWindow, const std::string& name)
{
    auto* dock = new FlowGui::TTBXDock(mainWindow, FlowGui::TTBDockPosition::dpTop);
    dock->setObjectName(QString::fromStdString(name));
    dock->hide();
    // With a layout that is not a box layout the dock stays a plain child of the main window,
    // without a place in any row.
    if (auto* rows = dynamic_cast<QBoxLayout*>(mainWindow->layout())) {
        int at = 0;
        // The last match wins: with "DockTop" at position 2 the new dock goes to 3. Without a
        // match it goes to 0, the very top.
        for (int i = 0; i < rows->count(); ++i)
            if (QWidget* w = rows->itemAt(i)->widget(); w && w->objectName() == "DockTop")
                at = i + 1;
        rows->insertWidget(at, dock);
    }
    return dock;
}

// The packet as a `T`; otherwise the failed check `condition` is reported and the result is null.
template <class T>
T* Required(FlowCore::CBasePacket* packet, const char* function, const char* condition,
            const std::string& nodeName)
{
    // A null packet also casts to null, so a missing packet and one of the wrong class are
    // reported alike, and callers need to test only the result.
    auto* typed = dynamic_cast<T*>(packet);
    if (!typed)
        NodeKit::ReportFailure(NODEKIT_SITE(kUnit, function), condition, nodeName);
    return typed;
}

} // namespace

// ---------------------------------------------------------------- CWizardController

void CWizardController::OnDataNotify(bool finished, int percent, int step)
{
    // The notice is recorded before the node handles it, so whatever HaveDataNotify sets off
    // already finds the new values here.
    ++m_notices;
    m_lastFinished = finished;
    m_lastPercent = percent;
    m_node.HaveDataNotify(finished, percent, step);
}

// ---------------------------------------------------------------- TNodeRunWizard

TNodeRunWizard::TNodeRunWizard() = default;

TNodeRunWizard::~TNodeRunWizard()
{
    // After a Finalize this finds nothing left; it matters for a node destroyed without one.
    DropPending();
}

// Frees what the node still owns, which is every frame not yet handed to an output. It takes
// m_sendMutex itself, unlike OfferPending, which expects its caller to hold it.
void TNodeRunWizard::DropPending()
{
    std::lock_guard lock(m_sendMutex);
    for (FlowCore::CDevCommand* frame : m_PendingCommands)
        delete frame;
    m_PendingCommands.clear();
    delete m_PendingIndex;
    // Cleared along with the list, so a second call deletes nothing twice.
    m_PendingIndex = nullptr;
}

// Declares names and packet classes only. Initialize looks the points up again by the same
// strings, so a renamed point must be changed in both places.
int TNodeRunWizard::Register(PLCore::CXmlNode)
{
    using namespace FlowCore;
    using NodeKit::ClassesOf;
    // Two classes are accepted here; Process tells them apart, since a part carries an offset and
    // a plain vector does not.
    RegisterInLinkPoint("vector", ClassesOf<CDoubleVector, CDoubleVectorPart>());
    RegisterInLinkPoint("reset", ClassesOf<CDoublePacket>());
    RegisterInLinkPoint("channel", ClassesOf<CStringPacket>());
    RegisterInLinkPoint("command", ClassesOf<CDevCommand>());
    RegisterOutLinkPoint("command", ClassesOf<CDevCommand>());
    RegisterInLinkPoint("active", ClassesOf<CDoublePacket>());
    RegisterInLinkPoint("using", ClassesOf<CDoublePacket>());
    RegisterInLinkPoint("mask", ClassesOf<CDoublePacket>());
    RegisterInLinkPoint("index", ClassesOf<CDoublePacket>());
    RegisterInLinkPoint("caption", ClassesOf<CStringPacket>());
    RegisterOutLinkPoint("index", ClassesOf<CDoublePacket>());
    RegisterInLinkPoint("correction", ClassesOf<CDoublePacket>());
    RegisterOutLinkPoint("correction", ClassesOf<CDoublePacket>());
    RegisterInLinkPoint("err_msg", ClassesOf<CStringPacket>());
    return 0;
}

// The order matters: state and links come first, then settings and steps, then the windows built
// from them, and last the activation and the message subscription, which need a finished node. A
// missing link point is reported but does not end the call, so later code tests these pointers for
// null.
int TNodeRunWizard::Initialize(PLCore::CXmlNode parameters)
{
    using FlowCore::BindInPacketEvent;
    const std::string name = Name();
    auto site = [](int line) {
        return NodeKit::SCheckSite{__DATE__, kUnit, "TNodeRunWizard::Initialize", line};
    };

    // The run state starts afresh: no step, both mask bits, no texts, every flag down.
    m_alive = std::make_shared<int>(0);
    // -1 means that no wizard step is open. Process counts no data blocks then, and Start opens
    // the wizard instead of starting a run.
    m_CurrentStep = -1;
    m_Mask = 3;
    m_ToolWindow = nullptr;
    m_Steps.clear();
    {
        std::lock_guard lock(m_textMutex);
        m_ChannelName.clear();
        m_Caption.clear();
        m_CorrectionCaption.clear();
        m_GroupText.clear();
        m_StatusString.clear();
        m_ErrorMessage.clear();
    }
    for (std::atomic<bool>* flag :
         {&m_Sweeping, &m_SweepingAtStart, &m_WaitForStart, &m_IgnoreData, &m_StepRunStarted,
          &m_IndexSent, &m_RFButtonOff, &m_CorrectionAllowed, &m_Correction, &m_FirstCommandSeen})
        *flag = false;
    m_PointsCounted = 0;
    m_HeatingState = 0;
    m_HeatingStart = 0;
    m_ControlName = name;
    // A node named "Net.Run" gets controls named "Net___Run".
    FlowCore::ReplaceString(m_ControlName, ".", "___");

    // The empty device command sent by the first processing step.
    {
        std::lock_guard lock(m_sendMutex);
        // An earlier run may have left frames here; assign below would overwrite their pointers
        // without freeing them.
        for (FlowCore::CDevCommand* frame : m_PendingCommands)
            delete frame;
        m_PendingCommands.assign(1, new FlowCore::CDevCommand());
        delete m_PendingIndex;
        m_PendingIndex = nullptr;
    }

    // The outputs, the inputs and their handlers (all on the user-interface thread); whether
    // "active" and "using" are wired decides who activates the node and whether it is in use.
    if (!(m_oCorrection = GetOutLinkPoint("correction")))
        NodeKit::ReportFailure(site(__LINE__),
                               "( oCorrection = GetOutLinkPoint(\"correction\"))!=NULL", name);
    m_oCommand = GetOutLinkPoint("command");
    m_oIndex = GetOutLinkPoint("index");
    // One row per input: its name, where the pointer is kept, its event handler and the text for a
    // failed lookup. A null handler marks an input that Process polls instead.
    struct SInput {
        const char* name;
        FlowCore::IInLinkPoint** field;
        void (TNodeRunWizard::*handler)(FlowCore::ISubscriber*, FlowCore::CBasePacket*, bool&);
        const char* condition;
    };
    FlowCore::IInLinkPoint* channel = nullptr;
    FlowCore::IInLinkPoint* caption = nullptr;
    FlowCore::IInLinkPoint* correction = nullptr;
    FlowCore::IInLinkPoint* mask = nullptr;
    FlowCore::IInLinkPoint* active = nullptr;
    FlowCore::IInLinkPoint* usingInput = nullptr;
    const SInput inputs[] = {
        {"vector", &m_iVector, nullptr, "( iVector = GetInLinkPoint(\"vector\"))!=NULL"},
        {"reset", &m_iReset, nullptr, "( iReset = GetInLinkPoint(\"reset\"))!=NULL"},
        {"command", &m_iCmd, nullptr, "( iCmd = GetInLinkPoint(\"command\"))!=NULL"},
        {"index", &m_iIndex, &TNodeRunWizard::OnIndex,
         "( iIndex = GetInLinkPoint(\"index\"))!=NULL"},
        {"err_msg", &m_iErrMsg, &TNodeRunWizard::OnErrorMessage,
         "( iErrMsg = GetInLinkPoint(\"err_msg\"))!=NULL"},
        {"channel", &channel, &TNodeRunWizard::OnChannelName,
         "( pLP = GetInLinkPoint(\"channel\"))!=NULL"},
        {"caption", &caption, &TNodeRunWizard::OnCaption,
         "( pLP = GetInLinkPoint(\"caption\"))!=NULL"},
        {"correction", &correction, &TNodeRunWizard::OnCorrectionEnabled,
         "( pLP = GetInLinkPoint(\"correction\"))!=NULL"},
        {"mask", &mask, &TNodeRunWizard::OnMask, "( pLP = GetInLinkPoint(\"mask\"))!=NULL"},
        {"active", &active, &TNodeRunWizard::ActivateEvent,
         "( pLP = GetInLinkPoint(\"active\"))!=NULL"},
        {"using", &usingInput, &TNodeRunWizard::UsingEvent,
         "( pLP = GetInLinkPoint(\"using\"))!=NULL"},
    };
    for (const SInput& input : inputs) {
        *input.field = GetInLinkPoint(input.name);
        if (!*input.field) {
            NodeKit::ReportFailure(site(__LINE__), input.condition, name);
            // The field stays null and the other inputs are still connected.
            continue;
        }
        if (input.handler)
            (*input.field)->SetEvent(BindInPacketEvent(this, input.handler), true);
    }
    m_ActiveLinked = active && active->IsLinked();
    // With "using" wired the node starts out of use, and Start does nothing until UsingEvent
    // receives a value that is not zero.
    m_Using = !(usingInput && usingInput->IsLinked());

    // The settings; the wizard with its step docks where there are windows, a headless wizard
    // form where there are steps but no windows.
    const NodeKit::CSettings s(parameters);
    // Blank settings stay blank and are not translated, which the later test for an empty menu
    // path relies on.
    auto tr = [&s](const char* attribute) {
        const std::string text = s.Text(attribute, "");
        return text.empty() ? text : NodeKit::Tr(text.c_str());
    };
    m_PowerMode = s.Text("mode", "sweep") == "power";
    // In power mode this flag stands for the output being on. It begins as on, so without an
    // earlier echo the first Start sends the command to switch off.
    m_Sweeping = m_PowerMode;
    m_Row = s.Int("row", 1);
    const std::string dock = s.Text("dock", "DockTop");
    m_WindowCaption = tr("caption");
    // Negative means no index to announce, so Start sends the run command directly and waits for
    // no echo.
    m_Index = s.Int("index", -1);
    m_RunMode = static_cast<ERunMode>(s.Int("runmode", 1));
    m_Hint = tr("hint");
    const std::string group = s.Text("group", "");
    m_MenuItem = tr("menuitem");
    m_SweepAll = s.Bool("sweepall", false);
    m_DisableCheckBox = s.Bool("disablecheckbox", false);
    m_HotKey = s.Text("hotkey", "");
    m_ButtonCaption = tr("buttoncaption");
    {
        std::lock_guard lock(m_textMutex);
        m_GroupText = group.empty() ? GroupFromName(name, m_ActiveLinked) : group;
    }
    m_Steps = ParseSteps(parameters);
    m_NoReset = false;
    m_Heating = 0;
    // Without steps both settings keep their neutral values, even if the parameters contain them.
    if (!m_Steps.empty()) {
        m_Heating = s.Int("heating", 0);
        m_NoReset = s.Bool("no_reset", false);
    }

    QWidget* mainWindow = MainWindow();
    // Both a window host and a main window are needed. With only one of them the node is treated
    // as headless.
    const bool windows = FlowCore::GetNodeWindowHost() != nullptr && mainWindow;
    m_WizardController = std::make_unique<CWizardController>(*this);
    m_ModalRun = nullptr;
    if (windows) {
        auto* wizard = new OrbComp::TCustomWizard(mainWindow);
        wizard->SetFormCaption(m_WindowCaption.c_str());
        m_Wizard = wizard;
        m_Form = MakeCustomWizardForm(wizard);
        if (!m_Steps.empty()) {
            wizard->SetSize(s.Int("width", 500), s.Int("height", 250));
            wizard->VisibleProgressAbort(false);
            for (SStepInfo& step : m_Steps) {
                // A step without a name gets no dock, and its Dock keeps the value ParseSteps
                // left.
                if (step.Name.empty())
                    continue;
                QWidget* stepDock = MakeStepDock(mainWindow, step.Name);
                step.Dock = stepDock;
                // Kept as guarded pointers, so Finalize can delete the docks even if the main
                // window has already destroyed some of them.
                m_StepDocks.emplace_back(stepDock);
            }
        }
    } else if (!m_Steps.empty()) {
        m_Form = MakeHeadlessWizardForm();
    }
    if (m_Form && !m_Steps.empty())
        m_Form->SetEvents([this] { OnBack(); }, [this] { OnNext(); }, [this] { OnCancel(); });

    // The dock name and the menu path (a default one when the settings give none).
    m_DockName = SubstituteTags(dock.c_str());
    if (m_MenuItem.empty())
        m_MenuItem = DefaultMenuPath(!m_Steps.empty());

    // The tool window of the group.
    if (windows)
        CreateToolWindow(parameters);

    // Status texts: "not connected" while a wired command or error input has said nothing.
    {
        std::lock_guard lock(m_textMutex);
        // The first command of any kind clears this text in Process. The error text stays until an
        // "err_msg" packet replaces it, and until then Validate refuses to start a run.
        m_StatusString = m_iCmd && m_iCmd->IsLinked() ? NodeKit::Tr(kNotConnected) : "";
        m_ErrorMessage = m_iErrMsg && m_iErrMsg->IsLinked() ? NodeKit::Tr(kNotConnected) : "";
    }

    // The correction state goes out on its output once; with "active" unwired the node's tool
    // window is active from the start; the node hears the host's messages.
    OnCorrection(nullptr);
    // Has to follow CreateToolWindow, which does the registration tested here; a headless node is
    // not registered by it and skips this.
    if (!m_ActiveLinked && FlowGui::IsRegistered(this))
        FlowGui::ActivateController(this, true);
    // Finalize must unsubscribe with the same callback and the same pointer, because the callback
    // casts that pointer back to the node.
    if (FlowCore::IEnvironmentInterface* environment = FlowCore::GetEnvironment())
        environment->GetMessenger()->Subscribe(&TNodeRunWizard::MessengerCallback, this);
    return 0;
}

// Gives the node a window, either its own or the one its group already has.
void TNodeRunWizard::CreateToolWindow(PLCore::CXmlNode)
{
    // A later node of a group joins with a null window and looks up the shared one. Its own dock,
    // row and captions are not applied, since the first node's settings built the window. The cast
    // gives null if the shared window is of another class.
    if (FlowGui::IsRegistered(this)) {
        FlowGui::RegisterController(this, nullptr);
        m_ToolWindow = dynamic_cast<CCalibrationPropertyToolWindow*>(FlowGui::GetPropToolWin(this));
        return;
    }
    // Run mode 1 passes false for the even flag and run mode 2 passes true; only bit 0 counts.
    auto* window =
        new CCalibrationPropertyToolWindow(*this, MainWindow(), (m_RunMode & 1) == 0, m_SweepAll);
    // Validate later recognises the form chosen here by ToolBar(): only the toolbar form is
    // expected to have one. In the toolbar form, a node with steps also gets a toolbar that cannot
    // float.
    if (!m_Steps.empty() && m_oCorrection && m_oCorrection->IsLinked())
        window->BuildToolWindow(m_ControlName, m_DockName, m_Row, m_MenuItem);
    else
        window->BuildToolBar(m_ControlName, m_DockName, m_WindowCaption, m_Row, m_MenuItem,
                             m_ButtonCaption, m_Hint, m_HotKey, !m_Steps.empty());
    m_ToolWindow = window;
    FlowGui::RegisterController(this, window);
}

namespace {

// Keeps the library that holds this code loaded for the rest of the process: a wizard's loop
// that outlives its node returns into it.
void KeepLibraryLoaded()
{
    // dladdr finds the library file from the address of this very function, so no file name has to
    // be known here.
    Dl_info info{};
    if (::dladdr(reinterpret_cast<const void*>(&KeepLibraryLoaded), &info) == 0 ||
        !info.dli_fname || !*info.dli_fname)
        return;
    // RTLD_NOLOAD only returns a handle to the library already in memory, and RTLD_NODELETE marks
    // it as permanent. dlclose then gives back the extra reference; the mark remains.
    if (void* library = ::dlopen(info.dli_fname, RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE))
        ::dlclose(library);
}

} // namespace

// Takes the node down in the reverse sense of Initialize: the wizard ends first because its cancel
// may still send, then messages and posted calls are cut off, and only then do the windows and the
// unsent frames go.
int TNodeRunWizard::Finalize()
{
    // A wizard still open ends as a cancel while the outputs still work.
    EndOpenWizard();
    if (FlowCore::IEnvironmentInterface* environment = FlowCore::GetEnvironment())
        environment->GetMessenger()->Unsubscribe(&TNodeRunWizard::MessengerCallback, this);
    // Calls already posted by PostDataNotify, PostToolWinUpdate or OnStart hold only weak copies.
    // Their lock fails from here on, and they return without touching the node.
    m_alive.reset();
    // A dock the main window has already deleted reads as null here, and deleting null does
    // nothing.
    for (QPointer<QObject>& dock : m_StepDocks)
        delete dock.data();
    m_StepDocks.clear();
    m_Steps.clear();
    m_CurrentStep = -1;
    // A window comes back only when the last node of the group leaves. For the others the result
    // is null and the shared window lives on.
    if (FlowGui::CPropertyToolWindow* last = FlowGui::UnRegisterController(this))
        delete last;
    m_ToolWindow = nullptr;
    if (m_ModalRun) {
        // The wizard's loop is still on the stack: the opening deletes the form once it has
        // returned, and the node's code stays loaded for it.
        m_ModalRun->finalized = true;
        // Moving the form out leaves m_Form empty, so the reset below cannot destroy a form whose
        // loop is still running.
        m_ModalRun->form = std::move(m_Form);
        m_ModalRun = nullptr;
        KeepLibraryLoaded();
    }
    m_Form.reset();
    m_Wizard = nullptr;
    m_WizardController.reset();
    // Comes after the wizard's end, which may have queued frames of its own; what the output has
    // not taken by now is discarded.
    DropPending();
    ReleaseAutomation();
    return 0;
}

// Closes an open wizard and then agrees at once, so finalizing is not held up. Finalize calls
// EndOpenWizard again, so that call has to cope with no wizard being open.
bool TNodeRunWizard::GetReadyFinalize()
{
    EndOpenWizard();
    return true;
}

QWidget* TNodeRunWizard::HostWindow()
{
    return MainWindow();
}

// Null in a headless run, where m_Wizard is not set, and after Finalize.
OrbComp::TCustomWizard* TNodeRunWizard::Wizard() const
{
    return dynamic_cast<OrbComp::TCustomWizard*>(m_Wizard.data());
}

// ---------------------------------------------------------------- processing step

void TNodeRunWizard::Process()
{
    // The device's command echo tells whether it sweeps, stopped or was reset.
    if (m_iCmd && m_iCmd->GetPacketReady()) {
        // The packet belongs to the input until ReleasePacket below. The release also happens for
        // a wrong class, so that one bad packet does not block those behind it.
        auto* command = dynamic_cast<FlowCore::CDevCommand*>(m_iCmd->GetPacketRef());
        if (!command) {
            NodeKit::ReportFailure(
                NODEKIT_SITE(kUnit, "TNodeRunWizard::Process"),
                "(pCmd = dynamic_cast<CDevCommand*>(iCmd->GetPacketRef()))!=NULL", Name());
        } else {
            bool refresh = false;
            // The first command, even one that says nothing about the run, proves the connection
            // and clears the "not connected" text; exchange makes this happen once per Initialize.
            if (!m_FirstCommandSeen.exchange(true)) {
                std::lock_guard lock(m_textMutex);
                m_StatusString.clear();
                refresh = true;
            }
            switch (ClassifyEcho(*command, m_PowerMode)) {
            case EEcho::Running:
                // The echo, not the sending of a command, changes this flag, so the window shows
                // what the device confirmed.
                m_Sweeping = true;
                refresh = true;
                break;
            case EEcho::Stopped:
                m_Sweeping = false;
                refresh = true;
                break;
            case EEcho::Reset:
                m_Sweeping = false;
                // After a reset, parts from the middle of the old sweep are skipped: one at offset
                // 200 is dropped, and the next one at offset 0 is counted and clears the flag.
                m_WaitForStart = true;
                // Inside a wizard step with "index" wired, this stops the counting of blocks until
                // the step's run is marked as started again.
                if (m_CurrentStep >= 0)
                    m_StepRunStarted = false;
                refresh = true;
                break;
            case EEcho::Other:
                break;
            }
            if (refresh)
                PostToolWinUpdate();
        }
        m_iCmd->ReleasePacket();
    }

    // A data block with its reset flag advances the measuring step: its points, its heating,
    // and the progress notice for the wizard.
    if (m_iReset && m_iVector && m_iReset->GetPacketReady() && m_iVector->GetPacketReady()) {
        // Vector and reset are taken as a pair: both must be ready, and both are released
        // together, so they stay in step.
        FlowCore::CBasePacket* vector = m_iVector->GetPacketRef();
        int offset = 0;
        int size = 0;
        int fullSize = 0;
        // A packet of neither class leaves offset and sizes at 0.
        if (auto* part = dynamic_cast<FlowCore::CDoubleVectorPart*>(vector)) {
            offset = static_cast<int>(part->Offset());
            size = static_cast<int>(part->Size());
            fullSize = static_cast<int>(part->FullSize());
        } else if (auto* plain = dynamic_cast<FlowCore::CDoubleVector*>(vector)) {
            // A plain vector is a whole sweep: a part at offset 0 as large as its full size.
            size = static_cast<int>(plain->Size());
            fullSize = size;
        }
        auto* reset = dynamic_cast<FlowCore::CDoublePacket*>(m_iReset->GetPacketRef());
        // A reset packet of the wrong class counts as 0, that is, as no reset.
        const double resetValue = reset ? reset->GetValue() : 0.0;
        // All values have been copied out by now; the packet pointers must not be used below this
        // point.
        m_iVector->ReleasePacket();
        m_iReset->ReleasePacket();
        // Ends the skipping that began when heating finished: the first block with a reset flag
        // belongs to the new run.
        if (resetValue != 0)
            m_IgnoreData = false;
        const bool indexLinked = m_iIndex && m_iIndex->IsLinked();
        // Read once, so that the notice names the step this block was tested against, even if the
        // wizard moves on in the meantime.
        const int countedStep = m_CurrentStep;
        // A block counts only inside a wizard step, outside the skipping after heating, and from
        // offset 0 on after a reset. With "index" wired, the step's run must also have been
        // started; without it there is no echo to wait for.
        if ((!m_WaitForStart || offset == 0) && !m_IgnoreData && countedStep >= 0 &&
            (m_StepRunStarted || !indexLinked)) {
            SPartProgress p;
            p.offset = offset;
            p.size = size;
            p.fullSize = fullSize;
            // States: 0 is no heating, 1 is heating, 2 is the measuring run after it. The state
            // before this block decides whether its points are added.
            p.heatingState = m_HeatingState;
            if (p.heatingState != 0)
                p.elapsed = static_cast<double>(TickCount() - m_HeatingStart);
            // Points of the run after heating leave the counter as it stood.
            if (p.heatingState != 2)
                m_PointsCounted += size;
            // The end of heating is noticed only when a block arrives. With a heating time of
            // 5000, a block at 4900 changes nothing and one at 5100 starts the measuring run. A
            // step entered while the device was already sweeping skips this.
            if (!m_SweepingAtStart && p.heatingState == 1 && p.elapsed >= m_Heating) {
                m_HeatingState = 2;
                // Blocks of the heating run may still be on their way; they are dropped until a
                // reset flag arrives.
                m_IgnoreData = true;
                // Read again and checked against the list, because the step may have changed since
                // the block was accepted.
                const int step = m_CurrentStep;
                if (step >= 0 && step < static_cast<int>(m_Steps.size()))
                    Run(m_Steps[step].RunMode);
            }
            // Taken afresh, because the branch above may just have moved the state from 1 to 2.
            p.heatingState = m_HeatingState;
            p.noReset = m_NoReset;
            p.sweepingAtStart = m_SweepingAtStart;
            p.pointsCounted = m_PointsCounted;
            p.heating = m_Heating;
            p.ignoreData = m_IgnoreData;
            const SProgressNotice notice = ComputeProgress(p);
            if (notice.post)
                PostDataNotify(notice.finished, notice.percent, countedStep);
            // Only a block that passed the test above ends the wait; a skipped part leaves it in
            // force.
            m_WaitForStart = false;
        }
    }

    // Offer the commands still waiting to be sent.
    std::lock_guard lock(m_sendMutex);
    // This is the retry for frames that met a full queue. The result can be dropped because
    // TrySend reports other refusals itself.
    OfferPending();
}

// Restarts the point counter and the clock for a step. With a heating time of 0 or less the state
// is 0, and Process then starts no second run by itself.
void TNodeRunWizard::StartHeating()
{
    m_PointsCounted = 0;
    m_HeatingStart = TickCount();
    m_HeatingState = m_Heating > 0 ? 1 : 0;
}

// Hands the notice to the dispatcher, because the wizard must not be touched from the processing
// step. The posted call checks both the token and the controller, since Finalize may have run in
// between.
void TNodeRunWizard::PostDataNotify(bool finished, int percent, int step)
{
    std::weak_ptr<int> alive = m_alive;
    const bool posted =
        Platform::UiDispatcher::current().post([this, alive, finished, percent, step] {
            if (alive.lock() && m_WizardController)
                m_WizardController->OnDataNotify(finished, percent, step);
        });
    if (!posted)
        NodeKit::ReportFailure(
            NODEKIT_SITE(kUnit, "TNodeRunWizard::Process"),
            "PostMessage(pWizard->Handle, WM_HAVE_DATA_NOTIFY, (WPARAM)(bFinished), "
            "(LPARAM)(dProgress*100))!=0\r\n(" +
                PLCore::GetLastErrorMessage() + ")");
}

// Posted for the same reason as the data notice. A post that fails is not reported here.
void TNodeRunWizard::PostToolWinUpdate()
{
    std::weak_ptr<int> alive = m_alive;
    Platform::UiDispatcher::current().post([this, alive] {
        if (alive.lock())
            UpdateWindow();
    });
}

void TNodeRunWizard::UpdateWindow()
{
    FlowGui::UpdateToolWin(this);
}

// ---------------------------------------------------------------- sending

int TNodeRunWizard::OfferPending()
{
    // The caller must hold m_sendMutex. Commands go out strictly in list order, and with the
    // output unwired they simply stay in the list.
    if (m_oCommand && m_oCommand->IsLinked()) {
        while (!m_PendingCommands.empty()) {
            FlowCore::CDevCommand* frame = m_PendingCommands.front();
            const int result = TrySend(frame, m_oCommand);
            // The frame stays at the front and keeps its place. The index is not offered either
            // until the commands ahead of it are gone.
            if (result == FlowCore::PLT_ERROR_QUEUE_FULL)
                return result;
            // Sent, or refused otherwise (reported by TrySend): it leaves the list either way,
            // so one broken frame cannot hold back the ones behind it.
            m_PendingCommands.pop_front();
            // After success the frame belongs to the output and must not be touched. After a
            // refusal it is still ours to free, and the frames behind it wait for the next call.
            if (result != 0) {
                delete frame;
                return result;
            }
        }
    }
    // m_oIndex needs no test here, because SendIndex creates this packet only after checking the
    // output.
    if (m_PendingIndex) {
        const int result = TrySend(m_PendingIndex, m_oIndex);
        // A waiting index is no error: it stays in m_PendingIndex, and the next call offers it
        // again.
        if (result == FlowCore::PLT_ERROR_QUEUE_FULL)
            return 0;
        if (result != 0)
            delete m_PendingIndex;
        m_PendingIndex = nullptr;
    }
    return 0;
}

// Counts the commands not yet taken by the output, including the empty one from Initialize; a
// waiting index is not included.
int TNodeRunWizard::PendingCommands() const
{
    std::lock_guard lock(m_sendMutex);
    return static_cast<int>(m_PendingCommands.size());
}

// Takes over the frame on every path: it is either deleted here or put in the list. Callers must
// not use it afterwards.
int TNodeRunWizard::SendCommand(FlowCore::CDevCommand* frame, const char* function)
{
    if (!m_oCommand) {
        NodeKit::ReportFailure(NODEKIT_SITE(kUnit, function), "outLP", Name());
        delete frame;
        return FlowCore::PLT_ERROR_NO_LINK;
    }
    // Refused at once rather than queued, since OfferPending sends nothing on an unwired output
    // and the list would only grow.
    if (!m_oCommand->IsLinked()) {
        NodeKit::ReportFailure(
            NODEKIT_SITE(kUnit, function),
            NodeKit::WithMessage("outLP->IsLinked()",
                                 NodeKit::Tr("Не подключен обязательный выход \"command\"")),
            Name());
        delete frame;
        return FlowCore::PLT_ERROR_NO_LINK;
    }
    std::lock_guard lock(m_sendMutex);
    // Added at the back and sent through the list, so a new frame cannot overtake older ones that
    // are still waiting.
    m_PendingCommands.push_back(frame);
    const int result = OfferPending();
    // A full queue counts as success, because the frame is kept and Process offers it again.
    // Another error may stem from an older frame that was ahead in the list.
    return result == FlowCore::PLT_ERROR_QUEUE_FULL ? 0 : result;
}

// The run word combines the mode with the current m_Mask, so a changed mask must be stored before
// this call.
int TNodeRunWizard::Run(ERunMode mode)
{
    return SendCommand(MakeRunFrame(RunWord(mode, m_Mask)), "TNodeRunWizard::Run");
}

// Only sends the reset; m_Sweeping stays up until the device's echo arrives in Process.
int TNodeRunWizard::CancelRun()
{
    return SendCommand(MakeResetFrame(), "TNodeRunWizard::CancelRun");
}

int TNodeRunWizard::RFOut(bool on)
{
    return SendCommand(MakeRFOutFrame(on), "TNodeRunWizard::RFOut");
}

// Returns 0 when the index is on its way or waiting, and 1 when there is no wired output. Start
// uses the 1 to send the run command straight away.
int TNodeRunWizard::SendIndex(int index)
{
    if (!m_oIndex) {
        NodeKit::ReportFailure(NODEKIT_SITE(kUnit, "TNodeRunWizard::SendIndex"), "outLP", Name());
        return 1;
    }
    if (!m_oIndex->IsLinked())
        return 1;
    // Set before the packet goes out, so that even an immediate echo finds it in OnIndex.
    m_IndexSent = true;
    std::lock_guard lock(m_sendMutex);
    if (m_PendingIndex) {
        // An index still waiting is replaced: only the newest one is awaited.
        delete m_PendingIndex;
        m_PendingIndex = nullptr;
    }
    m_PendingIndex = new FlowCore::CDoublePacket(index);
    OfferPending();
    return 0;
}

// ---------------------------------------------------------------- start and stop

bool TNodeRunWizard::IsSweeping() const
{
    // Without steps the device's state decides. With steps the wizard does: it counts as sweeping
    // from its first step until a final one, even between two runs.
    if (m_Steps.empty())
        return m_Sweeping;
    const int step = m_CurrentStep;
    return step != -1 && !IsFinalStep(step);
}

// The order of the tests sets the priority: not in use, power mode, opening the wizard, then a
// plain run. Within an open wizard m_CurrentStep is no longer -1, so the call gets past the
// opening.
int TNodeRunWizard::Start(short sweeps)
{
    if (!m_Using)
        return 0;
    if (m_PowerMode) {
        // A toggle: the command asks for the opposite of the last known state, and the echo then
        // updates m_Sweeping.
        RFOut(!m_Sweeping);
        return 0;
    }
    if (!m_Steps.empty() && m_CurrentStep == -1) {
        OpenWizard(); // returns when the wizard closes
        return 0;
    }
    // -1 is what the start control passes: a sweep already running is left alone. Any other value
    // sends a start even during a sweep.
    if (m_Sweeping && sweeps == -1)
        return 0;
    // With index 3, the packet 3 goes out first and OnIndex sends the run command on its echo.
    // With index -1, or with the output unwired, the run starts right here.
    if (m_Index >= 0 && SendIndex(m_Index) == 0)
        return 0; // the run follows the index echo (OnIndex)
    Run(StartWord(m_RunMode, sweeps));
    return 0;
}

// Returns 1 if nothing was running. Otherwise it sends a reset and, with "index" wired, stops
// counting blocks for the current step.
int TNodeRunWizard::Stop()
{
    if (!m_Sweeping)
        return 1;
    CancelRun();
    m_StepRunStarted = false;
    return 0;
}

void TNodeRunWizard::ShowWarning(const std::string& text)
{
    Platform::MessageRequest box;
    box.caption = NodeKit::Tr("Внимание");
    box.text = text;
    box.icon = Platform::MsgIcon::Warning;
    Platform::Dialogs::showMessage(box);
}

// Decides from the form of the window and the sender whether the user asked for a start or for the
// correction. An error text blocks a start but not a change of the correction.
void TNodeRunWizard::Validate(QObject* sender)
{
    const std::string error = GetErrorMessage();
    if (!m_Steps.empty()) {
        // The toolbar form, or no window at all, has only the start control, so any sender means
        // start.
        bool start = !m_ToolWindow || m_ToolWindow->ToolBar() != nullptr;
        if (!start && m_ToolWindow) {
            // In the tool-window form, control 1 and menu item 1 belong to the button, as does a
            // value of 1 at index 1. Anything else is taken as the check box.
            start = sender == m_ToolWindow->ActionStart() ||
                    sender == m_ToolWindow->GetControl(1u) ||
                    sender == m_ToolWindow->GetMenuItem(1) || m_ToolWindow->GetValue(1) == 1.0;
        }
        if (start) {
            if (!error.empty()) {
                ShowWarning(error);
                return;
            }
            OnStart(sender);
            return;
        }
        SetCorrection(!m_Correction);
        return;
    }
    // An error keeps a run from starting, yet a running sweep can still be stopped.
    if (!m_Sweeping && !error.empty()) {
        ShowWarning(error);
        return;
    }
    OnStart(sender);
}

void TNodeRunWizard::OnStart(QObject*)
{
    if (!m_Steps.empty()) {
        // The wizard's loop runs from a posted call, so that no frame of the tool window that
        // asked for it lies below the loop (the scheme may stop while the wizard is open).
        std::weak_ptr<int> alive = m_alive;
        Platform::UiDispatcher::current().post([this, alive] {
            if (alive.lock())
                Start(-1);
        });
        return;
    }
    // Power mode always goes through Start, which does the toggling itself; otherwise a second
    // click during a sweep stops it.
    if (m_PowerMode || !m_Sweeping)
        Start(-1);
    else
        Stop();
}

// ---------------------------------------------------------------- correction

bool TNodeRunWizard::GetCorrectionDisallowing() const
{
    // A correction that is on (the wizard's end switches it on) may always be switched off.
    return m_DisableCheckBox || (!m_CorrectionAllowed && !m_Correction);
}

// With the check box disabled the state stays as it is, but it is still sent and the window still
// refreshed, so the control falls back to the real state after a click.
void TNodeRunWizard::SetCorrection(bool on)
{
    if (!m_DisableCheckBox)
        m_Correction = on;
    OnCorrection(nullptr);
    UpdateWindow();
}

void TNodeRunWizard::OnCorrection(QObject*)
{
    if (!m_oCorrection || !m_oCorrection->IsLinked())
        return;
    FlowCore::CBasePacket* packet = new FlowCore::CDoublePacket(m_Correction ? 1.0 : 0.0);
    // Once accepted, the packet belongs to the output; only a refused one is deleted here.
    if (m_oCorrection->AddPacket(packet) != 0) {
        NodeKit::ReportFailure(NODEKIT_SITE(kUnit, "TNodeRunWizard::OnCorrection"), "false",
                               Name());
        delete packet;
    }
}

// ---------------------------------------------------------------- controller answers

std::string TNodeRunWizard::Locked(const std::string& text) const
{
    // The text comes in by reference, so the copy is made while the lock is held. A parameter by
    // value would be copied before the lock.
    std::lock_guard lock(m_textMutex);
    return text;
}

std::string TNodeRunWizard::GetGroupText()
{
    return Locked(m_GroupText);
}

// The control index is ignored: the correction is the one value this node gives out.
double TNodeRunWizard::GetControlValue(int)
{
    return m_Correction ? 1.0 : 0.0;
}

std::string TNodeRunWizard::GetStatusString()
{
    return Locked(m_StatusString);
}

std::string TNodeRunWizard::GetCaption() const
{
    return Locked(m_Caption);
}

std::string TNodeRunWizard::GetCorrectionCaption() const
{
    return Locked(m_CorrectionCaption);
}

std::string TNodeRunWizard::GetChannelName() const
{
    return Locked(m_ChannelName);
}

std::string TNodeRunWizard::GetErrorMessage() const
{
    return Locked(m_ErrorMessage);
}

// ---------------------------------------------------------------- input handlers

bool TNodeRunWizard::CheckPacket(const char* function, FlowCore::ISubscriber* subscriber,
                                 FlowCore::CBasePacket* packet)
{
    // A missing packet makes the caller give up, while a missing subscriber is only reported.
    if (!packet)
        NodeKit::ReportFailure(NODEKIT_SITE(kUnit, function), "Packet", Name());
    if (!subscriber)
        NodeKit::ReportFailure(NODEKIT_SITE(kUnit, function), "Subscriber", Name());
    return packet != nullptr;
}

void TNodeRunWizard::ActivateEvent(FlowCore::ISubscriber*, FlowCore::CBasePacket* packet, bool&)
{
    auto* pkt = Required<FlowCore::CDoublePacket>(
        packet, "TNodeRunWizard::ActivateEvent",
        "(pkt = dynamic_cast<CDoublePacket*>(Packet))!=NULL", Name());
    if (!pkt)
        return;
    // The value is cut to a whole number, so 0.5 deactivates the node. Without a registration the
    // packet has no effect.
    if (FlowGui::IsRegistered(this))
        FlowGui::ActivateController(this, static_cast<int>(pkt->GetValue()) != 0);
}

void TNodeRunWizard::UsingEvent(FlowCore::ISubscriber*, FlowCore::CBasePacket* packet, bool&)
{
    auto* pkt = Required<FlowCore::CDoublePacket>(
        packet, "TNodeRunWizard::UsingEvent",
        "(pkt = dynamic_cast<CDoublePacket*>(Packet)) != NULL", Name());
    if (!pkt)
        return;
    // Cut to a whole number as well: 1 puts the node in use, 0.4 takes it out.
    m_Using = static_cast<int>(pkt->GetValue()) != 0;
}

void TNodeRunWizard::OnMask(FlowCore::ISubscriber*, FlowCore::CBasePacket* packet, bool&)
{
    // A wizard ignores this input and keeps the mask of 3 set in Initialize.
    if (!m_Steps.empty())
        return;
    auto* pkt = dynamic_cast<FlowCore::CDoublePacket*>(packet);
    if (!pkt)
        return;
    // Only the low four bits are kept: 18 becomes 2.
    const int mask = static_cast<int>(pkt->GetValue()) & 0xF;
    if (mask == m_Mask)
        return;
    m_Mask = mask;
    // The device learns the mask only from a run command, so a running sweep gets one again with
    // the new mask.
    if (m_Sweeping)
        Run(m_RunMode);
}

void TNodeRunWizard::OnIndex(FlowCore::ISubscriber* subscriber, FlowCore::CBasePacket* packet,
                             bool&)
{
    if (!CheckPacket("TNodeRunWizard::OnIndex", subscriber, packet))
        return;
    auto* pkt = Required<FlowCore::CDoublePacket>(packet, "TNodeRunWizard::OnIndex", "pkt", Name());
    if (!pkt)
        return;
    // With steps the echo belongs to the wizard's current step and not to m_Index.
    if (!m_Steps.empty()) {
        WizardIndexEcho(pkt->GetValue());
        return;
    }
    // Only the first echo after SendIndex starts a run; values that arrive unasked are ignored.
    if (!m_IndexSent.exchange(false))
        return;
    // A different index is reported, but the run still follows.
    if (m_Index != pkt->GetValue())
        NodeKit::ReportFailure(NODEKIT_SITE(kUnit, "TNodeRunWizard::OnIndex"),
                               "Index==pkt->GetValue()", Name());
    Run(m_RunMode);
}

void TNodeRunWizard::OnCaption(FlowCore::ISubscriber*, FlowCore::CBasePacket* packet, bool&)
{
    auto* pkt = dynamic_cast<FlowCore::CStringPacket*>(packet);
    if (!pkt)
        return;
    {
        std::lock_guard lock(m_textMutex);
        m_Caption = pkt->GetString();
        // Worked out from the plain caption, before the dots are added. An empty result keeps the
        // previous correction caption.
        const std::string correction = CorrectionCaptionFor(m_Caption);
        if (!correction.empty())
            m_CorrectionCaption = correction;
        if (!m_Steps.empty())
            m_Caption += "...";
    }
    // Called after the lock's block has ended, because getters such as GetCaption take m_textMutex
    // themselves.
    UpdateWindow();
}

void TNodeRunWizard::OnChannelName(FlowCore::ISubscriber*, FlowCore::CBasePacket* packet, bool&)
{
    auto* pkt =
        Required<FlowCore::CStringPacket>(packet, "TNodeRunWizard::OnChannelName", "pkt", Name());
    if (!pkt)
        return;
    {
        std::lock_guard lock(m_textMutex);
        // With steps the name gets the translated prefix: "A" is shown as "Калибровка A".
        m_ChannelName = m_Steps.empty() ? std::string(pkt->GetString())
                                        : NodeKit::Tr("Калибровка ") + pkt->GetString();
    }
    UpdateWindow();
}

void TNodeRunWizard::OnCorrectionEnabled(FlowCore::ISubscriber*, FlowCore::CBasePacket* packet,
                                         bool&)
{
    auto* pkt = dynamic_cast<FlowCore::CDoublePacket*>(packet);
    if (!pkt)
        return;
    const bool on = pkt->GetValue() != 0;
    // Only a change matters; repeating the same value does not refresh the window.
    if (on && !m_CorrectionAllowed) {
        m_CorrectionAllowed = true;
        UpdateWindow();
    } else if (!on && m_CorrectionAllowed) {
        m_CorrectionAllowed = false;
        // SetCorrection also sends the state and refreshes the window, so the refresh is needed
        // separately only when the correction was already off.
        if (m_Correction)
            SetCorrection(false);
        else
            UpdateWindow();
    }
}

void TNodeRunWizard::OnErrorMessage(FlowCore::ISubscriber*, FlowCore::CBasePacket* packet, bool&)
{
    auto* pkt = Required<FlowCore::CStringPacket>(
        packet, "TNodeRunWizard::OnErrorMessage",
        "(pStr = dynamic_cast<CStringPacket*>(pPacket))!=NULL", Name());
    if (!pkt)
        return;
    // Copied before the lock is taken, and Stop runs after it is released, so the lock covers just
    // the assignment.
    const std::string text = pkt->GetString();
    {
        std::lock_guard lock(m_textMutex);
        m_ErrorMessage = text;
    }
    // A new error ends a running measurement. An empty text clears the error and lets Validate
    // start runs again.
    if (IsSweeping() && !text.empty())
        Stop();
}

int TNodeRunWizard::MessengerCallback(void* user, const char* name, const char* data)
{
    // `user` is the node that Initialize passed to Subscribe.
    auto* node = static_cast<TNodeRunWizard*>(user);
    bool off = false;
    // The flag changes only for a message that RFButtonMessage recognises; others are ignored, and
    // the answer is 0 either way.
    if (node && RFButtonMessage(name, data, off))
        node->m_RFButtonOff = off;
    return 0;
}

} // namespace RunWizard
