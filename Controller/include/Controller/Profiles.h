#pragma once
// Profiles: what the user changed while working with one scheme, kept in a ".plp" file.
//
// A profile file is a compressed XML document: the four bytes "PLP" 0x01, then one zlib stream
// of the XML text (declared windows-1251, not indented):
//
//   <profile scheme="Demo" version="3">
//     <node name="...">    one per node that saved its state
//       <parameters>...</parameters>
//     </node>
//     <toolbars>...</toolbars>             toolbar positions of the main window
//     <profiles><mru name="..."/>...</profiles>   recently used profile files
//     <window left=".." top=".." width=".." height=".."/>   empty while maximised
//   </profile>
//
// Files are saved to a temporary file beside the target and renamed over it, so a failed save
// never destroys the previous profile.
//
// The pieces here are the file-level half of the root scheme's profile operations; the root
// scheme manager adds the nodes.

#include <string>
#include <vector>

#include "Controller/Export.h"
#include "FlowCore/Environment.h"
#include "OrbelanCommon/XMLDocument.h"
#include "OrbelanCommon/XmlDom.h"

namespace Controller {

// The signature of profile files.
inline constexpr char kProfileSignature[] = "PLP\x01";
// A window position that means "no position".
inline constexpr int kNoWindowPosition = 2147483647;

// The main window's size limits (0: no limit) and its position and size. The main program reads
// it after opening and starting a scheme.
struct SWindowParams {
    int maxHeight = 0;
    int maxWidth = 0;
    int minHeight = 0;
    int minWidth = 0;
    int left = kNoWindowPosition;
    int top = kNoWindowPosition;
    int width = 0;
    int height = 0;
};

// What profiles need of the main window. The window layer installs one; without it there is no
// main window: profiles then store an empty `window` element and no toolbar positions.
class CONTROLLER_API IMainWindowHost {
public:
    virtual ~IMainWindowHost();
    virtual bool IsMaximized() = 0;
    virtual void GetBounds(int& left, int& top, int& width, int& height) = 0;
    // Writes the positions of the toolbars below `owner` into `node` (`toolbar` / `value`
    // elements), and reads them back.
    virtual void SaveToolbarPositions(FlowCore::TWinControl* owner, PLCore::CXmlNode node) = 0;
    virtual void LoadToolbarPositions(FlowCore::TWinControl* owner, PLCore::CXmlNode node) = 0;
};

// Installs the host (not owned; null removes it). User-interface thread.
CONTROLLER_API void SetMainWindowHost(IMainWindowHost* host);
CONTROLLER_API IMainWindowHost* GetMainWindowHost();

// The scheme name a profile records: the file name without folder and extension.
CONTROLLER_API std::string ProfileSchemeName(const std::string& schemeFileName);
// The default profile of a scheme file: "<default-profiles folder>/<base name>.plp".
CONTROLLER_API std::string DefaultProfileFileNameOf(const std::string& schemeFileName);
// True when the profile's `scheme` attribute names this scheme file (letter case ignored) and
// its `version` (0 when absent) equals `version`.
CONTROLLER_API bool ProfileMatchesScheme(const PLCore::CXMLDocument& profile,
                                         const std::string& schemeFileName, int version);
// The scheme version an open profile records (its `version`, 0 when absent).
CONTROLLER_API int ProfileVersion(const PLCore::CXMLDocument& profile);

// Prepares `doc` for the profile format (compression on, signature "PLP" 0x01, messages
// shown) and opens `fileName` (null: a new document). The result of CXMLDocument::Open.
CONTROLLER_API int OpenProfileDocument(PLCore::CXMLDocument& doc, const char* fileName);

// Appends the `profile` element with the scheme's name and version to a new document.
CONTROLLER_API PLCore::CXmlNode CreateProfileRoot(PLCore::CXMLDocument& doc,
                                                  const std::string& schemeFileName, int version);

// Writes `toolbars` (positions of the toolbars below `owner`), `profiles` (one `mru` per
// entry) and `window` under the profile element, in this order.
CONTROLLER_API void WriteProfileWindowState(PLCore::CXmlNode profile, FlowCore::TWinControl* owner,
                                            const std::vector<std::string>& mruList);

// Reads them back: the MRU list is replaced when `profiles` exists; toolbar positions are
// restored when `toolbars` exists; position and size come from `window` (0 for a missing
// attribute), or, without `window`, width and height 0 and no position. Size limits stay.
CONTROLLER_API void ReadProfileWindowState(PLCore::CXmlNode profile, FlowCore::TWinControl* owner,
                                           std::vector<std::string>& mruList,
                                           SWindowParams& window);

// The window parameters a scheme document sets: size and size limits from the `scheme`
// element (0 when absent), no position.
CONTROLLER_API SWindowParams SchemeWindowParams(PLCore::CXmlNode schemeDocument);

} // namespace Controller
