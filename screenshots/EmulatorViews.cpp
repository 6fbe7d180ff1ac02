// Views of the instrument emulator's window: the normal layout, and the -d layout with a client
// linked, the RF output on, a measurement and synchronisation shown. The models come from Data
// beside the program; port 0 lets the system pick a free port, so a running emulator is not
// disturbed.

#include <QApplication>
#include <string>
#include <vector>

#include "MainForm.h"
#include "Views.h"

namespace {

QPixmap GrabEmulator(const std::vector<std::string>& args, bool states)
{
    Emulator::TMainForm form(args);
    if (form.Terminated())
        return {};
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
    return form.grab();
}

} // namespace

void AddEmulatorViews(std::vector<View>& views)
{
    views.push_back({"emulator", [] { return GrabEmulator({"-p", "0"}, false); }});
    views.push_back({"emulator_debug", [] { return GrabEmulator({"-p", "0", "-d"}, true); }});
}
