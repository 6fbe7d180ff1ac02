/*
 * Keeps one characteristic file per detector input and publishes its matrix on that input's
 * output, with a text about all three on "det_info". A name arrives from Deserialize or
 * SetDetector, the outer LoadMatrixFromFile turns it into a matrix and an info text, and
 * MatrixUpdate and InfoUpdate place packets in m_Packets. OfferPending tries to hand them over at
 * once, and Process tries again later from its own thread, so the slots are touched under
 * m_sendMutex. Initialize has to run before a load, because it clears the names and finds the
 * outputs.
 */
#include "NodeDetector.h"

#include <cmath>
#include <filesystem>

#include "DetectorCatalogue.h"
#include "DetectorManagerForm.h"
#include "FlowCore/CommonLib.h"
#include "FlowCore/Environment.h"
#include "FlowCore/NodeWindows.h"
#include "FlowCoreGui/Docking.h"
#include "FlowCoreGui/GUIPlugin.h"
#include "Platform/UiDispatcher.h"
#include "OrbelanCommon/DetectorChar.h"
#include "Platform/Dialogs.h"

namespace NodeDetector {

namespace {

constexpr const char* kUnit = "NodeDetector";
// The order is that of m_Outputs and m_Packets. The first three positions equal the input numbers,
// so an input number serves directly as a slot index.
const char* const kOutputNames[] = {"detectorA", "detectorB", "detectorR", "det_info"};
const char* const kOutputChecks[] = {
    "(oOutputs[0] = GetOutLinkPoint(\"detectorA\")) != NULL",
    "(oOutputs[1] = GetOutLinkPoint(\"detectorB\")) != NULL",
    "(oOutputs[2] = GetOutLinkPoint(\"detectorR\")) != NULL",
    "(oOutputs[3] = GetOutLinkPoint(\"det_info\")) != NULL",
};
// An output slot, not an input number: the value equals kAllInputs, but the two are used in
// different places.
constexpr std::size_t kInfoSlot = 3;

// Strips blanks and line ends at both sides: " v0.det\r\n" gives "v0.det", and a text of blanks
// alone gives an empty string.
std::string Trimmed(const std::string& text)
{
    const std::size_t first = text.find_first_not_of(" \t\r\n");
    // Has to come before substr, which throws when its start is npos.
    if (first == std::string::npos)
        return {};
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

void ShowFormatError(const std::string& path)
{
    // The path goes in after the translation, so a translated text may carry the placeholder at
    // another position. Without a placeholder the text is shown without the path.
    std::string text = NodeKit::Tr("Неверный формат файла \"%0\"");
    if (const std::size_t at = text.find("%0"); at != std::string::npos)
        text.replace(at, 2, path);
    Platform::MessageRequest request;
    request.caption = NodeKit::Tr("Ошибка при открытии файла");
    request.text = text;
    request.buttons = Platform::MsgButtons::Ok;
    request.icon = Platform::MsgIcon::Error;
    Platform::Dialogs::showMessage(request);
}

} // namespace

TNodeDetector::TNodeDetector() = default;

// The manager goes first because its callback holds this node's pointer.
TNodeDetector::~TNodeDetector()
{
    DestroyManager();
    DetachAutomation();
}

int TNodeDetector::Register(PLCore::CXmlNode)
{
    using namespace FlowCore;
    RegisterInLinkPoint("update", NodeKit::ClassesOf<CDoublePacket>(), lptData);
    RegisterInLinkPoint("show", NodeKit::ClassesOf<CStringPacket, CDoublePacket>(), lptData);
    RegisterOutLinkPoint("detectorA", NodeKit::ClassesOf<CDoubleMatrix>(), lptData);
    RegisterOutLinkPoint("detectorB", NodeKit::ClassesOf<CDoubleMatrix>(), lptData);
    RegisterOutLinkPoint("detectorR", NodeKit::ClassesOf<CDoubleMatrix>(), lptData);
    RegisterOutLinkPoint("det_info", NodeKit::ClassesOf<CStringPacket>(), lptData);
    return 0;
}

// Brings the node back to an empty state, so it can run again after Finalize or on top of an
// earlier run.
int TNodeDetector::Initialize(PLCore::CXmlNode parameters)
{
    DetachAutomation();
    DestroyManager();
    // A fresh token: calls posted during an earlier run watch the old one, which has expired, and
    // do nothing.
    m_alive = std::make_shared<int>(0);
    for (auto& name : m_FileNames)
        name.clear();
    for (auto& info : m_Infos)
        info.clear();
    m_InfoText.clear();
    for (auto& matrix : m_Matrix)
        matrix.reset();
    {
        std::lock_guard lock(m_sendMutex);
        for (auto& slot : m_Packets)
            slot.Clear();
    }
    // A missing output is reported but does not stop the start. Its pointer stays null, and the
    // sending code tests for that.
    for (std::size_t i = 0; i < m_Outputs.size(); ++i) {
        m_Outputs[i] = GetOutLinkPoint(kOutputNames[i]);
        if (!m_Outputs[i])
            NodeKit::ReportFailure(NODEKIT_SITE(kUnit, "TNodeDetector::Initialize"),
                                   kOutputChecks[i], Name());
    }
    FlowCore::IInLinkPoint* show = GetInLinkPoint("show");
    // The menu item is made only when nothing is linked to "show"; with a link, packets open the
    // window instead.
    CreateManager(NodeKit::CSettings(parameters).Text("hotkey", ""), !show || !show->IsLinked());
    if (FlowCore::IInLinkPoint* update = GetInLinkPoint("update"); update && update->IsLinked())
        update->SetEvent(FlowCore::BindInPacketEvent(this, &TNodeDetector::UpdateEvent), true);
    if (show)
        show->SetEvent(FlowCore::BindInPacketEvent(this, &TNodeDetector::ShowEvent), true);
    return 0;
}

// Ends the run but leaves the file names and info texts, which the next Initialize clears.
int TNodeDetector::Finalize()
{
    DetachAutomation();
    DestroyManager();
    // From here on a posted call that has not run yet finds its token dead.
    m_alive.reset();
    for (auto& matrix : m_Matrix)
        matrix.reset();
    std::lock_guard lock(m_sendMutex);
    for (auto& slot : m_Packets)
        slot.Clear();
    return 0;
}

// The packet serves only as a trigger. The matrices already in memory are sent again; no file is
// read.
void TNodeDetector::UpdateEvent(FlowCore::ISubscriber*, FlowCore::CBasePacket*, bool&)
{
    for (int input = 0; input < kInputs; ++input)
        MatrixUpdate(input);
    InfoUpdate();
}

// The manager runs modally from a posted call, never inside the packet handler.
void TNodeDetector::ShowEvent(FlowCore::ISubscriber*, FlowCore::CBasePacket*, bool&)
{
    if (!m_DetectorManager)
        return;
    // The posted call holds a weak pointer, so waiting in the queue does not prolong the run.
    std::weak_ptr<int> alive = m_alive;
    const bool posted = Platform::UiDispatcher::current().post([this, alive] {
        // The token is tested first, since with a dead token the node itself may be gone and its
        // members must not be read. Visibility is tested again here because several "show" packets
        // can be queued before the first one opens the window.
        if (alive.lock() && m_DetectorManager && !m_DetectorManager->isVisible())
            OnMenuClick();
    });
    if (!posted)
        NodeKit::ReportFailure(
            NODEKIT_SITE(kUnit, "TNodeDetector::ShowEvent"),
            "PostMessage(pDetectorManager->Handle, WM_SHOW_MODAL, (WPARAM)this, (LPARAM)this)!=0",
            Name());
}

// The result of the modal run is not used: assignments come back through OnSetDetector while the
// window is open.
void TNodeDetector::OnMenuClick()
{
    if (m_DetectorManager && !m_DetectorManager->isVisible())
        m_DetectorManager->Execute(m_FileNames[0], m_FileNames[1], m_FileNames[2]);
}

void TNodeDetector::CreateManager(const std::string& hotkey, bool menu)
{
    if (!FlowCore::GetNodeWindowHost())
        return;   // no window: no manager and no menu item
    FlowCore::IEnvironmentInterface* environment = FlowCore::GetEnvironment();
    QWidget* main = environment ? FlowGui::AsQt(environment->GetParent()) : nullptr;
    auto* manager = new TDetectorManager(main);
    manager->resize(750, 350);
    // The offset is half of 750 by 350, which centres the window: with the main window's centre at
    // (960, 540), the corner goes to (585, 365).
    if (main)
        manager->move(main->frameGeometry().center() - QPoint(375, 175));
    manager->OnSetDetector = [this](const std::string& name, int input) { SetDetector(name, input); };
    m_DetectorManager = manager;
    if (!menu)
        return;
    m_MenuItem = FlowGui::CreateMenuItem(
        main, QString::fromStdString(NodeKit::Tr("&Параметры\\&Детекторы и датчики КСВ...")), false);
    if (m_MenuItem) {
        m_MenuItem->OnClick = [this](FlowGui::TTBCustomItem*) { OnMenuClick(); };
        if (!hotkey.empty())
            m_MenuItem->SetShortCut(QKeySequence(QString::fromStdString(hotkey)));
    }
}

// A manager still shown closes first, without its question.
void TNodeDetector::DestroyManager()
{
    if (m_MenuItem)
        FlowGui::DestroyMenuItem(m_MenuItem.data());
    m_MenuItem = nullptr;
    // The member is cleared before the window closes, so handlers that run meanwhile find no
    // manager. The QPointer is also null if the main window, as Qt parent, has already deleted the
    // manager; then nothing is deleted twice.
    TDetectorManager* manager = m_DetectorManager;
    m_DetectorManager = nullptr;
    if (!manager)
        return;
    manager->CloseNow();
    delete manager;
}

bool TNodeDetector::SetDetector(const std::string& fileName, int input)
{
    // A file refused for its values leaves the input's assignment, matrix and info as they were.
    const auto assign = [this, &fileName](int i) {
        std::string& name = m_FileNames[static_cast<std::size_t>(i)];
        std::string previous = name;
        name = fileName;
        // Only -1 restores the old name. A missing file or kUnreadable keeps the new name and
        // gives the input the zero matrix.
        if (LoadMatrixFromFile(fileName, i) != -1)
            return true;
        name = std::move(previous);
        return false;
    };
    bool accepted = true;
    if (input == kAllInputs) {
        for (int i = 0; i < kInputs && accepted; ++i)
            accepted = assign(i);   // the same file is refused for the others too (one box)
    } else if (input >= 0 && input < kInputs) {
        accepted = assign(input);
    }
    // Runs after a refusal too, and for a number outside 0 to 3, where nothing else happens and
    // the result is true.
    InfoUpdate();
    return accepted;
}

int TNodeDetector::LoadMatrixFromFile(const std::string& fileName, int input)
{
    if (input < 0 || input >= kInputs)
        return -1;
    const auto slot = static_cast<std::size_t>(input);
    const std::string folder = FlowCore::GetPLDir(FlowCore::dirDetectors) + "/";
    const std::string name = Trimmed(fileName);
    // The file is read into a new matrix, so a refusal cannot damage the one in use.
    auto matrix = std::make_unique<FlowCore::CDoubleMatrix>();
    std::error_code ec;
    int result = 0;
    // With the error code a failed file system query counts as "no such file" instead of throwing.
    // A folder of that name is no regular file either.
    if (name.empty() || !std::filesystem::is_regular_file(folder + name, ec)) {
        matrix->SetSize(2, 1);   // no characteristic: zeros; the info text stays
    } else {
        std::string info;
        result = LoadMatrixFromFile(FlowCore::FormatPath(folder + name), matrix.get(), info);
        if (result == -1)
            return result;   // the previous matrix and info stay
        // Stored for an unreadable file as well, so "det_info" can tell its status.
        m_Infos[slot] = info;
        if (result == kUnreadable) {
            // Nothing empty or partial leaves: the input gets what a missing file gives.
            matrix = std::make_unique<FlowCore::CDoubleMatrix>();
            matrix->SetSize(2, 1);
        }
    }
    m_Matrix[slot] = std::move(matrix);
    MatrixUpdate(input);
    return result;
}

int TNodeDetector::LoadMatrixFromFile(const std::string& path, PLCore::ICustomMatrix<double>* matrix,
                                      std::string& info)
{
    std::string status = "ОК";
    std::string header;
    const int read = PLCore::LoadDetectorChar(matrix, path.c_str(), &header, true);
    // The reader's -2 marks the status as an error but the values are still used. It is not
    // kUnreadable, which has the same number but is this function's own result for the reader's
    // other failures.
    if (read == -2)
        status = NodeKit::Tr("ОШИБКА");
    else if (read != 0)
        status = NodeKit::Tr("НЕТ");

    info.clear();
    if (!header.empty()) {
        // The model needs 8 characters, the serial 9: a key, a separator and one character.
        ForEachHashLine(header, [&info](const std::string& line) {
            if (const std::size_t at = line.find("#MODEL"); at != std::string::npos) {
                if (line.size() >= 8)
                    info += AfterKey(line, at, 6, 8) + " ";
            } else if (const std::size_t at = line.find("#SERIAL"); at != std::string::npos) {
                if (line.size() >= 9)
                    info += AfterKey(line, at, 7, 9) + " ";
            }
        });
        info += "(" + status + ")";
    } else {
        info = FileNamePart(path) + "(" + NodeKit::Tr("НЕТ") + ")";
    }
    // Placed after the text is built, so the caller gets a description even for a file that could
    // not be read.
    if (read != 0 && read != -2)
        return kUnreadable;

    // Replaces column 0 by its decimal logarithm from row 1 on, 100 becoming 2 and 0.001 becoming
    // -3; row 0 is neither checked nor changed. After a refusal the rows before the bad one are
    // already converted, so the caller must drop the matrix.
    for (std::uint32_t row = 1; row < matrix->Rows(); ++row) {
        const double value = matrix->GetValue(0, row);
        // Written as a negation so that NaN is refused too; "value <= 0" would let it through.
        if (!(value > 0)) {
            ShowFormatError(path);
            return -1;
        }
        matrix->SetValue(0, row, std::log10(value));
    }
    return 0;
}

void TNodeDetector::MatrixUpdate(int input)
{
    const auto slot = static_cast<std::size_t>(input);
    std::lock_guard lock(m_sendMutex);
    // A packet still waiting is dropped first, so the receiver gets the newest matrix and no
    // backlog builds up.
    m_Packets[slot].Clear();
    if (!m_Matrix[slot]) {
        NodeKit::ReportFailure(NODEKIT_SITE(kUnit, "TNodeDetector::MatrixUpdate"),
                               "Matrix[input]", Name());
    } else if (m_Outputs[slot] && m_Outputs[slot]->IsLinked()) {
        // The slot gets a copy; the node keeps its own matrix for later updates.
        m_Packets[slot].Put(m_Matrix[slot]->Copy());
    }
    OfferPending();
}

void TNodeDetector::InfoUpdate()
{
    std::string text;
    // The descriptions are compared, not the file names: two files with the same model, serial and
    // status count as the same here.
    if (m_Infos[0] == m_Infos[1] && m_Infos[1] == m_Infos[2]) {
        text = "Все входы: " + m_Infos[0];
    } else {
        const auto part = [this](const char* label, std::size_t i) {
            return NodeKit::Tr(label) + (m_Infos[i].empty() ? std::string("Не задано") : m_Infos[i]);
        };
        text = part("Вход A: ", 0) + "  \t" + part("Вход B: ", 1) + "  \t" + part("Вход R: ", 2);
    }
    // Kept even when "det_info" has no link, because InfoText() returns it.
    m_InfoText = text;
    std::lock_guard lock(m_sendMutex);
    m_Packets[kInfoSlot].Clear();
    if (m_Outputs[kInfoSlot] && m_Outputs[kInfoSlot]->IsLinked())
        m_Packets[kInfoSlot].Put(new FlowCore::CStringPacket(text.c_str()));
    OfferPending();
}

void TNodeDetector::Process()
{
    std::lock_guard lock(m_sendMutex);
    OfferPending();
}

// The caller must hold m_sendMutex. Locking it here would deadlock, since std::mutex is not
// recursive.
void TNodeDetector::OfferPending()
{
    for (std::size_t i = 0; i < m_Packets.size(); ++i)
        if (m_Outputs[i] && m_Outputs[i]->IsLinked())
            m_Packets[i].Offer(*this, m_Outputs[i]);
}

int TNodeDetector::Serialize(PLCore::CXmlNode element, const char* name)
{
    // A null or empty name and "params" are accepted; for other sections the call succeeds without
    // touching the element.
    if (!element || (name && *name && std::string(name) != "params"))
        return 0;
    PLCore::CXmlNode detectors = element.AppendElement("detectors");
    // An empty name is written too, because Deserialize assigns the elements by position.
    for (const std::string& fileName : m_FileNames)
        detectors.AppendElement("detector").SetAttribute("filename", fileName);
    return 0;
}

int TNodeDetector::Deserialize(PLCore::CXmlNode element, const char* name)
{
    if (!element || (name && *name && std::string(name) != "params"))
        return 0;
    const std::vector<PLCore::CXmlNode> stored = element.SelectNodes("detectors/detector");
    // Surplus elements are ignored, and inputs without an element keep their present name, as do
    // those with a blank one.
    for (std::size_t i = 0; i < stored.size() && i < m_FileNames.size(); ++i) {
        const std::string value = stored[i].GetAttribute("filename").value_or("");
        if (!Trimmed(value).empty())
            m_FileNames[i] = value;
    }
    // Runs for inputs without a name too, which gives them the zero matrix; otherwise MatrixUpdate
    // would report a missing one.
    for (int input = 0; input < kInputs; ++input)
        LoadMatrixFromFile(m_FileNames[static_cast<std::size_t>(input)], input);
    InfoUpdate();
    return 0;
}

// ---------------------------------------------------------------- automation

Platform::IDispatch* TNodeDetector::GetAutomationInterface()
{
    // Created on the first request and kept until DetachAutomation, so later callers share one
    // object.
    if (!m_Automation)
        m_Automation = CreateAutomationObject(this);
    return AutomationDispatch(m_Automation);
}

// Does nothing on a second call, so Initialize, Finalize and the destructor can each call it.
void TNodeDetector::DetachAutomation()
{
    if (m_Automation)
        DetachAutomationObject(m_Automation);
    m_Automation = nullptr;
}

} // namespace NodeDetector

PL_EXPORT_NODE(NodeDetector::TNodeDetector)
