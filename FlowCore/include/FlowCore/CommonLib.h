#pragma once
// Where files live, path tokens, the configuration file, the per-user folder tree, and a few
// string and file-name helpers.
//
// Folders on this platform (every folder without a trailing slash; each derived folder is its
// parent's value plus the suffix, so moving a base moves everything below it):
//
//   base          CONFIG    = $XDG_CONFIG_HOME, else $HOME/.config
//                 DATA      = $XDG_DATA_HOME, else $HOME/.local/share
//                 DOCUMENTS = $XDG_DOCUMENTS_DIR, else XDG_DOCUMENTS_DIR of
//                             CONFIG/user-dirs.dirs, else $HOME/Documents
//                 (relative values of the XDG variables are ignored; without HOME the
//                 password database's home folder is used, and without that the base is
//                 empty, the suffix is still appended)
//
//   dirApplication  folder of the running program (/proc/self/exe)       [application]
//   dirMaker        CONFIG/Orbelan
//   dirConfig       CONFIG/Orbelan/Plotara                                [config]
//   dirWork         same as dirUser                                       [work]
//   dirShared       DATA/orbelan shared                                   [shared]
//   dirDetectors    dirConfig/detectors                                   [detectors]
//   dirMarkers      dirConfig/markers                                     [markers]
//   dirSchemes      dirApplication/schemes                                [schemes]
//   dirResources    dirSchemes/resources                                  [resources]
//   dirPlugins      dirApplication/Plugins (the module factory's folder)   [plugins]
//   dirHelp         dirApplication/help                                   [help]
//   dirUser         DOCUMENTS/orbelan plotara                             [user]
//   dirProfiles     dirConfig/profiles                                    [profiles]
//   dirDefProfiles  dirConfig/defprofiles                                 [defprofiles]
//   dirCalKits      dirConfig/calkits                                     [calkits]
//   dirDocuments    DOCUMENTS
//
// Stored paths may come from installations that wrote "\" as the separator: FormatPath turns
// every "\" into "/", and the file-name helpers split at both.

#include <string>

#include "FlowCore/Export.h"

namespace FlowCore {

enum EPlotaraDirectories {
    dirApplication = 0,
    dirMaker = 1,
    dirConfig = 2,
    dirWork = 3,
    dirShared = 4,
    dirDetectors = 5,
    dirMarkers = 6,
    dirSchemes = 7,
    dirResources = 8,
    dirPlugins = 9,
    dirHelp = 10,
    dirUser = 11,
    dirProfiles = 12,
    dirDefProfiles = 13,
    dirCalKits = 14,
    dirDocuments = 15,
};

// The folder (see the table above); a value outside 0-15 gives an empty string.
FLOWCORE_API std::string GetPLDir(EPlotaraDirectories dir);

// Expands every token ("[schemes]", "[config]" ..., any letter case) into its folder and turns
// "\" into "/". An empty path stays empty.
FLOWCORE_API std::string FormatPath(const std::string& path);

// Folds the known folders of a full path back into tokens, deepest folders first (a path in the
// documents folder of the product folds to "[user]", never to "[work]"). Folders are matched as
// the file system matches them, letter case included ("Orbelan Plotara" beside "orbelan
// plotara" is another folder and keeps its name). An empty path stays empty.
FLOWCORE_API std::string UnformatPath(const std::string& path);

// dirConfig + "/config.xml".
FLOWCORE_API std::string GetConfigFileName();

// Creates the per-user folder tree and copies the installation's defaults (the folder "config"
// beside the program) into it; a file the user already has is never replaced. 0 when the tree is
// complete, 1 on the first folder that cannot be created or when config.xml or MathPreset.xml
// cannot be copied (the later steps are then not done).
FLOWCORE_API int AllocateUserProfiles();

// Replaces every occurrence of `find` (ignoring letter case) in `text` by `replacement` (as
// given). The search begins again at the start after each replacement, so a replacement that
// forms `find` again with the text around it is replaced again ("abb", "ab" -> "a" gives "a").
// When the replacement itself contains `find`, the search goes on behind the inserted text.
// A chain of such new occurrences that goes beyond 262144 replacements or a text of 16 MiB
// (one that would not end, or would outgrow memory) is reported through the assertion dialog and
// cut off there: the rest of the text is then searched once, behind each inserted text.
// An empty `find` changes nothing. Always 0.
FLOWCORE_API int ReplaceString(std::string& text, const std::string& find,
                               const std::string& replacement);

// A number written with "." or "," as its decimal separator. Throws std::invalid_argument when
// the text is not a number (also when it holds both characters, as in "1,234.5").
FLOWCORE_API double StrToDouble(const std::string& text);

// Writes `count` bytes as base-32 digits (0-9, a-v), five bits a digit, most significant bit
// first, followed by a terminating zero: ceil(8 * count / 5) digits, which `out` must have room
// for (plus the terminator). Always 0.
FLOWCORE_API int conv_to_alphanumeric(const unsigned char* data, int count, char* out);

// File name without folder and extension.
FLOWCORE_API std::string ExExtractFileName(const std::string& path);
// Extension without its dot.
FLOWCORE_API std::string ExExtractFileExt(const std::string& path);
// Name, ".", extension ("readme" gives "readme.").
FLOWCORE_API std::string ExExtractFullFileName(const std::string& path);

} // namespace FlowCore
