/*
 * Ties the saved state of a scheme, a profile, to that scheme and stores the state of the main
 * window in it. CreateProfileRoot writes the scheme name and version into the root element, and
 * ProfileMatchesScheme later compares the two before a profile is used. The window functions write
 * and read back toolbars, the MRU list and the bounds under the same root. They reach the window
 * through one host pointer shared by the whole process and leave out the steps that need it while
 * it is null.
 */
#include "Controller/Profiles.h"

#include <atomic>

#include "FlowCore/CommonLib.h"
#include "OrbelanCommon/Diagnostics.h"
#include "OrbelanCommon/XMLLibrary.h"
#include "Platform/Text.h"

namespace Controller {

namespace {
// Atomic, so the pointer may be set and fetched on different threads. That covers the pointer
// alone: the host has to outlive every use of a fetched value.
std::atomic<IMainWindowHost*> g_mainWindowHost{nullptr};

} // namespace

IMainWindowHost::~IMainWindowHost() = default;

void SetMainWindowHost(IMainWindowHost* host) { g_mainWindowHost.store(host); }
IMainWindowHost* GetMainWindowHost() { return g_mainWindowHost.load(); }

std::string ProfileSchemeName(const std::string& schemeFileName)
{
    return FlowCore::ExExtractFileName(schemeFileName);
}

std::string DefaultProfileFileNameOf(const std::string& schemeFileName)
{
    const std::string folder = FlowCore::GetPLDir(FlowCore::dirDefProfiles);
    const std::string base = ProfileSchemeName(schemeFileName);
    // With a folder of /p and a base name of main this gives /p/main.plp.
    return PLCore::FillPlaceholders("%0/%1.plp", folder.c_str(), base.c_str());
}

bool ProfileMatchesScheme(const PLCore::CXMLDocument& profile, const std::string& schemeFileName,
                          int version)
{
    if (!profile.IsOpen())
        return false;
    const PLCore::CXmlNode root = profile.Doc()->DocumentNode();
    const std::string scheme = PLCore::GetNodeStringValue(root, "profile/@scheme");
    // Names are compared in upper case, so Main matches main. The version has to be equal; a newer
    // one fails just as an older one does.
    return Platform::Utf8ToUpper(scheme) ==
               Platform::Utf8ToUpper(ProfileSchemeName(schemeFileName)) &&
           ProfileVersion(profile) == version;
}

int ProfileVersion(const PLCore::CXMLDocument& profile)
{
    if (!profile.IsOpen())
        return 0;
    // The default of 0 is also the answer for a closed document, so a caller can't tell the two
    // cases apart.
    return PLCore::GetNodeIntValue(profile.Doc()->DocumentNode(), "profile/@version", 0);
}

int OpenProfileDocument(PLCore::CXMLDocument& doc, const char* fileName)
{
    // Set before Open, so that they are in force while the file is read. SaveProfile passes a null
    // name to get a document to fill, the other callers a path to read.
    doc.SetSignature(kProfileSignature);
    doc.SetCompression(true);
    doc.SetShowMessages(true);
    return doc.Open(fileName);
}

PLCore::CXmlNode CreateProfileRoot(PLCore::CXMLDocument& doc, const std::string& schemeFileName,
                                   int version)
{
    if (!doc.IsOpen())
        return {};
    PLCore::CXmlNode root = PLCore::AddElement(doc.Doc()->DocumentNode(), "profile");
    PLCore::AddAttribute(root, "scheme", ProfileSchemeName(schemeFileName));
    PLCore::AddAttribute(root, "version", version);
    return root;
}

void WriteProfileWindowState(PLCore::CXmlNode profile, FlowCore::TWinControl* owner,
                             const std::vector<std::string>& mruList)
{
    IMainWindowHost* host = GetMainWindowHost();

    PLCore::CXmlNode toolbars = PLCore::GetElementOrCreate(profile, "toolbars");
    PL_ASSERT(toolbars);
    if (toolbars && host)
        host->SaveToolbarPositions(owner, toolbars);

    PLCore::CXmlNode profiles = PLCore::GetElementOrCreate(profile, "profiles");
    PL_ASSERT(profiles);
    if (profiles) {
        for (const std::string& entry : mruList)
            PLCore::AddAttribute(PLCore::AddElement(profiles, "mru"), "name", entry);
    }

    PLCore::CXmlNode window = PLCore::AddElement(profile, "window");
    // The bounds of a maximized window are not written. Its window element stays without
    // attributes, which read back as 0.
    if (window && host && !host->IsMaximized()) {
        int left = 0, top = 0, width = 0, height = 0;
        host->GetBounds(left, top, width, height);
        PLCore::AddAttribute(window, "left", left);
        PLCore::AddAttribute(window, "top", top);
        PLCore::AddAttribute(window, "width", width);
        PLCore::AddAttribute(window, "height", height);
    }
}

void ReadProfileWindowState(PLCore::CXmlNode profile, FlowCore::TWinControl* owner,
                            std::vector<std::string>& mruList, SWindowParams& window)
{
    // The caller's list is replaced, not extended, and only if the profile has this element;
    // otherwise it stays as it was.
    if (PLCore::CXmlNode profiles = profile.FirstChildElement("profiles")) {
        mruList.clear();
        for (const PLCore::CXmlNode& mru : profiles.ChildElements("mru"))
            mruList.push_back(PLCore::GetNodeStringValue(mru, "@name"));
    }
    if (PLCore::CXmlNode toolbars = profile.FirstChildElement("toolbars")) {
        if (IMainWindowHost* host = GetMainWindowHost())
            host->LoadToolbarPositions(owner, toolbars);
    }
    if (PLCore::CXmlNode element = profile.FirstChildElement("window")) {
        window.left = PLCore::GetNodeIntValue(element, "@left", 0);
        window.top = PLCore::GetNodeIntValue(element, "@top", 0);
        window.width = PLCore::GetNodeIntValue(element, "@width", 0);
        window.height = PLCore::GetNodeIntValue(element, "@height", 0);
    } else {
        // Without saved bounds the size is zero and the position is marked as not set. Neither
        // branch touches the minimum and maximum sizes, so those taken from the scheme stay in
        // force.
        window.width = 0;
        window.height = 0;
        window.left = kNoWindowPosition;
        window.top = kNoWindowPosition;
    }
}

SWindowParams SchemeWindowParams(PLCore::CXmlNode schemeDocument)
{
    SWindowParams p;
    p.width = PLCore::GetNodeIntValue(schemeDocument, "scheme/@width", 0);
    p.height = PLCore::GetNodeIntValue(schemeDocument, "scheme/@height", 0);
    p.maxHeight = PLCore::GetNodeIntValue(schemeDocument, "/scheme/@maxheight", 0);
    p.maxWidth = PLCore::GetNodeIntValue(schemeDocument, "/scheme/@maxwidth", 0);
    p.minHeight = PLCore::GetNodeIntValue(schemeDocument, "/scheme/@minheight", 0);
    p.minWidth = PLCore::GetNodeIntValue(schemeDocument, "/scheme/@minwidth", 0);
    // A scheme gives a size and limits but no position; only a profile can supply one.
    p.left = kNoWindowPosition;
    p.top = kNoWindowPosition;
    return p;
}

} // namespace Controller
