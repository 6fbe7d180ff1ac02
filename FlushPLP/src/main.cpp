// The profile utility: lists, deletes and copies the default profiles of the measurement
// environment. No command line.

#include <QApplication>

#include <exception>

#include "FlushForm.h"
#include "OrbelanComponents/OrbMessageBox.h"
#include "Platform/Translate.h"
#include "PlatformQt/QtDispatcher.h"
#include "PlatformQt/QtStartup.h"

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    Platform::QtStartup startup;
    int rc = 0;
    try {
        FlushPLP::TForm1 form;
        QObject::connect(&form, &QDialog::finished, &app, &QApplication::quit);
        form.show();
        rc = QApplication::exec();
    } catch (const std::exception& e) {
        OrbComp::OrbMessageBox(nullptr, e.what(),
                               Platform::Translate(FlushPLP::kDomain, "Flush PLP"), 0x10);
        rc = 1;
    }
    startup.dispatcher().shutdown();
    return rc;
}
