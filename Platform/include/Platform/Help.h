#pragma once
// The help viewer and the application's help handler.
//
// Help is HTML shown by the desktop's handler for files. A viewer backend is handed a file URL
// (never a command line); GUI programs install the Qt one (QDesktopServices, which runs the
// desktop's opener without a shell). Without a backend there is no viewer.
//
// The application's help handler answers help requests of forms (F1 with a help context): the
// handler installed last is asked first; removing a handler uncovers the one installed before it.

#include <cstdint>
#include <functional>
#include <string>

#include "Platform/Export.h"

namespace Platform {

class PLATFORM_API IHelpViewer {
public:
    virtual ~IHelpViewer();
    // Opens a "file://" URL (with a fragment naming the place in the page, if any) with the
    // desktop's handler; false when it could not be handed over.
    virtual bool open(const std::string& url) = 0;
    // Closes what the viewer opened, as far as it can (a desktop browser stays open).
    virtual void closeAll() {}
};

class PLATFORM_API HelpViewer {
public:
    // Installs the backend (null: none). The caller keeps ownership.
    static void setBackend(IHelpViewer* backend);
    static IHelpViewer* backend();
};

// "file://" URL of an absolute path, with the fragment after "#" when it is not empty. Every
// byte other than letters, digits, "-._~" and "/" (and for the fragment also the sub-delimiters,
// ":" and "@") is percent-encoded, so blanks, "#", "?" and non-ASCII names survive the trip.
PLATFORM_API std::string FileUrl(const std::string& absolutePath, const std::string& fragment = {});

// Help commands of the application's help handler.
enum HelpCommand : std::uint16_t {
    HelpContext = 1,        // show the topic of the context number given as data
    HelpQuit = 2,           // the program ends
    HelpContextPopup = 8,   // as HelpContext, in a pop-up
};

// Answers a help command; `callHelp` set to true asks for the default handling as well. True
// when the command was handled.
using HelpHandler = std::function<bool(std::uint16_t command, int data, bool& callHelp)>;

// Installs a handler over the current one; the result identifies it for RemoveHelpHandler.
PLATFORM_API int InstallHelpHandler(HelpHandler handler);
// Removes the handler wherever it is in the stack (an unknown id does nothing).
PLATFORM_API void RemoveHelpHandler(int id);
// Asks the current handler; false when there is none or it did not handle the command.
PLATFORM_API bool ApplicationHelpCommand(std::uint16_t command, int data);

} // namespace Platform
