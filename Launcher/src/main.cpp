// bin/Launcher [scheme file] [/default] [/control] [/Automation] [Qt options such as -platform]
//
// The main program: opens and runs one scheme at a time in its main window, and answers
// controlling programs on its automation socket (see LauncherControl.h).

#include <QApplication>
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "FontWarmUp.h"
#include "MainUnit.h"
#include "OutsideControl.h"
#include "PlotaraImpl.h"
#include "Platform/Automation.h"
#include "Platform/Dialogs.h"
#include "Platform/Interpreter.h"
#include "Platform/Paths.h"
#include "PlatformQt/QtStartup.h"

// Fontconfig and D-Bus (reached through the desktop platform's accessibility and theme
// services on a display) keep blocks for the life of the process that LeakSanitizer would report.
extern "C" __attribute__((visibility("default"))) const char* __lsan_default_suppressions()
{
    return "leak:libfontconfig.so\nleak:libdbus-1.so\n";
}

// Qt's libraries are not instrumented: the hand-offs of its thread pool (painting in threads)
// go through locks ThreadSanitizer cannot see.
extern "C" __attribute__((visibility("default"))) const char* __tsan_default_suppressions()
{
    return "race:libQt6Core.so\nrace:libQt6Gui.so\n";
}

namespace {

// A server switch: "/" or "-" and the name, in any letter case.
bool HasServerSwitch(const std::vector<std::string>& arguments, const char* name)
{
    return std::any_of(arguments.begin(), arguments.end(), [name](const std::string& a) {
        if (a.size() < 2 || (a[0] != '/' && a[0] != '-'))
            return false;
        const std::string word = a.substr(1);
        const std::string wanted = name;
        return word.size() == wanted.size() &&
               std::equal(word.begin(), word.end(), wanted.begin(), [](char x, char y) {
                   return std::toupper(static_cast<unsigned char>(x)) == std::toupper(static_cast<unsigned char>(y));
               });
    });
}

// The offscreen platform's notes on what it cannot do (size hints, raising) are expected there.
void QuietPlatformNotes(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (message.startsWith(QLatin1String("This plugin does not support")))
        return;
    std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, message)));
}

// The application class as a local server: this program with "/Automation". `reason` gets what
// failed.
Platform::HRESULT RegisterServer(std::string* reason = nullptr)
{
    return Platform::SaveLocalServer({LauncherControl::CLSID_Plotara, LauncherControl::kPlotaraProgId,
                                      Platform::ProgramPath(), {"/Automation"}},
                                     reason);
}

// The exit status of a registration switch; a failure says why on the error output.
int RegistrationStatus(Platform::HRESULT hr, const std::string& reason, const char* what)
{
    if (Platform::Succeeded(hr))
        return 0;
    std::fprintf(stderr, "Launcher: %s failed (0x%08X): %s\n", what, static_cast<unsigned>(hr),
                 reason.empty() ? "no reason given" : reason.c_str());
    return 1;
}

int Run(int& argc, char** argv)
{
    // Relative names on the command line are the user's: the main window makes the program
    // folder current.
    std::error_code noFolder;
    const std::string startFolder = std::filesystem::current_path(noFolder).string();
    // The server switches come first: registering and unregistering need no window.
    const std::vector<std::string> all(argv + 1, argv + argc);
    if (HasServerSwitch(all, "REGSERVER")) {
        std::string reason;
        const Platform::HRESULT hr = RegisterServer(&reason);
        return RegistrationStatus(hr, reason, "the registration");
    }
    if (HasServerSwitch(all, "UNREGSERVER")) {
        std::string reason;
        const Platform::HRESULT hr = Platform::RemoveLocalServer(LauncherControl::CLSID_Plotara, &reason);
        return RegistrationStatus(hr, reason, "removing the registration");
    }
    // The font configuration is read beside Qt's start.
    Launcher::CFontWarmUp fonts;
    // Every ordinary start refreshes the registration.
    if (!HasServerSwitch(all, "AUTOMATION") && !HasServerSwitch(all, "EMBEDDING"))
        RegisterServer();
    qInstallMessageHandler(QuietPlatformNotes);
    QApplication app(argc, argv);
    // Qt has taken its own options out of the argument vector.
    std::vector<std::string> arguments(argv + 1, argv + argc);
    QApplication::setApplicationName(QStringLiteral("Plotara Launcher"));
    Platform::QtStartup startup;
    // Ctrl+C in the terminal, or the session ending: the window closes as for a close request.
    if (!Launcher::WatchTerminationSignals())
        std::fprintf(stderr,
                     "Launcher: SIGTERM and SIGINT end the program without stopping the scheme\n");
    // Nodes create the expression interpreter by its class id.
    Platform::RegisterInterpreterClass(Platform::ClassRegistry::instance());

    // The per-process automation socket, which serves the close requests.
    Platform::AutomationServer server;
    Platform::HRESULT hr = server.start();
    if (Platform::Succeeded(hr))
        hr = Launcher::RegisterLauncherControl(server);
    // The application object: under this process's class id for a controlling program, else
    // under the class's own. Started for a client ("/Automation"), the program ends when the
    // last application object is released.
    const bool perProcess = std::any_of(arguments.begin(), arguments.end(), [](const std::string& a) {
        return a.find("/control") != std::string::npos;
    });
    const bool forClient = HasServerSwitch(arguments, "AUTOMATION") || HasServerSwitch(arguments, "EMBEDDING");
    if (Platform::Succeeded(hr))
        hr = Launcher::RegisterPlotaraClass(server, perProcess, forClient ? std::function<void()>([] {
            QCoreApplication::quit();
        }) : std::function<void()>());
    if (Platform::Failed(hr))
        std::fprintf(stderr, "Launcher: outside control is not available (0x%08X)\n",
                     static_cast<unsigned>(hr));

    // The window is the first to use fonts.
    fonts.Finish();
    int status = 0;
    {
        Launcher::SLauncherSetup setup;
        setup.arguments = arguments;
        setup.startFolder = startFolder;
        auto form = std::make_unique<Launcher::TMainForm>(setup);
        form->OnClosed = [] { QCoreApplication::quit(); };
        Launcher::SetCloseRequestTarget(form.get());
        Launcher::SetPlotaraTarget(form.get());
        if (!form->TerminateRequested())
            form->show();
        // The window is built and the scheme opened (or not): a controlling program may go on.
        Launcher::PostStartupSignal();
        if (form->TerminateRequested())
            status = 1;
        else
            app.exec();
        Launcher::SetCloseRequestTarget(nullptr);
        Launcher::SetPlotaraTarget(nullptr);
        form.reset();
    }
    server.stop();
    return status;
}

} // namespace

int main(int argc, char** argv)
{
    try {
        return Run(argc, argv);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "Launcher: %s\n", e.what());
        Platform::Dialogs::showMessage({"Plotara Launcher", e.what(), Platform::MsgButtons::Ok,
                                        Platform::MsgIcon::Error});
    } catch (...) {
        Platform::Dialogs::showMessage({"Plotara Launcher", "", Platform::MsgButtons::Ok,
                                        Platform::MsgIcon::Error});
    }
    return 1;
}
