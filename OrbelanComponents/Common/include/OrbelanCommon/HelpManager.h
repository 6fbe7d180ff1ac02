#pragma once
// CHelpManager: the help of the open scheme. The help that belongs to a scheme is HTML, shipped
// under the installation's help folder in one of two forms:
//
//   - a folder: <help>/<name>/index.html (or index.htm) and the topic pages under it;
//   - a single page: <help>/<name>.html (or .htm), whose topics are anchors.
//
// SetHtmlHelpFile takes such a folder or page, or the name of the compiled help file the scheme
// names ("<help>/<name>.chm"), which stands for the folder or page of the same base name. Topics
// and context numbers are shown by the desktop's handler for files (Platform::HelpViewer).
//
// Context numbers are mapped to topics by a text file beside the start page: "context.map" in
// the folder, "<name>.map" beside a single page. Its lines read "<number>=<topic>"; blank lines
// and lines starting with "#" or ";" are skipped. An unmapped context shows the start page, and
// so does every context when the map is no regular file or larger than 1 MiB.
//
// A topic is a path inside the help folder, optionally with "#anchor" ("html/setup.htm#ports");
// in a single page it names an anchor: the part after "#", or else the topic's file name
// without its extension. A topic that would leave the help folder shows the start page.
//
// The manager answers the application's help requests (Platform::ApplicationHelpCommand) while
// it exists. User-interface thread only.

#include <cstdint>
#include <string>

#include "OrbelanCommon/Export.h"

namespace PLCore {

class ORBCOMMON_API CHelpManager {
public:
    // The argument is not used (callers pass null).
    explicit CHelpManager(const char* unused = nullptr);
    ~CHelpManager();
    CHelpManager(const CHelpManager&) = delete;
    CHelpManager& operator=(const CHelpManager&) = delete;

    // 0: the help is set; -1: there is no such help ("Не найден файл справки" and the name are
    // shown); otherwise the error code of the failed viewer start (shown as a warning).
    int SetHtmlHelpFile(const char* fileName);
    // Shows the topic of a context number; -1 (with a message) when no help is set.
    int ShowContext(int context);
    // Shows a topic; -1 (with a message) when no help is set.
    int ShowTopic(const char* topic);
    // The application's help handler: commands 1 (context) and 8 (context pop-up) show the
    // context `data`. Not loaded: false for every command but 2 (quit); loaded: true.
    bool OnHelpEvent(std::uint16_t command, int data, bool& callHelp);
    // Closes what the viewer opened and forgets that help was set. Always true.
    bool CloseHtmlHelp();
    // 0 when a help viewer is available; otherwise shows a warning and returns the error code.
    int LoadHtmlHelp();

    bool IsLoaded() const { return m_loaded; }
    const std::string& GetHelpFileName() const { return m_fileName; }

    // The start page of the HTML help that `fileName` stands for (see above); empty when there
    // is none. The main program uses it to decide whether a scheme has help.
    static std::string FindHtmlHelp(const std::string& fileName);
    // `relative` as a path inside `folder` (a leading "/" counts as the folder's own root);
    // empty when it would leave the folder or names nothing below it. Topics and the help names
    // schemes give are confined to the help folder with it.
    static std::string PathInFolder(const std::string& folder, const std::string& relative);

private:
    int Open(const std::string& topic, bool isContext, int context);

    int m_handlerId = 0;
    std::string m_fileName;    // as given
    std::string m_startPage;   // absolute path of the start page
    bool m_folder = false;     // the folder form (else a single page)
    bool m_loaded = false;
};

} // namespace PLCore
