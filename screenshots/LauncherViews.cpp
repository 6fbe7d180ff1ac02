// Views of the Launcher: the main window with the demo scheme running, its menus, status panels
// and profile dialogs, the start-up splash and the About box.

#include <QApplication>
#include <QFileDialog>
#include <QHeaderView>
#include <QTreeView>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QToolButton>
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

// The window with menu `index` of the menu bar open (and, when `sub` is given, that submenu
// item of it open beside it).
QPixmap MenuOpen(int index, int sub = -1, bool withProfiles = false)
{
    LauncherHome home;
    auto form = MakeLauncher({"/control", "demo"});
    form->resize(760, 480);
    form->show();
    if (withProfiles) {
        const std::string folder = (home.home.path() + "/profiles").toStdString();
        for (const char* name : {"Калибровка.plp", "Ночной прогон.plp", "default.plp"})
            form->ProfileMRUAdd(folder + "/" + name);
    }
    QApplication::processEvents();
    QPixmap picture = WithCaption(*form);
    FlowGui::TTBCustomItem* item = form->MainMenu()->Items()->Item(index);
    QMenu* menu = item->Menu();
    // Below the item's button in the menu bar.
    const QToolButton* button = form->MainMenu()->ButtonOf(item);
    menu->popup(button->mapToGlobal(QPoint(0, button->height())));
    QApplication::processEvents();
    {
        QPainter painter(&picture);
        const QPoint offset = -form->pos() + QPoint(0, 26);
        painter.drawPixmap(menu->pos() + offset, menu->grab());
        if (sub >= 0) {
            QMenu* submenu = item->Item(sub)->Menu();
            const QRect at = menu->actionGeometry(item->Item(sub)->Action());
            submenu->popup(menu->mapToGlobal(QPoint(at.right() - 4, at.top())));
            QApplication::processEvents();
            painter.drawPixmap(submenu->pos() + offset, submenu->grab());
            submenu->hide();
        }
    }
    menu->hide();
    form.reset();
    return picture;
}

// The top dock of the main window: the menu bar and the toolbars with their pictures.
QPixmap Toolbars()
{
    LauncherHome home;
    auto form = MakeLauncher({"/control", "demo"});
    form->resize(760, 480);
    form->show();
    form->TBToolbarFile->SetVisible(true);
    QApplication::processEvents();
    const QPixmap picture = form->DockTop()->grab();
    form.reset();
    return picture;
}

// A narrow window: the toolbars that do not fit end in a chevron; the last one's menu is open
// with the buttons it hides.
QPixmap NarrowWindow(int width)
{
    LauncherHome home;
    auto form = MakeLauncher({"/control", "demo"});
    form->resize(width, 300);
    form->show();
    QApplication::processEvents();
    QPixmap picture = WithCaption(*form);
    FlowGui::TTBXToolbar* withChevron = nullptr;
    for (FlowGui::TTBXToolbar* bar :
         {form->MainMenu(), form->TBToolbarFile, form->TBToolbarProfile, form->TBToolbarHelp})
        if (bar->isVisible() && bar->Chevron()->isVisible())
            withChevron = bar;
    if (withChevron) {
        QToolButton* chevron = withChevron->Chevron();
        QMenu* menu = chevron->menu();
        menu->popup(chevron->mapToGlobal(QPoint(0, chevron->height())));
        QApplication::processEvents();
        // The menu may open beyond the window's right edge: the picture takes it in.
        const QPoint at = menu->pos() - form->pos() + QPoint(0, 26);
        const QPixmap shown = menu->grab();
        QPixmap wider(std::max(picture.width(), at.x() + shown.width() + 4), picture.height());
        wider.fill(QColor(0x60, 0x60, 0x60));
        QPainter painter(&wider);
        painter.drawPixmap(0, 0, picture);
        painter.drawPixmap(at, shown);
        painter.end();
        picture = wider;
        menu->hide();
    }
    form.reset();
    return picture;
}

QPixmap StatusPanels()
{
    LauncherHome home;
    auto form = MakeLauncher({"/control", "demo"});
    form->resize(760, 480);
    form->show();
    using Launcher::TMainForm;
    TMainForm::HostCommand(form.get(), "status_bar,3,160,Состояние прибора", "Прибор: готов");
    TMainForm::HostCommand(form.get(), "status_bar,1,120,Порт", "USB 0");
    TMainForm::HostCommand(form.get(), "status_bar,2,90", "Точек: 1001");
    TMainForm::HostCommand(form.get(), "status_bar,5,100,Режим", "Непрерывный режим измерения");
    QApplication::processEvents();
    const QPixmap picture = WithCaption(*form);
    form.reset();
    return picture;
}

QPixmap ProfileDialog(bool save)
{
    LauncherHome home;
    auto form = MakeLauncher({"/control", "demo"});
    std::unique_ptr<QFileDialog> dialog(form->CreateProfileDialog(nullptr, save));
    // A few profiles in the folder the dialog starts in.
    const QString start = dialog->directory().absolutePath();
    for (const char* name : {"Калибровка.plp", "Ночной прогон.plp", "default.plp"})
        WriteFile((start + QLatin1Char('/') + QString::fromUtf8(name)).toStdString(), "profile");
    dialog->setDirectory(start);
    dialog->resize(800, 420);
    dialog->show();
    Platform::PumpUntil([] { return false; }, std::chrono::milliseconds(300));
    // The columns as wide as the listed files need, as a user would drag them.
    if (auto* list = dialog->findChild<QTreeView*>())
        list->header()->resizeSections(QHeaderView::ResizeToContents);
    QApplication::processEvents();
    const QPixmap picture = WithCaption(*dialog);
    dialog.reset();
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
    views.push_back({"launcher_file_menu", [] { return MenuOpen(0); }});
    views.push_back({"launcher_profile_menu", [] { return MenuOpen(1, -1, true); }});
    views.push_back({"launcher_view_menu", [] { return MenuOpen(2, 0); }});
    views.push_back({"launcher_help_menu", [] { return MenuOpen(3); }});
    views.push_back({"launcher_toolbars", Toolbars});
    views.push_back({"launcher_narrow_window", [] { return NarrowWindow(520); }});
    views.push_back({"launcher_narrow_chevron", [] { return NarrowWindow(110); }});
    views.push_back({"launcher_status_panels", StatusPanels});
    views.push_back({"launcher_profile_open_dialog", [] { return ProfileDialog(false); }});
    views.push_back({"launcher_profile_save_dialog", [] { return ProfileDialog(true); }});
    views.push_back({"launcher_splash", Splash});
    views.push_back({"launcher_about", AboutBox});
}
