// Views of the Launcher: the main window with the demo scheme running, and the start-up splash.

#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QTemporaryDir>
#include <memory>

#include "About.h"
#include "FlowCoreGui/Docking.h"
#include "MainUnit.h"
#include "OrbelanCommon/Diagnostics.h"
#include "TestSupport/TempHome.h"
#include "Platform/UiDispatcher.h"
#include "Views.h"

namespace {

// The Launcher's per-user files go to a temporary home, the build's demo scheme and node
// libraries are used.
struct LauncherHome {
    LauncherHome()
    {
        env.set("XDG_CONFIG_HOME", (home.path() + "/config").toUtf8().constData());
        env.set("XDG_DATA_HOME", (home.path() + "/data").toUtf8().constData());
        env.set("XDG_DOCUMENTS_DIR", (home.path() + "/docs").toUtf8().constData());
    }
    QTemporaryDir home;
    ScopedEnv env;
};

std::unique_ptr<Launcher::TMainForm> MakeLauncher(const std::vector<std::string>& arguments)
{
    Launcher::SLauncherSetup setup;
    setup.arguments = arguments;
    return std::make_unique<Launcher::TMainForm>(setup);
}

// The window with a caption bar drawn above it (grab() leaves the frame out).
QPixmap WithCaption(QWidget& window)
{
    const QPixmap body = window.grab();
    const int bar = 26;
    QPixmap picture(body.width(), body.height() + bar);
    picture.fill(QColor(0x3C, 0x5A, 0x8C));
    QPainter painter(&picture);
    painter.setPen(Qt::white);
    QFont font = window.font();
    font.setBold(true);
    painter.setFont(font);
    painter.drawText(QRect(10, 0, body.width() - 20, bar), Qt::AlignVCenter | Qt::AlignLeft,
                     window.windowTitle());
    painter.drawPixmap(0, bar, body);
    return picture;
}

QPixmap MainWindowWithScheme()
{
    LauncherHome home;
    auto form = MakeLauncher({"/control", "demo"});
    form->resize(760, 480);
    form->show();
    Launcher::TMainForm::HostCommand(form.get(), "device_info", "000123 K4T-20");
    PLCore::LogEvent("Схема \"Demo\" запущена", 1);
    QApplication::processEvents();
    const QPixmap picture = WithCaption(*form);
    form.reset();
    return picture;
}

QPixmap MainMenuOpen()
{
    LauncherHome home;
    auto form = MakeLauncher({"/control", "demo"});
    form->resize(760, 480);
    form->show();
    QApplication::processEvents();
    QPixmap picture = WithCaption(*form);
    FlowGui::TTBCustomItem* file = form->MainMenu()->Items()->Item(0);
    QMenu* menu = file->Menu();
    menu->popup(form->mapToGlobal(QPoint(2, form->MainMenu()->geometry().bottom() + 2)));
    QApplication::processEvents();
    {
        QPainter painter(&picture);
        painter.drawPixmap(menu->pos() - form->pos() + QPoint(0, 26), menu->grab());
    }
    menu->hide();
    form.reset();
    return picture;
}

QPixmap Splash()
{
    LauncherHome home;
    auto form = MakeLauncher({"/control"});
    std::unique_ptr<Launcher::TfrmAbout> splash(form->ShowAbout(false));
    QApplication::processEvents();
    return splash->grab();
}

// The About box once the digest is shown, over a small installation of its own.
QPixmap AboutBox()
{
    LauncherHome home;
    const std::string root = (home.home.path() + "/install").toStdString();
    WriteFile(root + "/Launcher", "program");
    WriteFile(root + "/Plugins/libNodeConst.so", "library");
    auto form = MakeLauncher({"/control"});
    std::unique_ptr<Launcher::TfrmAbout> about(form->CreateAbout(false, root + "/Launcher"));
    about->show();
    Platform::PumpUntil([&] { return about->LabelIdent->text().startsWith(QStringLiteral("Идентификационные")); },
                        std::chrono::seconds(20));
    QApplication::processEvents();
    return about->grab();
}

} // namespace

void AddLauncherViews(std::vector<View>& views)
{
    views.push_back({"launcher_main_window", MainWindowWithScheme});
    views.push_back({"launcher_file_menu", MainMenuOpen});
    views.push_back({"launcher_splash", Splash});
    views.push_back({"launcher_about", AboutBox});
}
