/*
 * Runs a top-level scheme from start to stop, adding a worker thread and profiles to the nodes and
 * wires of the base class. Start initializes the nodes, restores their state from the default
 * profile or from the scheme itself, and only then starts the worker. Stop goes the other way: it
 * waits for the nodes, ends the worker, saves the profile and finalizes the nodes. A default
 * profile that Start finds unreadable or of another version is only marked there; SaveProfile
 * moves it aside before writing to the same name.
 */
#include "Controller/RootSchemeManager.h"

#include <chrono>
#include <filesystem>
#include <string>

#include "FlowCore/Export.h"
#include "FlowCore/PacketTypes.h"
#include "FlowCore/Translate.h"
#include "OrbelanCommon/Diagnostics.h"
#include "OrbelanCommon/XMLLibrary.h"
#include "Platform/Dialogs.h"
#include "Platform/Translate.h"
#include "Platform/UiDispatcher.h"

namespace Controller {

using FlowCore::Tr;

namespace {
constexpr const char* kSourceFile = "RootSchemeManager";

} // namespace

// If the processor is not a CProcessor, the cast gives null. The base class still sends it
// notifications, but this class then neither starts nor stops a worker.
CRootSchemeManager::CRootSchemeManager(IModulesFactory* factory,
                                       FlowCore::IEnvironmentInterface* environment,
                                       IProcessor* processor)
    : CSchemeManager(factory, environment, processor),
      m_pRootProcessor(dynamic_cast<CProcessor*>(processor))
{
}

CRootSchemeManager::~CRootSchemeManager()
{
    // Has to happen here and not in the base destructor, which deletes the nodes: by then the
    // members and overrides that Stop uses are gone.
    if (ProcessorActive())
        Stop();
}

bool CRootSchemeManager::ProcessorActive()
{
    return m_pRootProcessor && m_pRootProcessor->Active();
}

int CRootSchemeManager::Open(const char* name)
{
    const int result = CSchemeManager::Open(name);
    if (result != 0)
        return result;
    // These are the values of the scheme itself. A profile opened later replaces position and size
    // and leaves the limits.
    if (xmlDoc.IsOpen())
        m_windowParams = SchemeWindowParams(xmlDoc.Doc()->DocumentNode());
    return 0;
}

int CRootSchemeManager::Start(bool useDefaultProfile)
{
    if (!GetEnvironment())
        PLCore::AssertFunction(__DATE__, kSourceFile, "CRootSchemeManager::Start", __LINE__,
                               "GetEnvironment()!=NULL");

    // Decides two things below: whether the nodes take their state from the scheme, and whether
    // the toolbars do. It turns false only for a readable profile with a matching name and
    // version.
    bool applySchemeDefaults = true;
    const std::string defaultProfile = DefaultProfileFileName();
    // Both marks belong to one start; left over from an earlier run they would make SaveProfile
    // rename a good profile.
    m_supersededProfileVersion.reset();
    m_unreadableProfile = false;
    if (useDefaultProfile) {
        std::error_code ec;
        if (std::filesystem::is_regular_file(defaultProfile, ec)) {
            PLCore::CXMLDocument profile(true);
            if (OpenProfileDocument(profile, defaultProfile.c_str()) == 0) {
                // For a scheme of version 3 and a profile of version 2 the match fails and 2 is
                // remembered, so the next save to this file first renames it with the suffix .2.
                if (ProfileMatchesScheme(profile, GetFileName(), GetVersion()))
                    applySchemeDefaults = false;
                else if (const int version = ProfileVersion(profile); version != GetVersion())
                    m_supersededProfileVersion = version;
            } else {
                // Keeps SaveProfile from writing over a file whose content could not be read.
                m_unreadableProfile = true;
                const std::string text = PLCore::FillPlaceholders(
                    Tr("Профиль по умолчанию \"%0\" не прочитан: %1"), defaultProfile.c_str(),
                    profile.GetOpenError().c_str());
                PLCore::LogEvent(text.c_str(), 0);
            }
            // This was only a check. OpenProfile reads the file again below, once the nodes are
            // initialized and can take their state.
            profile.Close();
        }
    }

    // Adds the first notifications to the processor while its worker is not yet running, so the
    // nodes' steps begin after their state has been restored.
    InitializeNodes(GetEnvironment(), applySchemeDefaults);

    if (applySchemeDefaults) {
        PLCore::CXmlNode toolbars =
            xmlDoc.IsOpen() ? xmlDoc.Doc()->DocumentNode().SelectSingleNode("scheme/toolbars")
                            : PLCore::CXmlNode();
        if (toolbars.IsElement()) {
            if (IMainWindowHost* host = GetMainWindowHost())
                host->LoadToolbarPositions(GetParent(), toolbars);
        }
    } else if (OpenProfile(defaultProfile.c_str(), nullptr) != 0) {
        // The nodes were initialized without the scheme's state because the profile looked usable,
        // so that state has to be loaded now.
        RestoreProfile();
    }

    PLCore::LogEvent(Tr("Запуск рабочего потока").c_str(), 0);

    if (ProcessorActive())
        PLCore::AssertFunction(__DATE__, kSourceFile, "CRootSchemeManager::Start", __LINE__,
                               "!m_pProcessor->Active()");
    // Tested again, so that a running worker is not started twice if execution goes on after the
    // assertion.
    if (m_pRootProcessor && !m_pRootProcessor->Active())
        m_pRootProcessor->ThreadStart();

    // Stop saves the profile, and FinalizeNodes finalizes the nodes, only while this is set.
    m_bInitialized = true;
    return 0;
}

int CRootSchemeManager::Stop()
{
    // Done while the worker still runs, so that nodes can work off what they hold. Running out of
    // time only brings up a warning; the stop goes on.
    if (!WaitForModulesReadyFinalize(m_readyTimeoutMs)) {
        Platform::MessageRequest box;
        box.caption = Tr("Завершения работы схемы");
        box.text = Tr("Вышло время ожидания готовности завершения работы");
        box.icon = Platform::MsgIcon::Warning;
        Platform::Dialogs::showMessage(box);
    }

    if (m_pRootProcessor) {
        // This only asks for the stop. The loop waits, with no overall limit, until the worker is
        // no longer active.
        m_pRootProcessor->ThreadStopAsync();
        // The processor's hand-offs to this thread must be served for it to finish.
        while (m_pRootProcessor->Active())
            Platform::PumpUntil([this] { return !m_pRootProcessor->Active(); },
                                std::chrono::milliseconds(100));
    }

    // The place matters: the worker has ended, so no step changes a node while it is being saved,
    // and the nodes are not finalized yet. Without a completed start there is no state worth
    // writing over the old profile.
    if (m_bInitialized)
        SaveProfile(DefaultProfileFileName().c_str(), nullptr);

    const int result = FinalizeNodes();

    // Counted after FinalizeNodes has emptied the wires, so packets that were merely still queued
    // are not reported. The count is global, not per scheme.
    const int leaked = FlowCore::GlobalPacketsCount();
    if (leaked > 0) {
        const std::string count = std::to_string(leaked);
        PLCore::LogEvent(
            PLCore::FillPlaceholders(Tr("Обнаружена утечка %0 пакетов"), count.c_str()).c_str(), 0);
    }
    return result;
}

int CRootSchemeManager::Close()
{
    // The base class deletes queues and nodes, which the worker must no longer be using.
    if (ProcessorActive())
        Stop();
    return CSchemeManager::Close();
}

int CRootSchemeManager::FinalizeNodes()
{
    if (ProcessorActive()) {
        const std::string expression = "!m_pProcessor->Active()\r\n(" +
                                       Tr("Перед финализацией схемы необходимо её остановить") +
                                       ")";
        PLCore::AssertFunction(__DATE__, kSourceFile, "CRootSchemeManager::FinalizeNodes",
                               __LINE__, expression.c_str());
    }
    return CSchemeManager::FinalizeNodes();
}

// Renames the marked profile by adding a suffix: main.plp becomes main.plp.2 for version 2, or
// main.plp.unreadable. A file already kept under that name is replaced. On false the old file is
// still in place and SaveProfile writes nothing.
bool CRootSchemeManager::KeepSupersededDefaultProfile()
{
    const std::string current = DefaultProfileFileName();
    const std::string kept =
        current + "." +
        (m_unreadableProfile ? std::string("unreadable")
                             : std::to_string(m_supersededProfileVersion.value_or(0)));
    std::error_code ec;
    std::filesystem::rename(current, kept, ec);
    // A file that no longer exists is not a failure: there is nothing to keep, so the marks are
    // cleared and the save goes ahead.
    if (ec && ec != std::errc::no_such_file_or_directory) {
        const std::string text = PLCore::FillPlaceholders(
            m_unreadableProfile
                ? Tr("Непрочитанный профиль по умолчанию \"%0\" не удалось сохранить как "
                     "\"%1\": %2; он не перезаписан")
                : Tr("Профиль по умолчанию другой версии схемы \"%0\" не удалось сохранить как "
                     "\"%1\": %2; он не перезаписан"),
            current.c_str(), kept.c_str(), ec.message().c_str());
        PLCore::LogEvent(text.c_str(), 0);
        return false;
    }
    if (!ec) {
        const std::string text = PLCore::FillPlaceholders(
            m_unreadableProfile
                ? Tr("Непрочитанный профиль по умолчанию сохранён как \"%0\"")
                : Tr("Профиль по умолчанию другой версии схемы сохранён как \"%0\""),
            kept.c_str());
        PLCore::LogEvent(text.c_str(), 0);
    }
    m_supersededProfileVersion.reset();
    m_unreadableProfile = false;
    return true;
}

int CRootSchemeManager::SaveProfile(const char* fileName, const char* name)
{
    // Only a save to the default name can destroy the marked file. Saving under another name
    // leaves the marks set for later.
    if ((m_supersededProfileVersion || m_unreadableProfile) && fileName &&
        fileName == DefaultProfileFileName() && !KeepSupersededDefaultProfile()) {
        m_lastProfileSave = -1;
        return m_lastProfileSave;
    }
    PLCore::CXMLDocument doc(true);
    OpenProfileDocument(doc, nullptr);
    PLCore::CXmlNode root = CreateProfileRoot(doc, GetFileName(), GetVersion());
    SerializeNodes(root, name);
    WriteProfileWindowState(root, GetEnvironment() ? GetParent() : nullptr, m_profilesMRU);
    m_lastProfileSave = doc.Save(fileName);
    if (m_lastProfileSave != 0) {
        const std::string file = fileName ? fileName : "";
        const int error = doc.GetSaveError();
        const std::string reason = error != 0 ? PLCore::GetErrorMessage(error) : std::string();
        const std::string text = PLCore::FillPlaceholders(
            Tr("Не удалось сохранить профиль \"%0\".\r\n%1"), file.c_str(), reason.c_str());
        Platform::MessageRequest box;
        box.caption = Tr("Ошибка");
        box.text = text;
        box.icon = Platform::MsgIcon::Error;
        Platform::Dialogs::showMessage(box);
    }
    return m_lastProfileSave;
}

int CRootSchemeManager::OpenProfile(const char* fileName, const char* /*name*/)
{
    PLCore::CXMLDocument doc(true);
    const int opened = OpenProfileDocument(doc, fileName);
    if (opened != 0)
        return opened;
    if (!ProfileMatchesScheme(doc, GetFileName(), GetVersion()))
        return -1;
    PLCore::CXmlNode profile = doc.Doc()->DocumentNode().FirstChildElement("profile");
    if (!profile)
        return -1;
    // The window state is read whatever the nodes return; the result speaks for the nodes alone.
    const int result = DeserializeNodes(profile, nullptr);
    ReadProfileWindowState(profile, GetEnvironment() ? GetParent() : nullptr, m_profilesMRU,
                           m_windowParams);
    return result;
}

int CRootSchemeManager::RestoreProfile()
{
    PLCore::CXmlNode scheme;
    if (xmlDoc.IsOpen())
        scheme = PLCore::GetElement(xmlDoc.Doc()->DocumentNode().SelectSingleNode("scheme"));
    if (!scheme) {
        PLCore::AssertFunction(__DATE__, kSourceFile, "CRootSchemeManager::RestoreProfile",
                               __LINE__, "(pElement = GetElement(pNode))!=NULL");
        return -1;
    }
    // Node elements have the same shape in a scheme as in a profile, so the same method restores
    // both. Unlike OpenProfile, this leaves the MRU list and the window parameters alone.
    const int result = DeserializeNodes(scheme, nullptr);
    if (PLCore::CXmlNode toolbars = scheme.FirstChildElement("toolbars")) {
        if (IMainWindowHost* host = GetMainWindowHost())
            host->LoadToolbarPositions(GetEnvironment() ? GetParent() : nullptr, toolbars);
    }
    return result;
}

std::string CRootSchemeManager::DefaultProfileFileName()
{
    return DefaultProfileFileNameOf(GetFileName());
}

void CRootSchemeManager::GetProfilesMRUList(std::vector<std::string>& list) const
{
    list = m_profilesMRU;
}

int CRootSchemeManager::SetProfilesMRUList(const std::vector<std::string>& list)
{
    m_profilesMRU = list;
    return static_cast<int>(m_profilesMRU.size());
}

} // namespace Controller
