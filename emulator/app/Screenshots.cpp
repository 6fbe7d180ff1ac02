// Writes pictures of the emulator window for review: the normal layout and the -d layout, with
// a model loaded, a client linked, the RF output on, a measurement and synchronisation shown.
// Runs under the offscreen platform; files go to the folder given as the first argument
// (scripts/screenshots.sh passes build/<preset>/screenshots), as emulator.png and
// emulator_debug.png. It is a program of its own because the emulator's window has the common
// library's code built in, which must not meet the shared library in one process.

#include <QApplication>
#include <QDir>
#include <QPixmap>

#include <cstdio>
#include <string>
#include <vector>

#include "MainForm.h"
#include "PlatformQt/QtDispatcher.h"
#include "PlatformQt/QtStartup.h"

namespace {

bool Save(const std::vector<std::string>& args, bool states, const QString& file)
{
    Emulator::TMainForm form(args);
    if (form.Terminated())
        return false;
    form.show();
    if (states) {
        form.MyWindowProc(Emulator::WM_LNK_CHANGED, true);
        form.MyWindowProc(Emulator::WM_PWR_CHANGED, true);
        form.MyWindowProc(Emulator::WM_MSR_CHANGED, true);
        form.MyWindowProc(Emulator::WM_SYNC_CHANGED, true);
    }
    QApplication::processEvents();
    form.adjustSize();
    QApplication::processEvents();
    const bool ok = form.grab().save(file);
    std::printf("%s %s\n", ok ? "wrote" : "failed", file.toStdString().c_str());
    return ok;
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    int rc = 0;
    {
        Platform::QtStartup startup;
        const QStringList args = QApplication::arguments();
        const QString dir = QDir(args.size() > 1 ? args[1] : QStringLiteral("screenshots")).absolutePath();
        QDir().mkpath(dir);
        // Port 0: the system picks a free one, so a running emulator is not disturbed.
        bool ok = Save({"-p", "0"}, false, dir + "/emulator.png");
        ok = Save({"-p", "0", "-d"}, true, dir + "/emulator_debug.png") && ok;
        startup.dispatcher().shutdown();
        rc = ok ? 0 : 1;
    }
    return rc;
}
