/*
 * Keeps the settings of one bar in m_controls, turns them into device commands and feeds the
 * answers back to the window and to linked nodes. Edits, linked inputs and a loaded profile change
 * m_controls; SendCommand then builds a command into m_pending, and Process hands it to the
 * "command" output and counts it in m_inFlight. InputCommandEvent takes the answers, updates
 * m_controls, drives the outputs through SendOutputs and refreshes the window. No setting is sent
 * until a first command packet has set m_answeredOnce. The lock of m_pending covers the waiting
 * command, the in-flight count and the dependent queries.
 */
#include "NodeFreq.h"

#include <QApplication>
#include <QPushButton>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <locale>
#include <sstream>

#include "FlowCore/CommonLib.h"
#include "FlowCore/Environment.h"
#include "FlowCoreGui/GUIPlugin.h"
#include "NodeKit/NodeKit.h"
#include "OrbelanCommon/Utilities.h"
#include "OrbelanComponents/OrbSpinEdit.h"
#include "Platform/Dialogs.h"
#include "Platform/UiDispatcher.h"

namespace NodeFreq {

using namespace FlowCore;

namespace {

constexpr const char* kUnit = "NodeFreq";
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
// Serves as the status while the device runs. InputCommandEvent recognises its own status by
// comparing with the translated text.
constexpr const char* kMeasuring = "производится измерение";
constexpr const char* kRfOutUnsupported = "Параметр P_RF_OUT не поддерживается, используйте P_RF_OUT2";
// The automation check gives up after this long without an answer, with this code.
constexpr auto kValidateTimeOut = std::chrono::milliseconds(10000);
constexpr int kTimeOutCode = 1460;
// A busy output is offered again for this long before the value is dropped and reported.
constexpr auto kSendBound = std::chrono::seconds(10);

// Numbers and flags as the profile stores them.
std::string NumberText(double value)
{
    // The classic locale keeps the decimal point a point whatever the user's language, and 17
    // digits bring a double back unchanged.
    std::ostringstream out;
    out.imbue(std::locale::classic());
    out.precision(17);
    out << value;
    return out.str();
}

const char* BoolText(bool value)
{
    return value ? "true" : "false";
}

// A null packet or one of another type gives ok = false and 0; callers must look at ok, since 0 is
// also a valid value.
double DoubleOf(CBasePacket* packet, bool& ok)
{
    auto* number = dynamic_cast<CDoublePacket*>(packet);
    ok = number != nullptr;
    return number ? number->GetValue() : 0;
}

} // namespace

// The limits stay NaN, meaning unknown, until RangeAnswer has read them from the device.
TNodeFreq::TNodeFreq() : m_lower(kNaN), m_upper(kNaN) {}

TNodeFreq::~TNodeFreq()
{
    ReleaseAutomation();
    ReleaseWindow();
    std::lock_guard lock(m_pending);
    m_pending.Set(nullptr);
}

void TNodeFreq::Report(const char* function, const std::string& condition)
{
    NodeKit::ReportFailure(NODEKIT_SITE(kUnit, function), condition, Name());
}

// ---------------------------------------------------------------- life

int TNodeFreq::Register(PLCore::CXmlNode)
{
    using NodeKit::ClassesOf;
    // Initialize and the sending methods look the points up by these names, so a name changed here
    // has to be changed there too.
    RegisterInLinkPoint("command", ClassesOf<CDevCommand>());
    RegisterOutLinkPoint("command", ClassesOf<CDevCommand>());
    RegisterOutLinkPoint("frequency", ClassesOf<CDoublePacket>());
    RegisterOutLinkPoint("maxfrequency", ClassesOf<CDoublePacket>());
    RegisterOutLinkPoint("points", ClassesOf<CDoublePacket>());
    RegisterOutLinkPoint("fullspan", ClassesOf<CDoubleVector>());
    RegisterInLinkPoint("list", ClassesOf<CDoubleVector>());
    RegisterOutLinkPoint("editlist", ClassesOf<CStringPacket>());
    RegisterInLinkPoint("active", ClassesOf<CDoublePacket>());
    RegisterInLinkPoint("minmax", ClassesOf<CDoubleVector>());
    RegisterInLinkPoint("rangemode", ClassesOf<CDoublePacket>());
    RegisterOutLinkPoint("attenuation", ClassesOf<CDoublePacket>());
    RegisterOutLinkPoint("sweeponlist", ClassesOf<CDoublePacket>());
    RegisterInLinkPoint("pwrcorr", ClassesOf<CDoubleMatrix>());
    RegisterOutLinkPoint("editpwrcorr", ClassesOf<CStringPacket>());
    return 0;
}

// May run again on a live node: it first gives up the automation and window of the previous run
// and resets the state, then reads the settings, binds the inputs and creates or joins the window.
int TNodeFreq::Initialize(PLCore::CXmlNode parameters)
{
    const char* const kFunction = "TNodeFreq::Initialize";
    ReleaseAutomation();
    ReleaseWindow();
    // The two flags differ: m_answeredOnce holds commands back until a packet has come, while
    // m_answered is what Validate() waits for. It starts true because no edit is waiting for an
    // answer.
    m_answeredOnce = false;
    m_answered = true;
    m_automationCheck = false;
    m_active = false;
    m_lower = m_upper = kNaN;
    m_list.reset();
    m_powerCorrection.reset();
    m_frequencyCommand.reset();
    m_controls.clear();
    m_groupText.clear();
    m_device = dtK4T;
    {
        std::lock_guard lock(m_pending);
        m_pending.Set(nullptr);
        m_inFlight = 0;
        m_depended.clear();
        m_queryIndex = 0;
    }
    m_command = GetOutLinkPoint("command");

    const NodeKit::CSettings settings(parameters);
    bool control = settings.Bool("control", true);
    m_rangeMode = settings.Int("range_mode", 0);
    if (m_rangeMode < rmSweep || m_rangeMode > rmZeroSpan)
        m_rangeMode = rmSweep;
    const bool showList = settings.Bool("showlist", false);
    // Any text other than K6T and SQ4T, including a missing one, leaves the device at dtK4T.
    const std::string mode = settings.Text("mode", "K4T");
    if (mode == "K6T")
        m_device = dtK6T;
    else if (mode == "SQ4T")
        m_device = dtSQ4T;
    m_lockOnRun = settings.Bool("lockonrun", false);
    const std::string parameter = settings.Text("parameter", "FREQUENCY");
    const std::string depended = settings.Text("depended", "");

    m_parameter = GetParameterID(parameter.c_str());
    // An unknown or unsuitable parameter is reported, but the setup goes on; what is not a power
    // parameter is then treated as a frequency.
    if (m_parameter == -1) {
        Report(kFunction, NodeKit::WithMessage("(PID = GetParameterID(sParameter.c_str()))!=-1",
                                               NodeKit::Tr("Неизвестный параметр")));
    } else if (m_parameter != P_RF_OUT2 && m_parameter != P_FREQUENCY &&
               m_parameter != P_RRS_FREQUENCY && m_parameter != P_RF_OUT) {
        Report(kFunction, "PID==P_RF_OUT2 || PID==P_FREQUENCY || PID==P_RRS_FREQUENCY");
    }
    m_quantity = m_parameter == P_RF_OUT2 || m_parameter == P_RF_OUT ? qtPower : qtFreq;
    if (m_parameter == P_RF_OUT)
        NodeKit::ReportFailure(NODEKIT_SITE(kUnit, kFunction), NodeKit::Tr(kRfOutUnsupported));

    {
        std::istringstream names(depended);
        std::string name;
        std::lock_guard lock(m_pending);
        // Names are separated by white space. An unknown one is reported and left out, the others
        // are kept.
        while (names >> name) {
            const int id = GetParameterID(name.c_str());
            if (id == -1)
                Report(kFunction, NodeKit::WithMessage(
                                      "false", NodeKit::Tr("Неизвестный зависимый параметр")));
            else
                m_depended.push_back(static_cast<std::uint16_t>(id));
        }
        // An index at the end of the list means that no query is due. Process sets it back to 0
        // after a command has gone out.
        m_queryIndex = m_depended.size();
    }

    auto bind = [this](const char* name, void (TNodeFreq::*handler)(ISubscriber*, CBasePacket*,
                                                                    bool&)) {
        if (IInLinkPoint* input = GetInLinkPoint(name))
            input->SetEvent(BindInPacketEvent(this, handler), true);
    };
    bind("rangemode", &TNodeFreq::InputRangeModeEvent);
    bind("minmax", &TNodeFreq::InputMinMaxEvent);
    bind("command", &TNodeFreq::InputCommandEvent);
    bind("list", &TNodeFreq::InputListEvent);
    bind("pwrcorr", &TNodeFreq::InputPwrCorrEvent);
    bind("active", &TNodeFreq::InputActiveEvent);
    IInLinkPoint* list = GetInLinkPoint("list");
    m_listLinked = list && list->IsLinked();
    IOutLinkPoint* editList = GetOutLinkPoint("editlist");
    m_editListLinked = editList && editList->IsLinked();
    IInLinkPoint* active = GetInLinkPoint("active");
    const bool activeLinked = active && active->IsLinked();
    // Without a link on "active" nothing could ever switch the node on, so it is active from the
    // start.
    m_active = !activeLinked;

    // A window needs the main window of a GUI program; command-line hosts have none.
    IEnvironmentInterface* environment = GetEnvironment();
    QWidget* parent = environment ? FlowGui::AsQt(environment->GetParent()) : nullptr;
    if (!QApplication::instance() || !parent)
        control = false;
    if (control) {
        m_hidePoints = settings.Bool("hidepointscount", false);
        const int row = settings.Int("row", 0);
        const std::string dock = SubstituteTags(settings.Text("dock", "DockRight").c_str());
        m_groupText = settings.Text("group", "");
        // The default group is the node's name. With a linked "active" input the part up to the
        // first dot is dropped, so "A.Freq" and "B.Freq" both give "Freq".
        if (m_groupText.empty()) {
            m_groupText = Name();
            const std::size_t dot = m_groupText.find('.');
            if (activeLinked && dot != std::string::npos)
                m_groupText = m_groupText.substr(dot + 1);
        }
        std::string windowName = Name();
        ReplaceString(windowName, ".", "___");
        // If a window is already registered, the node joins it: it registers without a window of
        // its own and then fetches the shared one. If that is of another type, the cast gives null
        // and the node runs without a window.
        if (FlowGui::IsRegistered(this)) {
            FlowGui::RegisterController(this, nullptr);
            m_window = dynamic_cast<TFreqPropertyToolWindow*>(FlowGui::GetPropToolWin(this));
        } else {
            const std::string caption = NodeKit::Tr(
                m_quantity == qtFreq ? "Диапазон частот:" : "Диапазон мощностей:");
            m_window = new TFreqPropertyToolWindow(
                parent, windowName.c_str(), dock.c_str(), caption.c_str(), row, m_hidePoints,
                m_editListLinked, showList, m_quantity, m_device, true);
            FlowGui::RegisterController(this, m_window);
        }
    }
    const int count = m_window ? static_cast<int>(m_window->GetControlCount()) : 0;
    // Steps and percent flags are then taken from the window, so that the node does not change
    // them at its first refresh.
    m_controls = DefaultControls(m_quantity, count);
    if (m_window)
        for (int i = 0; i < count; ++i) {
            m_controls[i].step = m_window->GetIncrement(static_cast<unsigned>(i));
            m_controls[i].percent = m_window->GetPercent(static_cast<unsigned>(i));
        }
    if (m_window && !activeLinked)
        FlowGui::ActivateController(this, true);

    // Stays until the first command packet arrives; the window keeps its controls disabled while
    // there is a status text.
    m_status = NodeKit::Tr("не осуществлено подключение к прибору");
    Refresh();
    return 0;
}

int TNodeFreq::Finalize()
{
    m_list.reset();
    m_powerCorrection.reset();
    m_frequencyCommand.reset();
    ReleaseWindow();
    ReleaseAutomation();
    std::lock_guard lock(m_pending);
    m_depended.clear();
    m_queryIndex = 0;
    return 0;
}

void TNodeFreq::ReleaseWindow()
{
    if (!m_window)
        return;
    // Cleared before the window goes, so that a Refresh during the removal finds none.
    // UnRegisterController returns the window to delete; if it returns null, delete does nothing.
    m_window = nullptr;
    delete FlowGui::UnRegisterController(this);
}

void TNodeFreq::Refresh()
{
    if (m_window)
        FlowGui::UpdateToolWin(this);
}

// ---------------------------------------------------------------- controller

bool TNodeFreq::GetControlAutoIncrement(int index)
{
    return index >= 0 && index < GetControlCount() && m_controls[index].autoStep;
}

double TNodeFreq::GetControlIncrement(int index)
{
    // OnUpdate of the window takes the -1 as "no step" and leaves its own in place.
    return index >= 0 && index < GetControlCount() ? m_controls[index].step : -1;
}

bool TNodeFreq::GetControlPercent(int index)
{
    return index >= 0 && index < GetControlCount() && m_controls[index].percent;
}

double TNodeFreq::GetControlValue(int index)
{
    return Value(index);
}

void TNodeFreq::SetControlAutoIncrement(int index, bool on)
{
    if (index >= 0 && index < GetControlCount())
        m_controls[index].autoStep = on;
}

void TNodeFreq::SetControlIncrement(int index, double increment)
{
    if (index >= 0 && index < GetControlCount())
        m_controls[index].step = increment;
}

void TNodeFreq::SetControlPercent(int index, bool on)
{
    if (index >= 0 && index < GetControlCount())
        m_controls[index].percent = on;
}

void TNodeFreq::GetMinMaxFreq(double& lower, double& upper)
{
    lower = m_lower;
    upper = m_upper;
}

// Common way to write a value. In a sweep start and stop are the master values, so a write to
// either recomputes centre and span; between the two writes of a new range these are briefly a mix
// of old and new. An index out of range is ignored.
void TNodeFreq::Store(int index, double value)
{
    if (index < 0 || index >= GetControlCount())
        return;
    m_controls[index].value = value;
    if ((index == ctStart || index == ctStop) && m_rangeMode == rmSweep)
        CenterAndSpanFromRange(m_controls);
}

void TNodeFreq::SetValue(int index, double value)
{
    Store(index, value);
}

// Takes a value from the controller interface without sending it; the command goes out with a
// later Validate.
void TNodeFreq::SetControlValue(int index, double value)
{
    // Marks the edit as unanswered, so that Validate() waits for the device.
    m_answered = false;
    // A new span also has to move the ends of the range and respect the limits, which Store does
    // not do.
    if (index == ctSpan)
        ApplySpan(m_controls, value, m_lower, m_upper);
    else
        Store(index, value);
    Refresh();
}

// Changes the stored switch only; neither a command nor a refresh follows from here.
void TNodeFreq::SweepOnList(bool on)
{
    const double value = on ? 1 : 0;
    if (Value(ctSweepOnList) != value)
        Store(ctSweepOnList, value);
}

int TNodeFreq::CommandsInFlight()
{
    std::lock_guard lock(m_pending);
    return m_inFlight;
}

// ---------------------------------------------------------------- inputs

void TNodeFreq::InputActiveEvent(ISubscriber*, CBasePacket* packet, bool&)
{
    bool ok = false;
    const double value = DoubleOf(packet, ok);
    if (!ok) {
        Report("TNodeFreq::InputActiveEvent", "(pkt = dynamic_cast<CDoublePacket*>(Packet))!=NULL");
        return;
    }
    // The value is cut to an integer first, so 0.5 counts as off.
    m_active = static_cast<long long>(value) != 0;
    if (m_window)
        FlowGui::ActivateController(this, m_active);
}

void TNodeFreq::InputRangeModeEvent(ISubscriber*, CBasePacket* packet, bool&)
{
    bool ok = false;
    const double value = DoubleOf(packet, ok);
    if (!ok) {
        Report("TNodeFreq::InputRangeModeEvent",
               "(pDP = dynamic_cast<CDoublePacket*>(pPacket))!=NULL");
        return;
    }
    // Converting NaN or infinity to int is undefined, so such a value is passed on as -1.
    const int mode = RangeModeForSweepType(
        m_quantity, std::isfinite(value) ? static_cast<int>(value) : -1, m_rangeMode);
    if (mode == m_rangeMode)
        return;
    m_rangeMode = mode;
    // The window has to show the new mode before Validate reads the values back from it. In the
    // other order the edits would still hold what the old mode had put there.
    Refresh();
    // With a null sender this takes the path of an ordinary edit: read the window, then send.
    Validate(static_cast<QObject*>(nullptr));
}

void TNodeFreq::InputMinMaxEvent(ISubscriber*, CBasePacket* packet, bool&)
{
    auto* vector = dynamic_cast<CDoubleVector*>(packet);
    if (!vector) {
        Report("TNodeFreq::InputMinMaxEvent",
               "(pDP = dynamic_cast<CDoubleVector*>(pPacket))!=NULL");
        return;
    }
    // A vector with fewer than two values is ignored without a report.
    if (vector->Size() < 2)
        return;
    const double* v = vector->Data();
    for (int i = 0; i < 2; ++i) {
        double value = v[i];
        // Frequencies arrive in MHz and are kept in Hz, with negative ones raised to 0: {100, 300}
        // becomes 1e8 and 3e8. Levels are taken as they are.
        if (m_quantity == qtFreq)
            value = std::max(value * 1e6, 0.0);
        Store(i == 0 ? ctStart : ctStop, value);
    }
    // A third value is the number of points; longer vectors are used for their first two values
    // only.
    if (vector->Size() == 3)
        Store(ctPoints, v[2]);
    Refresh();
    SendCommandNow();
}

// Takes a copy of the packet out of the subscriber and passes it to the caller as T. The packet
// counts as taken even if its type is wrong; the copy is then freed here, a report is made and
// null is returned.
template <typename T>
std::unique_ptr<T> TNodeFreq::TakeAs(ISubscriber* subscriber, bool& taken, const char* function,
                                     const char* check)
{
    std::unique_ptr<CBasePacket> copy(subscriber ? subscriber->GetPacketCopyAndRelease()
                                                 : nullptr);
    taken = true;
    if (!dynamic_cast<T*>(copy.get())) {
        Report(function, check);
        return nullptr;
    }
    return std::unique_ptr<T>(static_cast<T*>(copy.release()));
}

void TNodeFreq::InputListEvent(ISubscriber* subscriber, CBasePacket*, bool& taken)
{
    auto list = TakeAs<CDoubleVector>(
        subscriber, taken, "TNodeFreq::InputListEvent",
        "(pkt = dynamic_cast<CDoubleVector*>(Subscriber->GetPacketCopyAndRelease()))!=NULL");
    if (!list)
        return;
    m_list = std::move(list);
    // The list is kept in any case, but sent at once only while the sweep runs on it.
    if (static_cast<long long>(Value(ctSweepOnList)) != 0)
        SendCommandNow();
}

void TNodeFreq::InputPwrCorrEvent(ISubscriber* subscriber, CBasePacket*, bool& taken)
{
    // Returns before the packet is taken: no other bar has a use for the table.
    if (m_quantity != qtPower || m_device != dtK4T)
        return;
    auto table = TakeAs<CDoubleMatrix>(
        subscriber, taken, "TNodeFreq::InputPwrCorrEvent",
        "(pkt = dynamic_cast<CDoubleMatrix*>(Subscriber->GetPacketCopyAndRelease()))!=NULL");
    if (!table)
        return;
    // The correction needs a table of exactly two columns. Another one is refused with a message,
    // and the table held so far stays in use.
    if (table->Cols() != 2) {
        Platform::MessageRequest box;
        box.text = NodeKit::Tr("Несовместимый формат файла характеристики коэффициента передачи");
        box.caption = NodeKit::Tr("Ошибка при открытии файла");
        box.icon = Platform::MsgIcon::Error;
        Platform::Dialogs::showMessage(box);
        return;
    }
    m_powerCorrection = std::move(table);
    if (static_cast<long long>(Value(ctPwrCorr)) != 0)
        SendCommandNow();
}

// ---------------------------------------------------------------- answers

void TNodeFreq::InputCommandEvent(ISubscriber* subscriber, CBasePacket* packet, bool&)
{
    const char* const kFunction = "TNodeFreq::InputCommandEvent";
    auto* command = dynamic_cast<CDevCommand*>(packet);
    // Any command packet shows that the device is connected, whatever it carries. The flag has to
    // be set before SendCommandNow, because SendCommand sends nothing without it.
    if (command && !m_answeredOnce) {
        m_answeredOnce = true;
        m_status.clear();
        SendCommandNow();
        Refresh();
    }
    // The status is only set over an empty one and only cleared if it is the measuring text, so
    // another message is not lost.
    if (command && m_lockOnRun) {
        const std::string measuring = NodeKit::Tr(kMeasuring);
        bool changed = false;
        if (command->Command() == OB_RESET && m_status == measuring) {
            m_status.clear();
            changed = true;
        } else if (command->Command() == OB_RUN && m_status.empty()) {
            m_status = measuring;
            changed = true;
        }
        if (changed)
            Refresh();
    }
    if (!packet) {
        Report(kFunction, "Packet");
        return;
    }
    if (!subscriber) {
        Report(kFunction, "Subscriber");
        return;
    }
    if (!command) {
        Report(kFunction, "pkt");
        return;
    }
    if (command->Command() != OB_SET && command->Command() != OB_GET)
        return;
    // A frame whose length does not match its head, or without a parameter id, is no answer.
    if (command->CheckStructure() != 0 || command->BodyBytes() < 2)
        return;
    const CDevParameter answer(command);
    double lo = 0;
    double hi = 0;
    double points = 0;
    bool outputs = false;
    // Each bar takes answers to its own parameter and to the lists that belong to its quantity;
    // all others are left alone.
    if (m_quantity == qtFreq) {
        const int id = answer.ParameterID();
        if (id != m_parameter && id != P_FREQUENCY_LIST2 && id != P_RRS_FREQUENCY_LIST2)
            return;
        // This answer carries the device's limits, not a setting. It returns before m_answered is
        // set, so it does not end the wait in Validate().
        if (id == m_parameter && ReservedWord(answer) == 100) {
            RangeAnswer(answer);
            return;
        }
        outputs = FrequencyAnswer(answer, lo, hi, points);
    } else {
        const int id = answer.ParameterID();
        // A power bar keeps the last frequency setting it sees, because the power correction
        // depends on frequency; with the correction on, a new one means new levels to send.
        if (id == P_FREQUENCY || id == P_FREQUENCY_LIST2) {
            m_frequencyCommand = std::make_unique<CDevParameter>(command);
            if (PowerCorrectionOn())
                SendCommandNow();
            return;
        }
        if (id != m_parameter && id != P_RF_OUT_LIST && id != P_RF_OUT_LIST2)
            return;
        outputs = PowerAnswer(answer, lo, hi, points);
    }
    // Set even if the answer drives no outputs: the device has replied, and that is what
    // Validate() waits for.
    m_answered = true;
    if (outputs)
        SendOutputs(lo, hi, points);
    Refresh();
}

void TNodeFreq::RangeAnswer(const CDevParameter& answer)
{
    {
        std::lock_guard lock(m_pending);
        // Kept from going below 0, since an answer may belong to no command counted here, for
        // example after Initialize has reset the count.
        m_inFlight = std::max(0, m_inFlight - 1);
    }
    RangeOfAnswer(answer, m_lower, m_upper);
    const double larger = std::max(std::fabs(m_lower), std::fabs(m_upper));
    // The exponent is the integer part of the logarithm: 300 kHz gives 5, 8 GHz gives 9. Below 6,
    // that is for a device that stays under 1 MHz, the four frequency edits are switched over.
    int exponent = larger > 0 ? static_cast<int>(std::log10(larger)) : 1;
    if (exponent <= 0)
        exponent = 1;
    if (exponent < 6 && m_window)
        for (unsigned i = ctStart; i <= ctSpan; ++i)
            if (auto* edit = dynamic_cast<OrbComp::TOrbSpinEdit*>(m_window->GetControl(i)))
                edit->SetFSM(3);
    IOutLinkPoint* fullSpan = GetOutLinkPoint("fullspan");
    if (fullSpan && fullSpan->IsLinked()) {
        // Linked nodes get the limits in MHz. SendPumping owns the vector from the call on and
        // deletes it if it cannot be sent.
        auto* limits = new CDoubleVector(2);
        limits->Data()[0] = m_lower * 1e-6;
        limits->Data()[1] = m_upper * 1e-6;
        if (SendPumping(limits, fullSpan) != 0)
            Report("TNodeFreq::InputCommandEvent", "Result == 0");
    }
}

// Reads a frequency answer into m_controls and into lo, hi and points; returns false when there is
// nothing to put on the outputs.
bool TNodeFreq::FrequencyAnswer(const CDevParameter& answer, double& lo, double& hi,
                                double& points)
{
    const unsigned count = answer.ValuesCount();
    const int id = answer.ParameterID();
    std::lock_guard lock(m_pending);
    m_inFlight = std::max(0, m_inFlight - 1);
    // Makes Process ask for the dependent parameters again.
    if (ReservedWord(answer) == 101)
        m_queryIndex = 0;
    // A command still waiting or in flight means that the user has changed something since. The
    // answer then still drives the outputs but must not overwrite the newer values.
    const bool newer = m_pending.Get() != nullptr || m_inFlight > 0;
    if (id == m_parameter) {
        if (count == 0)
            return false;
        lo = answer.Value(0);
        if (m_rangeMode == rmSinglePoint) {
            if (count != 1)
                return false;
            if (!newer)
                Store(ctCenter, lo);
            hi = lo;
            points = 1;
            return true;
        }
        if (count != 3 && count != 4)
            return false;
        // The values are start, points, step and possibly stop. Without a stop, or with status 2,
        // it is computed: 1e8, 201 and 1e6 give 1e8 + 200 * 1e6 = 3e8.
        hi = count == 3 || answer.Status() == 2
                 ? answer.Value(0) + (answer.Value(1) - 1) * answer.Value(2)
                 : answer.Value(3);
        if (!newer) {
            Store(ctStart, lo);
            Store(ctStop, hi);
            Store(ctPoints, answer.Value(1));
            // The same rule as in the window's InternalOnSetAutoIncrement: a tenth of the span, at
            // least 1, so 100 to 300 MHz gives a step of 20 MHz. Percent is cleared because the
            // step is absolute.
            if (m_device == dtSQ4T && hi != lo && GetControlCount() > ctCenter &&
                m_controls[ctCenter].autoStep) {
                m_controls[ctCenter].step = std::max(0.1 * std::fabs(hi - lo), 1.0);
                m_controls[ctCenter].percent = false;
            }
        }
        points = std::trunc(answer.Value(1));
        return true;
    }
    // From here on the answer belongs to a list. A negative status means that the device refused
    // it: the switch goes off and the outputs fall back to the plain range.
    if (answer.Status() < 0) {
        // No message during an automation check, where nobody may be there to close it.
        if (!m_automationCheck && answer.Status() == -32766 && Value(ctSweepOnList) == 1) {
            Platform::MessageRequest box;
            box.text = NodeKit::Tr(
                "Функция сканирования по списку частот не поддерживается в текущей версии "
                "прошивки прибора.\r\n\r\nДля получения дополнительной информации обратитесь к "
                "производителю.");
            box.caption = NodeKit::Tr("Информация");
            box.icon = Platform::MsgIcon::Warning;
            Platform::Dialogs::showMessage(box);
        }
        Store(ctSweepOnList, 0);
        lo = Value(ctStart);
        hi = Value(ctStop);
        points = Value(ctPoints);
        return true;
    }
    // Value 1 holds the length of the list and the frequencies start at value 2.
    const unsigned n = count >= 2 ? ListCount(answer.Value(1), count, 2) : 0;
    points = n;
    if (n == 0) {
        lo = hi = 0;
        return true;
    }
    // A list need not be sorted, so both ends are searched for: 300, 100, 200 gives 100 and 300.
    lo = hi = answer.Value(2);
    for (unsigned i = 2; i < n + 2; ++i) {
        lo = std::min(lo, answer.Value(i));
        hi = std::max(hi, answer.Value(i));
    }
    return true;
}

// Reads a level answer in one of its forms and returns whether the outputs are to be driven. The
// lock is held for the counters only; the count is copied for the test further down.
bool TNodeFreq::PowerAnswer(const CDevParameter& answer, double& lo, double& hi, double& points)
{
    const unsigned count = answer.ValuesCount();
    const int id = answer.ParameterID();
    int inFlight = 0;
    {
        std::lock_guard lock(m_pending);
        m_inFlight = std::max(0, m_inFlight - 1);
        inFlight = m_inFlight;
        if (ReservedWord(answer) == 101)
            m_queryIndex = 0;
    }
    // A refused list switches the list off and leaves the plain range for the outputs.
    auto refused = [&] {
        Store(ctSweepOnList, 0);
        lo = Value(ctStart);
        hi = Value(ctStop);
        points = Value(ctPoints);
        return true;
    };
    // Lowest and highest of n levels from index first on; both are 0 for an empty list.
    auto extremes = [&](unsigned first, unsigned n) {
        lo = hi = n ? answer.Value(first) : 0;
        for (unsigned i = first; i < first + n; ++i) {
            lo = std::min(lo, answer.Value(i));
            hi = std::max(hi, answer.Value(i));
        }
    };
    if (id == P_RF_OUT) {
        NodeKit::ReportFailure(NODEKIT_SITE(kUnit, "TNodeFreq::InputCommandEvent"),
                               NodeKit::Tr(kRfOutUnsupported));
        return false;
    }
    const unsigned countByte = CountByte(answer);
    auto attenuators = [&] {
        if (count < 3)
            return;
        const unsigned blocks = PowerBlocks(count, countByte);
        const double item = AttenuatorItem(m_device, static_cast<int>(answer.Value(1)));
        // The mode is stored as an item of the window's box. Item -1 means that no mode applies,
        // so the attenuation becomes NaN.
        Store(ctAttMode, item);
        Store(ctAtten, item == -1 ? kNaN : answer.Value(2));
        if (m_device == dtK6T) {
            // Values come in blocks of countByte, and the second port's attenuation stands in the
            // last block: with countByte 8 and two blocks at 8 * 1 + 2 = 10. With a single block
            // both ports share the first value. On K4T ctPwrCorr is a check box and is not
            // touched.
            const unsigned second = countByte * (blocks - 1) + 2;
            double port2 = blocks <= 1 ? Value(ctAtten) : kNaN;
            if (blocks > 1 && second < count)
                port2 = answer.Value(second);
            Store(ctPwrCorr, item == -1 ? kNaN : port2);
        }
    };
    if (id == P_RF_OUT_LIST) {
        if (answer.Status() < 0)
            return refused();
        // In this form every value is a level, so the count of values is the number of points.
        points = count;
        extremes(0, count);
        return true;
    }
    if (id == P_RF_OUT_LIST2) {
        if (answer.Status() < 0)
            return refused();
        // Here the length stands at value 5 and the levels start at 6, behind the attenuator data.
        const unsigned n = count > 5 ? ListCount(answer.Value(5), count, 6) : 0;
        points = n;
        extremes(6, n);
        attenuators();
        return true;
    }
    // P_RF_OUT2: only the answer to the last command in flight is taken, so an older answer
    // never overwrites a newer edit.
    if (inFlight > 0 || count < 5)
        return false;
    lo = hi = answer.Value(4);
    points = 1;
    // The longer form is a sweep with start at 4, points at 5 and stop at 7; the shorter one holds
    // a single level, which is stored as the centre.
    if (countByte >= 7 && count >= 8) {
        hi = answer.Value(7);
        Store(ctStart, lo);
        Store(ctStop, hi);
        Store(ctPoints, std::trunc(answer.Value(5)));
        points = std::trunc(answer.Value(5));
    } else {
        Store(ctCenter, lo);
    }
    attenuators();
    // The outputs are driven only if the form of the answer fits the present range mode; one left
    // over from the previous mode updates the controls but goes no further.
    return (countByte == 8 && m_rangeMode != rmSinglePoint) ||
           (countByte < 8 && m_rangeMode == rmSinglePoint);
}

void TNodeFreq::SendOutputs(double lo, double hi, double points)
{
    auto convert = [this](double v) {
        return m_quantity == qtFreq ? v * 1e-6 : PLCore::round_to(v, -3, PLCore::drmNearest);
    };
    // The upper end goes out before the lower one, so a node that acts on "frequency" can already
    // hold the matching maximum.
    SendDoubleValue(convert(hi), "maxfrequency");
    SendDoubleValue(convert(lo), "frequency");
    const double attenuation = Value(ctAtten);
    // Receivers get 0 instead of NaN when there is no attenuation to report, and always on a
    // frequency bar.
    SendDoubleValue(m_parameter == P_RF_OUT2 && !std::isnan(attenuation) ? attenuation : 0,
                    "attenuation");
    SendDoubleValue(points, "points");
    SendDoubleValue(Value(ctSweepOnList), "sweeponlist");
}

// Owns the packet from the call on: it is deleted here if the output does not accept it, so the
// caller must not use it again.
int TNodeFreq::SendPumping(CBasePacket* packet, IOutLinkPoint* output)
{
    int result = TrySend(packet, output);
    const auto end = std::chrono::steady_clock::now() + kSendBound;
    // Only a full queue is worth another try. The user interface runs for a millisecond in between
    // so that receivers can empty it, which also means that other handlers may run before this
    // returns.
    while (result == PLT_ERROR_QUEUE_FULL && std::chrono::steady_clock::now() < end) {
        Platform::PumpUntil([] { return false; }, std::chrono::milliseconds(1));
        result = TrySend(packet, output);
    }
    if (result != 0)
        delete packet;
    return result;
}

void TNodeFreq::SendDoubleValue(double value, const char* output)
{
    IOutLinkPoint* out = GetOutLinkPoint(output);
    if (!out || !out->IsLinked())
        return;
    if (SendPumping(new CDoublePacket(value), out) != 0)
        Report("TNodeFreq::SendDoubleValue", "result == 0");
}

// ---------------------------------------------------------------- commands

bool TNodeFreq::PowerCorrectionOn() const
{
    return m_quantity == qtPower && m_device == dtK4T && Value(ctPwrCorr) == 1;
}

// Builds the command that fits the present settings and leaves it in m_pending; Process does the
// sending. There are three cases: the plain range, the list, and on K4T levels corrected by the
// table. The list goes before the correction.
void TNodeFreq::SendCommand()
{
    if (!m_answeredOnce)
        return;
    const int code = m_quantity == qtPower ? AttenuatorCode(m_device, Value(ctAttMode)) : 0;
    const bool correction = PowerCorrectionOn();
    const long long onList = static_cast<long long>(Value(ctSweepOnList));
    std::unique_ptr<CDevParameter> command;
    if (onList == 0 && !correction) {
        if (m_parameter == P_RF_OUT) {
            NodeKit::ReportFailure(NODEKIT_SITE(kUnit, "TNodeFreq::SendCommand"),
                                   NodeKit::Tr(kRfOutUnsupported));
            return;
        }
        command = BuildRangeCommand({m_parameter, m_quantity, m_device, m_rangeMode,
                                     &m_controls});
    } else if (onList == 1) {
        // The list switch changes which controls are usable, so the enable table is applied again
        // without waiting for an answer.
        if (m_window)
            m_window->SetAllControlsEnabled(true);
        // With no list or an empty one there is nothing to build, and no command replaces the one
        // that may be waiting.
        if (m_list && m_list->Size() > 0) {
            const std::vector<double> values(m_list->Data(), m_list->Data() + m_list->Size());
            command = m_quantity == qtFreq ? BuildFrequencyList(m_parameter, values)
                                           : BuildLevelList(code, values);
        }
    } else if (correction && m_powerCorrection) {
        command = BuildLevelList(code, CorrectedLevels(Value(ctCenter), m_frequencyCommand.get(),
                                                       *m_powerCorrection));
    }
    // Reached, for example, when the correction is on but no table has arrived yet.
    if (!command)
        return;
    std::lock_guard lock(m_pending);
    // There is room for one command: a newer one takes the place of one not yet sent, so quick
    // edits do not pile up.
    m_pending.Set(command.release());
}

void TNodeFreq::SendCommandNow()
{
    SendCommand();
    Process();
}

// Passes on the waiting command and at most one dependent query per call. It returns at once if
// there is no output; an unlinked one is only reported.
void TNodeFreq::Process()
{
    const char* const kFunction = "TNodeFreq::Process";
    if (!m_command) {
        Report(kFunction, "outLP");
        return;
    }
    if (!m_command->IsLinked())
        Report(kFunction, NodeKit::WithMessage("outLP->IsLinked()",
                                               NodeKit::Tr("Не подключен обязательный выход \"command\"")));
    std::lock_guard lock(m_pending);
    if (CDevCommand* pending = m_pending.Get()) {
        CBasePacket* packet = pending;
        // Once accepted, the packet belongs to the output, so m_pending lets go of it. A refused
        // command stays and is offered again at the next call.
        if (m_command->AddPacket(packet) == 0) {
            m_pending.Null();
            ++m_inFlight;
            m_queryIndex = 0;
        }
    }
    // The query comes after the command, so the dependent parameters are read once the new setting
    // is on its way. A refused query is deleted and built anew next time, as the index has not
    // moved.
    if (m_queryIndex < m_depended.size()) {
        CBasePacket* query = BuildQuery(m_depended[m_queryIndex]).release();
        if (m_command->AddPacket(query) == 0)
            ++m_queryIndex;
        else
            delete query;
    }
}

// ---------------------------------------------------------------- edits

void TNodeFreq::Validate(QObject* sender)
{
    // Before the first packet an edit is not even read from the window.
    if (!m_answeredOnce)
        return;
    // Buttons are told apart by the object names the window's constructor gives them, so both
    // places have to agree. A button does not cause the values to be read.
    if (dynamic_cast<QPushButton*>(sender)) {
        const QString name = sender->objectName();
        if (name == QLatin1String("btnList"))
            OnEditList();
        else if (name == QLatin1String("btnFullSpan"))
            OnFullSpan();
        else if (name == QLatin1String("btnPwrCorr"))
            OnEditPwrCorr();
        return;
    }
    UpdateValuesFromGUI();
    SendCommandNow();
}

void TNodeFreq::UpdateValuesFromGUI()
{
    if (!m_window)
        return;
    const int count = std::min(GetControlCount(), static_cast<int>(m_window->GetControlCount()));
    for (int i = 0; i < count; ++i) {
        // Places without a control and push buttons have no value to read.
        if (!m_window->GetControl(static_cast<unsigned>(i)) ||
            dynamic_cast<QPushButton*>(m_window->GetControl(static_cast<unsigned>(i))))
            continue;
        // In a sweep the centre is left out because it is derived from start and stop below. In
        // other modes start, stop and span show NaN, which must not replace the stored values.
        const bool copy = m_rangeMode == rmSweep ? i != ctCenter : (i == ctCenter || i >= 5);
        if (copy)
            m_controls[i].value = m_window->GetValue(i);
    }
    if (m_rangeMode == rmSweep)
        CenterAndSpanFromRange(m_controls);
}

void TNodeFreq::OnFullSpan()
{
    if (m_quantity != qtFreq) {
        Report("TNodeFreq::OnFullSpan", "FType == qtFreq");
        return;
    }
    Store(ctStart, 0);
    // The upper end is the largest frequency the window's edits accept.
    Store(ctStop, 1e11);
    // A range needs at least two points, so a single point left from before is replaced by 501.
    if (Value(ctPoints) < 2)
        Store(ctPoints, 501);
    SendCommandNow();
    Refresh();
}

// Hands an empty text packet to the output without retrying; if it is refused, it is deleted here.
void TNodeFreq::SendEmptyText(const char* output, const char* check)
{
    IOutLinkPoint* out = GetOutLinkPoint(output);
    if (!out) {
        Report("TNodeFreq::Validate", check);
        return;
    }
    CBasePacket* packet = new CStringPacket("");
    if (out->AddPacket(packet) != 0)
        delete packet;
}

// Automation check: sends the settings and runs the event loop until an answer has come or the
// time is up. If SetControlValue has not been called since the last answer, the condition holds
// from the start. Returns 0 or kTimeOutCode.
int TNodeFreq::Validate()
{
    // Keeps FrequencyAnswer from opening a message box; it stays set until the next Initialize.
    m_automationCheck = true;
    SendCommandNow();
    const bool answered =
        Platform::PumpUntil([this] { return m_answered; }, kValidateTimeOut);
    return answered ? 0 : kTimeOutCode;
}

// ---------------------------------------------------------------- profile

int TNodeFreq::Serialize(PLCore::CXmlNode element, const char* name)
{
    // A null name, an empty one and "params" are accepted; any other section is not this node's.
    if (!element || (name && std::string(name) != "params" && *name))
        return -1;
    IInLinkPoint* rangeMode = GetInLinkPoint("rangemode");
    // Without this link the mode comes from the node's settings, so the profile neither stores nor
    // restores it.
    if (rangeMode && rangeMode->IsLinked())
        element.SetAttribute("range_mode", std::to_string(m_rangeMode));
    element.SetAttribute("list", BoolText(static_cast<long long>(Value(ctSweepOnList)) != 0));
    for (int i = 0; i < GetControlCount(); ++i) {
        PLCore::CXmlNode child = element.AppendElement("element");
        child.SetAttribute("id", std::to_string(i));
        child.SetAttribute("value", NumberText(m_controls[i].value));
        child.SetAttribute("step", NumberText(m_controls[i].step));
        child.SetAttribute("auto_step", BoolText(m_controls[i].autoStep));
        child.SetAttribute("percent", BoolText(m_controls[i].percent));
    }
    return 0;
}

int TNodeFreq::Deserialize(PLCore::CXmlNode element, const char* name)
{
    if (!element || (name && std::string(name) != "params" && *name))
        return -1;
    const NodeKit::CSettings attributes(element);
    IInLinkPoint* rangeMode = GetInLinkPoint("rangemode");
    if (rangeMode && rangeMode->IsLinked()) {
        const int mode = attributes.Int("range_mode", 0);
        m_rangeMode = mode >= rmSweep && mode <= rmZeroSpan ? mode : rmSweep;
    }
    // Loaded values are not an edit that automation has to wait for.
    m_answered = true;
    const bool freq = m_quantity == qtFreq;
    int position = 0;
    for (PLCore::CXmlNode child = element.FirstChildElement("element"); child;
         child = child.NextSiblingElement("element"), ++position) {
        if (position >= GetControlCount())
            break;
        const NodeKit::CSettings e(child);
        // The id decides where a record goes; without one it is the place in the file. An id out
        // of range skips the record only.
        const int index = e.Int("id", position);
        if (index < 0 || index >= GetControlCount())
            continue;
        SControl& record = m_controls[index];
        // The list switch and the K4T power correction are off after loading, whatever was stored,
        // because both need data that comes through a link.
        const bool forcedOff =
            position == ctSweepOnList || (position == ctPwrCorr && !freq && m_device == dtK4T);
        record.value = forcedOff ? 0 : e.Double("value", 0);
        // The step may be stored as "step" or as "increment"; a negative or missing one falls
        // through to the fixed defaults.
        double step = e.Double("step", -1);
        if (step < 0)
            step = e.Double("increment", -1);
        if (step < 0)
            step = index <= ctCenter ? 1e7 : 1;
        record.step = step;
        record.percent = e.Bool("percent", false);
        if (index == ctCenter)
            record.autoStep = e.Bool("auto_step", true);
    }
    // A sweep is its start and stop: a centre or span stored beside them does not count.
    if (m_rangeMode == rmSweep)
        CenterAndSpanFromRange(m_controls);
    // A profile without any records gets the defaults of the quantity and device. Skipped records
    // count as well, so a file with nothing but unusable ids does not end up here.
    if (position == 0) {
        if (m_rangeMode == rmSweep) {
            Store(ctStart, DefaultValue(m_quantity, ctStart));
            Store(ctStop, DefaultValue(m_quantity, ctStop));
        } else {
            // Outside a sweep the centre is the one value that matters: 10 MHz, or -10 on K6T and
            // 0 on other devices for a level.
            Store(ctCenter, freq ? 1e7 : (m_device == dtK6T ? -10 : 0));
        }
        Store(ctPoints, 501);
        m_controls[ctPoints].step = 100;
        Store(ctSweepOnList, 0);
        for (int i = ctStart; i <= ctSpan; ++i)
            m_controls[i].step = freq ? 1e7 : 1;
        m_controls[ctCenter].autoStep = true;
        if (!freq) {
            Store(ctAtten, 0);
            m_controls[ctAtten].step = 10;
            if (m_device == dtK4T) {
                Store(ctAttMode, m_rangeMode == rmSweep ? 0 : 1);
                Store(ctPwrCorr, 0);
            } else if (m_device == dtK6T) {
                Store(ctAttMode, 0);
                Store(ctPwrCorr, 0);
                m_controls[ctPwrCorr].step = 10;
            }
        }
    }
    // If no packet has come from the device yet, nothing is sent here; InputCommandEvent sends the
    // loaded values with the first one.
    SendCommandNow();
    Refresh();
    return 0;
}

} // namespace NodeFreq

PL_EXPORT_NODE(NodeFreq::TNodeFreq)
