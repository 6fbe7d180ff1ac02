// The instrument emulator: a window over a TCP server that plays the instrument's side of the
// device protocol. With PLOTARA_UNATTENDED set, message boxes are answered unattended and
// written to standard error instead of being shown (tests and runs without a person).

#include <QApplication>

#include <exception>
#include <string>
#include <vector>

#include "MainForm.h"
#include "Platform/Dialogs.h"
#include "Platform/Translate.h"
#include "PlatformQt/QtDispatcher.h"
#include "PlatformQt/QtStartup.h"

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    Platform::QtStartup startup;
    QApplication::setApplicationName(
        QString::fromStdString(Platform::Translate("Emulator", "Эмулятор")));

    int rc = 0;
    try {
        std::vector<std::string> args;
        const QStringList arguments = QApplication::arguments();
        for (int i = 1; i < arguments.size(); ++i)
            args.push_back(arguments[i].toStdString());
        Emulator::TMainForm form(args);
        if (form.Terminated()) {
            rc = 1;
        } else {
            if (form.StartMinimised())
                form.showMinimized();
            else
                form.show();
            rc = QApplication::exec();
        }
    } catch (const std::exception& e) {
        Platform::MessageRequest box;
        box.caption = Platform::Translate("Emulator", "Эмулятор");
        box.text = e.what();
        box.icon = Platform::MsgIcon::Error;
        Platform::Dialogs::showMessage(box);
        rc = 1;
    }
    startup.dispatcher().shutdown();
    return rc;
}
