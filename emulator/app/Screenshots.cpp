// Writes pictures of the emulator window for review: the normal layout and the -d layout, with
// a model loaded, a client linked, the RF output on, a measurement and synchronisation shown.
// Runs under the offscreen platform; files go to <build>/screenshots/emulator*.png.

#include <QApplication>
#include <QDir>
#include <QPixmap>

#include <cstdio>
#include <string>
#include <vector>

#include "MainForm.h"
#include "PlatformQt/QtDispatcher.h"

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
    Platform::QtDispatcher dispatcher;
    Platform::UiDispatcher::install(&dispatcher);
    const QString dir = QStringLiteral(PLOTARA_BINARY_DIR) + "/screenshots";
    QDir().mkpath(dir);
    // Port 0: the system picks a free one, so a running emulator is not disturbed.
    bool ok = Save({"-p", "0"}, false, dir + "/emulator.png");
    ok = Save({"-p", "0", "-d"}, true, dir + "/emulator_debug.png") && ok;
    dispatcher.shutdown();
    Platform::UiDispatcher::install(nullptr);
    return ok ? 0 : 1;
}
