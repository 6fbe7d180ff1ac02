/*
 * Runs the launcher's main window: builds the menus, toolbars and status bar, reads the command
 * line, and opens and closes one measuring scheme at a time. A click travels from an item through
 * its TLauncherAction to a TMainForm method, which hands the work to the root scheme manager and
 * then brings limits, caption and recent profiles into line. Nodes reach the window the other way,
 * by text commands to HostCommand. A null m_SchemeManager means no scheme is open, and
 * m_schemeBusy bars overlapping scheme and profile operations. The scheme manager is built on the
 * environment, processor and module factory, so it must go before them.
 */
#include "MainUnit.h"

#include <unistd.h>

#include <QAction>
#include <QApplication>
#include <QBoxLayout>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QDir>
#include <QEventLoop>
#include <QFileDialog>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QStatusBar>
#include <QTextEdit>
#include <QTimer>
#include <QUrl>
#include <algorithm>
#include <cctype>
#include <filesystem>
#include <limits>

#include "About.h"
#include "Controller/ModulesFactoryDLL.h"
#include "Controller/Processor.h"
#include "Controller/RootSchemeManager.h"
#include "Controller/VersionInfo.h"
#include "FlowCore/CommonLib.h"
#include "FlowCore/Environment.h"
#include "FlowCore/PacketTypes.h"
#include "FlowCoreGui/GUIPlugin.h"
#include "FlowCoreGui/MainFrame.h"
#include "FlowCoreGui/MainWindowHost.h"
#include "FlowCoreGui/Pictures.h"
#include "OrbelanCommon/Diagnostics.h"
#include "OrbelanCommon/HelpManager.h"
#include "OrbelanCommon/XMLDocument.h"
#include "Platform/Automation.h"
#include "Platform/Dialogs.h"
#include "Platform/Paths.h"
#include "PlotaraImpl.h"

namespace Launcher {

namespace {

// Reads the bytes as UTF-8, which is what the Russian literals and the file names in this unit
// rely on.
QString Q(const std::string& text)
{
    return QString::fromStdString(text);
}

// The main window shows no published event itself: the framework's notifier does.
int IgnoreEvent(const char*, void*, std::int16_t)
{
    return 0;
}

// The help a scheme names: "<help folder>/<name>", confined to the help folder as topics are;
// empty when the name would leave it.
std::string SchemeHelpBase(const std::string& helpName)
{
    return PLCore::CHelpManager::PathInFolder(FlowCore::GetPLDir(FlowCore::dirHelp), helpName);
}

// Whether the help a scheme names ("<help>/<name>.chm", standing for the folder or page of the
// same base name) is installed.
bool HelpInstalled(const std::string& base)
{
    // With an empty base the first candidate would be "/index.html" at the root of the file
    // system, so a scheme without help could seem to have some.
    if (base.empty())
        return false;
    namespace fs = std::filesystem;
    // With an error code the check does not throw: a path that cannot be examined simply counts as
    // not found.
    std::error_code ec;
    // For the base "/help/scope" this tries "/help/scope/index.html" and "/help/scope/index.htm",
    // then "/help/scope.html", "/help/scope.htm" and "/help/scope.chm".
    for (const char* candidate : {"/index.html", "/index.htm", ".html", ".htm", ".chm"}) {
        if (fs::is_regular_file(base + candidate, ec))
            return true;
    }
    return false;
}

// Marks a scheme or profile operation as under way for as long as it exists.
class CSchemeBusy {
public:
    // The guard is needed because a running operation can let user clicks in: a node's
    // "application" command with the text "process" handles pending events. The destructor sets
    // the flag to false whatever it was before, so guards must not be nested. That is why callers
    // test the flag first, and why CloseSchemeNow takes no guard of its own.
    explicit CSchemeBusy(bool& flag) : m_flag(flag) { m_flag = true; }
    ~CSchemeBusy() { m_flag = false; }
    CSchemeBusy(const CSchemeBusy&) = delete;
    CSchemeBusy& operator=(const CSchemeBusy&) = delete;

private:
    // Refers to the form's own flag, so the guard must not outlive the form.
    bool& m_flag;
};

} // namespace

// ---------------------------------------------------------------- actions

TLauncherAction::TLauncherAction(std::string name, bool enabled, bool visible)
    : m_name(std::move(name)), m_enabled(enabled), m_visible(visible)
{
}

// The state is kept in the action as well as pushed to its items, so an item made later by NewItem
// starts out with the current state.
void TLauncherAction::SetEnabled(bool enabled)
{
    m_enabled = enabled;
    for (const auto& item : m_items)
        Update(item);
}

void TLauncherAction::SetVisible(bool visible)
{
    m_visible = visible;
    for (const auto& item : m_items)
        Update(item);
}

void TLauncherAction::SetChecked(bool checked)
{
    m_checked = checked;
    for (const auto& item : m_items)
        Update(item);
}

void TLauncherAction::Execute()
{
    // Covers callers other than a click, such as the start-up timer, which calls Execute directly
    // and not through an item that could be greyed out.
    if (!m_enabled)
        return;
    // The toggle comes before the handler, so OnExecute reads the new state from Checked(). The
    // toolbar lock depends on this order.
    if (AutoCheck)
        SetChecked(!m_checked);
    if (OnExecute)
        OnExecute();
}

// Makes one more item bound to this action; an action may have several, as FileOpen has a toolbar
// button and a menu entry. The caller puts the item into a menu or toolbar, while the action keeps
// a reference for later state changes. The click handler captures this action, so the action must
// stay alive as long as its items can be clicked.
FlowGui::TTBXItem* TLauncherAction::NewItem(const QString& caption)
{
    auto* item = new FlowGui::TTBXItem(caption);
    item->setObjectName(Q(m_name + "Item"));
    item->OnClick = [this](FlowGui::TTBCustomItem*) { Execute(); };
    m_items.emplace_back(item);
    Update(item);
    return item;
}

void TLauncherAction::Update(FlowGui::TTBCustomItem* item) const
{
    if (!item)
        return;
    item->SetEnabled(m_enabled);
    item->Action()->setVisible(m_visible);
    if (AutoCheck || m_checked)
        item->SetChecked(m_checked);
}

// Plain text format matters because the text comes from nodes: a value such as "<b>5</b>" is shown
// as typed and not rendered as markup.
TStatusPanel::TStatusPanel(QWidget* parent) : QLabel(parent)
{
    setFrameShape(QFrame::StyledPanel);
    setFrameShadow(QFrame::Sunken);
    setTextFormat(Qt::PlainText);
}

// ---------------------------------------------------------------- construction

TMainForm::TMainForm(const SLauncherSetup& setup)
    : QWidget(nullptr), m_guiHost(std::make_unique<FlowGui::CGuiHost>())
{
    // The designed window.
    BuildDesignedParts();
    m_HelpManager = std::make_unique<PLCore::CHelpManager>();
    m_DeviceInfo.clear();
    // The host wraps this window and is registered with the controller before any node library or
    // scheme is set up. The destructor takes the registration back.
    m_windowHost = std::make_unique<FlowGui::CMainWindowHost>(this);
    Controller::SetMainWindowHost(m_windowHost.get());

    // Published events reach the user through the framework's notifier, not through us.
    PLCore::LogEventSubscribe(IgnoreEvent, this);

    // The nodes' environment, with this window as their parent.
    m_Environment = FlowCore::CreateEnvironment(FlowGui::AsWinControl(this));
    // HostCommand is a static function, so the form travels as the user pointer. The destructor
    // must unsubscribe with the same pair before it destroys the environment.
    m_Environment->GetMessenger()->Subscribe(&TMainForm::HostCommand, this);

    // The per-user folders.
    if (FlowCore::AllocateUserProfiles() != 0) {
        Platform::Dialogs::showMessage(
            {Tr("Ошибка при создании профиля настроек"),
             Tr("Система Plotara установлена не полностью, или повреждена.\nДля устранения "
                "проблемы переустановите программу."),
             Platform::MsgButtons::Ok, Platform::MsgIcon::Error});
        // There is no return after this request: the members below are still set up, and the
        // destructor uses them without testing for a half-built form.
        RequestTerminate();
    }

    // The processor and the node libraries.
    m_Processor = new Controller::CProcessor();
    const std::string plugins =
        setup.pluginFolder.empty() ? Platform::ProgramDir() + "/Plugins" : setup.pluginFolder;
    m_ModulesFactory = new Controller::CModulesFactory(plugins, m_Environment, m_Processor);

    // The program folder is the current folder; where the dialogs start.
    const std::string startFolder =
        setup.startFolder.empty() ? QDir::currentPath().toStdString() : setup.startFolder;
    // The start folder has to be read before this line: afterwards QDir::currentPath would give
    // the application folder, and a scheme named on the command line is resolved with the folder
    // the user started from.
    QDir::setCurrent(Q(FlowCore::GetPLDir(FlowCore::dirApplication)));
    m_schemeFolder = FlowCore::GetPLDir(FlowCore::dirSchemes);
    m_profileFolder = FlowCore::GetPLDir(FlowCore::dirProfiles);

    // The configuration file must be readable.
    {
        // The document serves just to test that the file opens and is dropped at the end of the
        // block. Its own messages are turned off so that the user sees the one below, which names
        // the file.
        PLCore::CXMLDocument config(false);
        config.SetShowMessages(false);
        if (config.Open(FlowCore::GetConfigFileName()) != 0) {
            Platform::Dialogs::showMessage(
                {windowTitle().toStdString(),
                 FormatText(Tr("Невозможно открыть файл конфигурации\n\"%0\"\nСистема Plotara "
                               "установлена не полностью, или повреждена.\nДля устранения "
                               "проблемы переустановите программу."),
                            {FlowCore::GetConfigFileName()}),
                 Platform::MsgButtons::Ok, Platform::MsgIcon::Error});
            RequestTerminate();
        }
    }

    // Packet classes by name.
    FlowCore::RegisterPacketTypes();
    // Null stands for "no scheme open" throughout the class, and the first OpenScheme below tests
    // it before anything else has set it.
    m_SchemeManager = nullptr;

    // The command line.
    const SCommandLine line = ParseCommandLine(setup.arguments);
    // Under automation neither the splash nor the open dialog appears, so the window does not wait
    // for a user who may not be there.
    m_automation = line.automation;

    // The scheme named on the command line, behind the splash.
    if (line.schemeFile) {
        // The modeless form of ShowAbout hands the box back to the caller, who must delete it, as
        // is done below once the scheme has been loaded.
        TfrmAbout* splash = m_automation ? nullptr : ShowAbout(false);
        if (OpenScheme(SchemeFileFromCommandLine(*line.schemeFile, startFolder),
                       !line.noDefaultProfile) != 0)
            RequestTerminate();
        if (splash) {
            splash->hide();
            delete splash;
        }
    } else if (!m_automation) {
        // Offer the scheme open dialog once the loop runs.
        TimerOpenFile->start();
    }

    // The caption names the scheme and the program's version. The start-up signal is posted by
    // the program entry once this window exists. From now on closing the window asks first
    // (a controlling program's close request does not).
    UpdateCaption();
    // Set as the last step, so a close during construction asks nothing. CloseRequest sets it back
    // to false.
    m_ConfirmClose = true;
}

// Builds the widgets first, then the items of the actions, then the handlers. It must run before
// the rest of the constructor, since opening a scheme uses the frame, the menus, the status layout
// and the timer made here.
void TMainForm::BuildDesignedParts()
{
    setObjectName(QStringLiteral("MainForm"));
    setWindowTitle(QStringLiteral("Plotara Launcher"));
    setFont(QFont(QStringLiteral("Arial"), 9));
    // Records the starting set of buttons, because ApplyBorderIcons compares against this member
    // to decide whether the window flags need changing.
    m_borderIcons = SBorderIcons{};
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint |
                   Qt::WindowContextHelpButtonHint | Qt::WindowCloseButtonHint);
    const QScreen* screen = QGuiApplication::primaryScreen();
    // Without a primary screen the rectangle is empty, and DefaultWindowSize is then asked with 0
    // by 0.
    const QRect available = screen ? screen->availableGeometry() : QRect();
    const SWindowSize size = DefaultWindowSize(available.width(), available.height());
    resize(size.width, size.height);

    Frame = new FlowGui::TMainFrame(this);
    Frame->setObjectName(QStringLiteral("MainFrame"));
    StatusBar = new QStatusBar(this);
    StatusBar->setObjectName(QStringLiteral("StatusBar"));
    StatusBar->setSizeGripEnabled(true);
    auto* rows = new QVBoxLayout(this);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);
    // The stretch of 1 gives the frame all the spare height; the status bar below keeps its own.
    rows->addWidget(Frame, 1);
    rows->addWidget(StatusBar);

    // The status panels stand in a row of their own, so that their order, widths and stretch
    // are exactly the ones the nodes ask for.
    auto* panels = new QWidget(StatusBar);
    panels->setObjectName(QStringLiteral("StatusPanels"));
    m_statusLayout = new QHBoxLayout(panels);
    m_statusLayout->setContentsMargins(0, 0, 0, 0);
    m_statusLayout->setSpacing(2);
    StatusBar->addWidget(panels, 1);

    // The toolbars of the top dock: the menu bar comes with the frame.
    auto makeToolbar = [this](const char* name, const char* caption, int row) {
        // All three toolbars are made with row 1, so they share one line of the top dock.
        auto* toolbar = new FlowGui::TTBXToolbar(this);
        toolbar->setObjectName(QString::fromLatin1(name));
        toolbar->SetCaption(Q(Tr(caption)));
        toolbar->SetDockRow(row);
        toolbar->SetCurrentDock(Frame->DockTop());
        return toolbar;
    };
    TBToolbarFile = makeToolbar("TBToolbarFile", "Управление схемами", 1);
    TBToolbarProfile = makeToolbar("TBToolbarProfile", "Профили", 1);
    TBToolbarHelp = makeToolbar("TBToolbarHelp", "Справка", 1);

    // An item of `action` with its caption, hint and shortcut.
    auto item = [](TLauncherAction& action, const char* caption, const char* hint,
                   QKeySequence shortcut = {}) {
        // Each call makes a new item for the same action, so a button and a menu entry are
        // enabled, hidden and checked together.
        FlowGui::TTBXItem* made = action.NewItem(Q(Tr(caption)));
        if (hint)
            made->SetHint(Q(Tr(hint)));
        // Give a shortcut to one item per action. The toolbar buttons below are made without one
        // and the menu entries carry it, because Qt treats the same key sequence on two active
        // actions as ambiguous and triggers neither.
        if (!shortcut.isEmpty())
            made->SetShortCut(shortcut);
        return made;
    };
    // Takes a caption that is already translated, unlike the item helper above, because the view
    // and toolbar menus get theirs from FlowGui functions.
    auto submenu = [](const QString& caption, const char* name, const char* hint) {
        auto* menu = new FlowGui::TTBXSubmenuItem(caption);
        menu->setObjectName(QString::fromLatin1(name));
        if (hint)
            menu->SetHint(Q(Tr(hint)));
        return menu;
    };
    const char* openSchemeHint = "Открыть файл измерительной схемы";
    const char* openProfileHint = "Открыть профиль из файла";
    const char* saveProfileHint = "Сохранить профиль в файл";
    const char* restoreCaption = "&Восстановить начальные параметры";
    const char* restoreHint = "Восстановить начальные параметры";
    const char* aboutCaption = "О программе Plotara...";
    const char* aboutHint = "Информация о программе Plotara";

    // Toolbar buttons show their pictures; the captions are their tool tips.
    auto pictured = [](FlowGui::TTBXItem* made, FlowGui::EPicture picture) {
        made->SetIcon(FlowGui::PictureIcon(picture));
        return made;
    };
    using FlowGui::EPicture;
    // Each toolbar and the menu bar build their buttons once, when all their items are in.
    FlowGui::TTBXToolbar* const bars[] = {TBToolbarFile, TBToolbarProfile, TBToolbarHelp,
                                          Frame->MainMenu()};
    // Pairs with the EndUpdate loop after the last menu; items added to these bars in between
    // belong to one batch.
    for (FlowGui::TTBXToolbar* toolbar : bars)
        toolbar->BeginUpdate();
    TBToolbarFile->Items()->Add(
        pictured(item(FileOpen, "&Открыть схему...", openSchemeHint), EPicture::Open));
    // The scheme toolbar starts hidden; the toggle in the toolbar submenu lets the user bring it
    // up.
    TBToolbarFile->SetVisible(false);
    TBToolbarProfile->Items()->Add(
        pictured(item(ActionProfileOpen, "&Открыть профиль...", openProfileHint), EPicture::Open));
    TBToolbarProfile->Items()->Add(pictured(
        item(ActionProfileSave, "&Сохранить профиль...", saveProfileHint), EPicture::SaveAs));
    TBToolbarProfile->Items()->Add(
        pictured(item(ActionProfileRestore, restoreCaption, restoreHint), EPicture::Restore));
    TBToolbarHelp->Items()->Add(pictured(item(ActionHelp, "&Помощь", "Справка"), EPicture::Help));
    TBToolbarHelp->Items()->Add(
        pictured(item(ActionAbout, aboutCaption, aboutHint), EPicture::About));

    FlowGui::TTBCustomItem* bar = Frame->MainMenu()->Items();
    MenuFile = submenu(Q(Tr("&Файл")), "MenuFile", "Измерительная схема");
    MenuFile->Add(item(FileOpen, "&Открыть...", openSchemeHint, QKeySequence(Qt::CTRL | Qt::Key_O)));
    MenuFile->Add(item(ActionClose, "&Закрыть", "Закрыть файл измерительной схемы"));
    MenuFile->Add(new FlowGui::TTBXSeparatorItem);
    MenuFile->Add(item(FileExit, "&Выход", "Выход из программы", QKeySequence(Qt::ALT | Qt::Key_F4)));
    bar->Add(MenuFile);

    MenuProfile = submenu(Q(Tr("&Профиль")), "MenuProfile", "Управление профилями");
    MenuProfile->Add(item(ActionProfileOpen, "&Открыть...", openProfileHint, QKeySequence(Qt::Key_F3)));
    MenuProfile->Add(item(ActionProfileSave, "&Сохранить...", saveProfileHint, QKeySequence(Qt::Key_F4)));
    MenuProfile->Add(item(ActionProfileRestore, restoreCaption, restoreHint));
    // This separator ends the fixed part of the menu. UpdateProfileMRUItems appends the recent
    // profiles behind it, so a new fixed entry belongs above this line.
    MenuProfile->Add(new FlowGui::TTBXSeparatorItem);
    bar->Add(MenuProfile);

    // The view menu and its toolbar submenu carry the captions the nodes' windows look for.
    MenuView = submenu(FlowGui::ViewMenuCaption(), "MenuView", "Настройка внешнего вида программы");
    MenuToolbars = submenu(FlowGui::ToolbarsMenuCaption(), "MenuToolbars", nullptr);
    auto toggle = [](FlowGui::TTBXToolbar* toolbar, const char* caption) {
        auto* made = new FlowGui::TTBVisibilityToggleItem(toolbar);
        // Derived from the toolbar's own name, for example "TBToolbarFileToggle".
        made->setObjectName(toolbar->objectName() + QStringLiteral("Toggle"));
        made->SetCaption(Q(Tr(caption)));
        return made;
    };
    MenuToolbars->Add(toggle(TBToolbarFile, "&Управление схемами"));
    MenuToolbars->Add(toggle(TBToolbarProfile, "&Профили"));
    MenuToolbars->Add(toggle(TBToolbarHelp, "&Справка"));
    MenuToolbars->Add(new FlowGui::TTBXSeparatorItem);
    MenuView->Add(MenuToolbars);
    MenuView->Add(item(ActionLockToolbars, "Закрепить панели", nullptr));
    MenuView->Add(new FlowGui::TTBXSeparatorItem);
    bar->Add(MenuView);

    MenuHelp = submenu(Q(Tr("&Справка")), "MenuHelp", "Справка");
    MenuHelp->Add(item(ActionHelp, "&Помощь", "Справка", QKeySequence(Qt::Key_F1)));
    MenuHelp->Add(item(ActionURL, "www.orbelan.example", "www.orbelan.example"));
    MenuHelp->Add(item(ActionAbout, "&О программе Plotara...", aboutHint));
    bar->Add(MenuHelp);
    for (FlowGui::TTBXToolbar* toolbar : bars)
        toolbar->EndUpdate();

    FileOpen.OnExecute = [this] { FileOpenExecute(); };
    // The busy test is repeated here although CloseScheme has one: CloseScheme returns without a
    // result, and the lines after it would otherwise disable the actions while the scheme is still
    // open.
    ActionClose.OnExecute = [this] {
        if (m_schemeBusy)
            return;
        CloseScheme();
        ActionClose.SetEnabled(false);
        EnableProfileActions(false);
    };
    // Goes through closeEvent, so leaving by the menu asks the same questions as the window's
    // close button.
    FileExit.OnExecute = [this] { close(); };
    ActionProfileOpen.OnExecute = [this] { ActionProfileOpenExecute(); };
    ActionProfileSave.OnExecute = [this] { ActionProfileSaveExecute(); };
    ActionProfileRestore.OnExecute = [this] { ActionProfileRestoreExecute(); };
    ActionHelp.OnExecute = [this] { m_HelpManager->ShowContext(1000); };
    ActionAbout.OnExecute = [this] { ShowAbout(true); };
    ActionURL.OnExecute = [this] { ShellOpen(MakerUrl()); };
    // Makes Execute flip the check mark before the handler runs, so the handler passes the new
    // state on to LockToolBars.
    ActionLockToolbars.AutoCheck = true;
    ActionLockToolbars.OnExecute = [this] { FlowGui::LockToolBars(this, ActionLockToolbars.Checked()); };

    TimerOpenFile = new QTimer(this);
    TimerOpenFile->setObjectName(QStringLiteral("TimerOpenFile"));
    TimerOpenFile->setInterval(100);
    TimerOpenFile->setSingleShot(true);
    // The timeout is delivered by the event loop, so the dialog cannot open while the constructor
    // is still running. Going through the action means that a disabled FileOpen also stops the
    // dialog.
    QObject::connect(TimerOpenFile, &QTimer::timeout, this, [this] {
        TimerOpenFile->stop();
        FileOpen.Execute();
    });
}

// The caller owns the dialog, even though it has a parent; ChooseFile takes it over and deletes
// it.
QFileDialog* TMainForm::CreateSchemeDialog(QWidget* parent)
{
    auto* dialog = new QFileDialog(parent, Q(Tr("Открытие файла измерительной схемы Plotara")),
                                   Q(m_schemeFolder));
    dialog->setObjectName(QStringLiteral("OpenDialog"));
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setDefaultSuffix(QStringLiteral("qms"));
    dialog->setNameFilters({Q(Tr("Файлы измерительных схем Plotara")) + QStringLiteral(" (*.qsz)"),
                            Q(Tr("Файлы измерительных схем Plotara QMS")) + QStringLiteral(" (*.qms)")});
    return dialog;
}

QFileDialog* TMainForm::CreateProfileDialog(QWidget* parent, bool save)
{
    auto* dialog = new QFileDialog(parent, Q(Tr(save ? "Сохранение профиля" : "Открытие профиля")),
                                   Q(m_profileFolder));
    dialog->setObjectName(QString::fromLatin1(save ? "ProfileSaveDialog" : "ProfileOpenDialog"));
    // Saving asks before it overwrites (the dialog's default); opening wants an existing file.
    dialog->setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog->setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    // A name typed without an extension gets this one: "bench" is saved as "bench.plp".
    dialog->setDefaultSuffix(QStringLiteral("plp"));
    dialog->setNameFilter(Q(Tr("Файлы профилей Plotara")) + QStringLiteral(" (*.plp)"));
    dialog->setSizeGripEnabled(true);
    return dialog;
}

std::optional<std::string> TMainForm::ChooseFile(QFileDialog* dialog)
{
    // Takes ownership, so the dialog is deleted on both ways out and does not pile up as a child
    // of the main window.
    std::unique_ptr<QFileDialog> owned(dialog);
    // Cancelling and an empty selection both give no value, which callers take as "do nothing".
    if (owned->exec() != QDialog::Accepted || owned->selectedFiles().isEmpty())
        return std::nullopt;
    return owned->selectedFiles().front().toStdString();
}

void TMainForm::FileOpenExecute()
{
    // When the hook is set it replaces the dialog, which is then not even created.
    const std::optional<std::string> chosen =
        OnChooseSchemeFile ? OnChooseSchemeFile() : ChooseFile(CreateSchemeDialog(this));
    if (chosen)
        OpenScheme(*chosen, true);
}

void TMainForm::ActionProfileOpenExecute()
{
    const std::optional<std::string> chosen =
        OnChooseProfileFile ? OnChooseProfileFile(false) : ChooseFile(CreateProfileDialog(this, false));
    if (chosen)
        OpenProfile(*chosen);
}

void TMainForm::ActionProfileSaveExecute()
{
    const std::optional<std::string> chosen =
        OnChooseProfileFile ? OnChooseProfileFile(true) : ChooseFile(CreateProfileDialog(this, true));
    if (chosen)
        SaveProfile(*chosen);
}

void TMainForm::ActionProfileRestoreExecute()
{
    // Tested before the question, so the user is not warned about losing settings when no scheme
    // is there to hold them.
    if (!m_SchemeManager)
        return;
    const Platform::MsgResult answer = Platform::Dialogs::showMessage(
        {Tr("Восстановление параметров по умолчанию"),
         Tr("Все текущие настройки будут утеряны.\nВосстановить параметры по умолчанию?"),
         Platform::MsgButtons::YesNo, Platform::MsgIcon::Warning});
    if (answer == Platform::MsgResult::Yes)
        RestoreProfile();
}

// ---------------------------------------------------------------- profiles

int TMainForm::OpenProfile(const std::string& fileName)
{
    // No open scheme gives 0, the same value as success, yet nothing is loaded and the recent list
    // stays as it was.
    if (!m_SchemeManager)
        return 0;
    if (m_schemeBusy)
        return kSchemeBusy;
    // Lives until the return, so it also covers the message box below, during which events are
    // handled and another command could arrive.
    const CSchemeBusy busy(m_schemeBusy);
    const int result = m_SchemeManager->OpenProfile(fileName.c_str(), nullptr);
    // Just this code gets a message here; other nonzero results are passed back to the caller
    // without one.
    if (result == -1) {
        const std::string text = Tr("Данный профиль не совместим с текущим режимом программы.");
        PLCore::LogEvent(text.c_str(), 0);
        Platform::Dialogs::showMessage(
            {Tr("Ошибка при открытии профиля"), text, Platform::MsgButtons::Ok, Platform::MsgIcon::Error});
        return -1;
    }
    if (result == 0) {
        ProfileMRUAdd(fileName);
        // The window record is read again, since the profile may have brought a different position
        // and size.
        ApplyWindowPosition();
    }
    return result;
}

int TMainForm::SaveProfile(const std::string& fileName)
{
    if (!m_SchemeManager)
        return 0;
    if (m_schemeBusy)
        return kSchemeBusy;
    const CSchemeBusy busy(m_schemeBusy);
    const int result = m_SchemeManager->SaveProfile(fileName.c_str(), nullptr);
    ProfileMRUAdd(fileName);
    return result;
}

int TMainForm::RestoreProfile()
{
    if (!m_SchemeManager)
        return 0;
    if (m_schemeBusy)
        return kSchemeBusy;
    const CSchemeBusy busy(m_schemeBusy);
    return m_SchemeManager->RestoreProfile();
}

// A listed file may have been moved or deleted since it was added, so it is checked at the click.
// A missing one is reported and dropped from the list.
void TMainForm::ProfileMRUClick(const std::string& fileName)
{
    std::error_code ec;
    if (std::filesystem::is_regular_file(fileName, ec)) {
        OpenProfile(fileName);
        return;
    }
    Platform::Dialogs::showMessage(
        {Tr("Ошибка"), Tr("Файл не найден."), Platform::MsgButtons::Ok, Platform::MsgIcon::Error});
    ProfileMRURemove(fileName);
}

void TMainForm::ProfileMRUAdd(const std::string& fileName)
{
    // Removing first keeps the list free of duplicates: adding c to a, b, c gives c, a, b. The
    // argument must not refer to an element of the list itself, as it is read again after the
    // erase.
    std::erase(m_profileMRU, fileName);
    m_profileMRU.insert(m_profileMRU.begin(), fileName);
    // The newest name is in front, so cutting the end drops the one unused for longest.
    if (m_profileMRU.size() > kProfileMRUSize)
        m_profileMRU.resize(kProfileMRUSize);
    UpdateProfileMRUItems();
}

void TMainForm::ProfileMRURemove(const std::string& fileName)
{
    std::erase(m_profileMRU, fileName);
    UpdateProfileMRUItems();
}

// Gives a copy of the pointers, which stay valid until the next UpdateProfileMRUItems deletes the
// items.
std::vector<FlowGui::TTBCustomItem*> TMainForm::ProfileMRUItems() const
{
    return m_mruItems;
}

// Deletes all the entries and builds them again from m_profileMRU, so callers change the list
// first and then call this. An empty list just removes the entries.
void TMainForm::UpdateProfileMRUItems()
{
    for (FlowGui::TTBCustomItem* entry : m_mruItems)
        delete entry;
    m_mruItems.clear();
    int number = 1;
    // The number is taken modulo 10, so a tenth entry gets the key 0: "/p/a&b.plp" in that place
    // reads "&0 /p/a&&b.plp". The file name is filled in after the number, so a percent sign in it
    // is not taken for a placeholder.
    for (const std::string& fileName : m_profileMRU) {
        // The number is the accelerator; "&" in a file name is shown as it is.
        const QString caption = QStringLiteral("&%1 %2").arg(number % 10).arg(
            Q(fileName).replace(QLatin1Char('&'), QStringLiteral("&&")));
        auto* entry = new FlowGui::TTBXItem(caption);
        entry->setObjectName(QStringLiteral("ProfileMRU%1").arg(number));
        entry->SetHint(Q(fileName));
        // The name is captured by value because the list is cleared and refilled while clicks are
        // handled. The form is the context of the delayed call, so Qt drops the call if the form
        // is gone by then.
        entry->OnClick = [this, fileName](FlowGui::TTBCustomItem*) {
            // The click may rebuild the list and so free this item: run it after the menu is done.
            QTimer::singleShot(0, this, [this, fileName] { ProfileMRUClick(fileName); });
        };
        MenuProfile->Add(entry);
        m_mruItems.push_back(entry);
        ++number;
    }
}

// ---------------------------------------------------------------- the web link

const char* TMainForm::MakerUrl()
{
    return kMakerUrl;
}

bool TMainForm::ShellOpen(const std::string& target)
{
    if (OnShellOpen)
        return OnShellOpen(target);
    // A link is handed over as a URL, anything else as a local file; nothing goes through a shell.
    const QUrl url(Q(target), QUrl::StrictMode);
    // A one-letter scheme is read as a drive letter: "C:/a.txt" parses with the scheme "c" and is
    // opened as a file, as is "/a.txt", which has none. An "https" link has five letters and goes
    // out as a URL.
    if (url.isValid() && url.scheme().size() > 1)
        return QDesktopServices::openUrl(url);
    return QDesktopServices::openUrl(QUrl::fromLocalFile(Q(target)));
}

// ---------------------------------------------------------------- destruction

TMainForm::~TMainForm()
{
    // Stopped first so that no open dialog can be started during teardown.
    TimerOpenFile->stop();
    // The scheme manager was given the factory, environment and processor, so it goes while all
    // three still exist. Closing also uses the help manager and the child widgets, which are
    // released later.
    CloseScheme();
    delete m_ModulesFactory;
    m_ModulesFactory = nullptr;
    delete m_Processor;
    m_Processor = nullptr;
    // Both subscriptions hold a pointer to this form and must end before it does; the messenger
    // one must also end before its environment is destroyed.
    PLCore::LogEventUnsubscribe(IgnoreEvent, this);
    m_Environment->GetMessenger()->Unsubscribe(&TMainForm::HostCommand, this);
    FlowCore::DestroyEnvironment(m_Environment);
    // Cleared just when the registration is still ours, so a host that another window has set
    // meanwhile is left alone.
    if (Controller::GetMainWindowHost() == m_windowHost.get())
        Controller::SetMainWindowHost(nullptr);
    m_DeviceInfo.clear();
    m_HelpManager.reset();
}

// ---------------------------------------------------------------- the scheme

FlowGui::TTBXDock* TMainForm::DockTop() const { return Frame->DockTop(); }
FlowGui::TTBXDock* TMainForm::DockLeft() const { return Frame->DockLeft(); }
FlowGui::TTBXDock* TMainForm::DockRight() const { return Frame->DockRight(); }
FlowGui::TTBXDock* TMainForm::DockBottom() const { return Frame->DockBottom(); }
FlowGui::TTBXToolbar* TMainForm::MainMenu() const { return Frame->MainMenu(); }
QWidget* TMainForm::MainPanel() const { return Frame->MainPanel(); }

// The top dock is left out on purpose of the list: the menu bar and toolbars stay in view while
// the scheme area is hidden.
void TMainForm::SetSchemeAreaVisible(bool visible)
{
    for (QWidget* part : {MainPanel(), static_cast<QWidget*>(DockLeft()),
                          static_cast<QWidget*>(DockRight()), static_cast<QWidget*>(DockBottom())})
        part->setVisible(visible);
}

int TMainForm::OpenScheme(const std::string& fileName, bool restoreProfile)
{
    // Gives -1, the same as a failed open, where the profile methods give kSchemeBusy.
    if (m_schemeBusy)
        return -1;
    // Asking for the scheme that is already open counts as success and does not reload it. Both
    // names are put through the same formatting, so different spellings that it makes equal match.
    if (m_SchemeManager &&
        Controller::FormatSchemeFileName(m_SchemeManager->GetFileName()) ==
            Controller::FormatSchemeFileName(fileName))
        return 0;
    const CSchemeBusy busy(m_schemeBusy);
    // Calls the unguarded form because the flag was set on the line above; CloseScheme would see
    // it and return without closing.
    CloseSchemeNow();
    m_SchemeManager = new Controller::CRootSchemeManager(m_ModulesFactory, m_Environment, m_Processor);
    SetSchemeAreaVisible(false);
    // The scheme manager takes an empty name for the scheme it holds, which is none here.
    if (fileName.empty() || m_SchemeManager->Open(fileName.c_str()) != 0) {
        // A manager without a scheme must not be kept, since a non-null pointer means "open"
        // elsewhere. The caption and the recent list were already reset by CloseSchemeNow.
        delete m_SchemeManager;
        m_SchemeManager = nullptr;
        // The previous scheme is closed: nothing is left to close or to take profiles.
        ActionClose.SetEnabled(false);
        EnableProfileActions(false);
        return -1;
    }
    // Help is decided anew for each scheme: without installed help the action is hidden and
    // disabled, so F1 cannot bring up the pages of an earlier scheme.
    const std::string help = SchemeHelpBase(m_SchemeManager->GetHelpFileName());
    if (HelpInstalled(help)) {
        m_HelpManager->SetHtmlHelpFile((help + ".chm").c_str());
        ActionHelp.SetVisible(true);
        ActionHelp.SetEnabled(true);
    } else {
        ActionHelp.SetVisible(false);
        ActionHelp.SetEnabled(false);
        m_HelpManager->CloseHtmlHelp();
    }
    // The limits come before the border icons because BorderIconsFor takes the fresh constraints
    // as input.
    ApplyWindowLimits();
    ApplyBorderIcons();
    UpdateCaption();
    // The limits are applied again after the start, and the position after them, because both are
    // read from the scheme's window record and the start may restore a profile that changes it.
    m_SchemeManager->Start(restoreProfile);
    ApplyWindowLimits();
    ApplyWindowPosition();
    // The recent list belongs to the scheme: it is fetched here and handed back in CloseSchemeNow.
    m_SchemeManager->GetProfilesMRUList(m_profileMRU);
    if (m_profileMRU.size() > kProfileMRUSize)
        m_profileMRU.resize(kProfileMRUSize);
    UpdateProfileMRUItems();
    // The help menu stays last, behind the menus the nodes added.
    FlowGui::TTBCustomItem* bar = MainMenu()->Items();
    // With File, Profile, View, Help and one node menu, Help is at index 3 of 5 and moves to 4. A
    // negative index means it is not on the bar, and if it is last already nothing moves.
    if (const int help = bar->IndexOf(MenuHelp); help >= 0 && help != bar->Count() - 1)
        bar->Move(help, bar->Count() - 1);
    SetSchemeAreaVisible(true);
    ActionClose.SetEnabled(true);
    EnableProfileActions(true);
    return 0;
}

// The guarded entry for callers that hold no guard; while another operation runs it returns
// without closing anything.
void TMainForm::CloseScheme()
{
    if (m_schemeBusy)
        return;
    const CSchemeBusy busy(m_schemeBusy);
    CloseSchemeNow();
}

void TMainForm::CloseSchemeNow()
{
    SetSchemeAreaVisible(false);
    if (m_SchemeManager) {
        // Must come before the delete, since the manager is what keeps the recent list for the
        // scheme.
        m_SchemeManager->SetProfilesMRUList(m_profileMRU);
        // Painting of the menu and top dock is held back while the manager is destroyed, so items
        // and toolbars that disappear with it do not flicker away one by one.
        MainMenu()->setUpdatesEnabled(false);
        DockTop()->setUpdatesEnabled(false);
        delete m_SchemeManager;
        MainMenu()->setUpdatesEnabled(true);
        DockTop()->setUpdatesEnabled(true);
        m_SchemeManager = nullptr;
        m_DeviceInfo.clear();
        m_HelpManager->CloseHtmlHelp();
    }
    // Cleared after it was handed to the manager; done outside the test so that the menu also
    // empties when no scheme was open.
    m_profileMRU.clear();
    UpdateProfileMRUItems();
    // Panels are kept in rising order of Tag, so the one that stays is the one with the lowest
    // number. Deleting a widget also takes it out of the layout, which keeps the layout and this
    // vector in step.
    while (m_statusPanels.size() > 1) {
        delete m_statusPanels.back();
        m_statusPanels.pop_back();
    }
    UpdateCaption();
}

void TMainForm::EnableProfileActions(bool enable)
{
    ActionProfileOpen.SetEnabled(enable);
    ActionProfileSave.SetEnabled(enable);
    ActionProfileRestore.SetEnabled(enable);
}

void TMainForm::SetDeviceInfo(const std::string& text)
{
    const char* blanks = " \t\r\n";
    const std::size_t first = text.find_first_not_of(blanks);
    // Strips the blanks at both ends and keeps those inside: "  SN 12 \r\n" becomes "SN 12". Text
    // of blanks alone becomes empty, and the caption then shows no brackets.
    m_DeviceInfo = first == std::string::npos
                       ? std::string()
                       : text.substr(first, text.find_last_not_of(blanks) - first + 1);
    UpdateCaption();
}

Platform::IDispatch* TMainForm::GetSchemeAutomation()
{
    return m_SchemeManager ? m_SchemeManager->GetAutomationInterface() : nullptr;
}

// ---------------------------------------------------------------- window record

Controller::SWindowParams TMainForm::WindowRecord() const
{
    // Without a scheme callers get a record of zeros, so they need no null test of their own.
    if (!m_SchemeManager)
        return {0, 0, 0, 0, 0, 0, 0, 0};
    return *m_SchemeManager->GetWindowParams();
}

void TMainForm::ApplyWindowLimits()
{
    // The present constraints go in as well as the record, so the result can depend on what was
    // set before; the order of calls therefore matters.
    m_constraints = ConstraintsFromRecord(m_constraints, WindowRecord());
    setMinimumSize(m_constraints.minWidth, m_constraints.minHeight);
    // A maximum of 0 stands for "no limit" and is turned into Qt's largest widget size; passed on
    // as it is, it would force the window to zero width.
    setMaximumSize(m_constraints.maxWidth ? m_constraints.maxWidth : QWIDGETSIZE_MAX,
                   m_constraints.maxHeight ? m_constraints.maxHeight : QWIDGETSIZE_MAX);
}

void TMainForm::ApplyBorderIcons()
{
    const SBorderIcons icons = BorderIconsFor(m_borderIcons, WindowRecord(), m_constraints);
    // Leaves early when nothing changed, because setting the flags would needlessly hide and show
    // the window again.
    if (icons == m_borderIcons)
        return;
    m_borderIcons = icons;
    // Has to be read before the flags change, as afterwards the window reports itself hidden.
    const bool shown = isVisible();
    setWindowFlag(Qt::WindowMaximizeButtonHint, icons.maximize);
    setWindowFlag(Qt::WindowContextHelpButtonHint, icons.help);
    setWindowFlag(Qt::WindowMinimizeButtonHint, icons.minimize);
    setWindowFlag(Qt::WindowSystemMenuHint, icons.systemMenu);
    // Changing the flags of a shown window hides it.
    if (shown)
        show();
}

void TMainForm::ApplyWindowPosition()
{
    // PlacementFor weighs the record, whether a scheme is open and whether the window is
    // maximized, and may decide to leave the window alone.
    const SPlacement p = PlacementFor(WindowRecord(), m_SchemeManager != nullptr, isMaximized());
    if (!p.apply)
        return;
    // Starts from the current geometry, so a side the placement leaves out keeps its value; the
    // size is replaced in any case.
    QRect r = geometry();
    if (p.left)
        r.moveLeft(*p.left);
    if (p.top)
        r.moveTop(*p.top);
    r.setSize(QSize(p.width, p.height));
    setGeometry(r);
}

// ---------------------------------------------------------------- caption

void TMainForm::UpdateCaption()
{
    // With the description "Scope", the device text "SN 12" and version "2.1" the caption is
    // "Scope [SN 12] - Plotara 2.1"; without device text it is "Scope - Plotara 2.1". The space
    // after the bracket belongs to the device part, so none is doubled. The short form passes two
    // empty values to keep the version at place 2.
    const std::string version = GetProductVersion();
    std::string caption;
    if (!m_SchemeManager)
        caption = FormatText(Tr("Plotara %2"), {"", "", version});
    else
        caption = FormatText(Tr("%0 %1- Plotara %2"),
                             {m_SchemeManager->GetDescription(),
                              m_DeviceInfo.empty() ? std::string() : "[" + m_DeviceInfo + "] ",
                              version});
    setWindowTitle(Q(caption));
    QCoreApplication::setApplicationName(Q(caption));
}

// ---------------------------------------------------------------- About box

TfrmAbout* TMainForm::CreateAbout(bool splash, const std::string& programPath)
{
    Controller::CProgramInfo info;
    // The version data must be loaded before the getters below are used for the labels and the
    // mail subject.
    info.OpenInfo(Platform::ProgramPath());
    auto* about = new TfrmAbout(this, splash, programPath);
    about->LabelVersion->setText(Q(FormatText(Tr("Версия %0"), {info.GetProductVersion()})));
    about->LabelInfo->setText(Q(FormatText(
        Tr("Среда исполнения измерительных схем Plotara Launcher является частью пакета программ "
           "%0 версии %1"),
        {info.GetProductName(), info.GetProductVersion()})));
    // The subject is percent-encoded because a blank or "&" in it would break the link: "Plotara
    // 2.1" becomes "Plotara%202.1".
    about->SetMailLink(std::string("mailto:") + kSupportAddress + "?subject=" +
                       QString::fromUtf8(QUrl::toPercentEncoding(
                                             Q(info.GetProductName() + " " + info.GetProductVersion())))
                           .toStdString());
    if (m_ModulesFactory)
        about->RichEdit1->setPlainText(Q(OneLinePerLibrary(m_ModulesFactory->GetInfoString())));
    return about;
}

// Works in two ways: as a modal box it returns null after the user has closed it, and as a splash
// it returns at once with a box the caller must delete.
TfrmAbout* TMainForm::ShowAbout(bool modal)
{
    TfrmAbout* about = CreateAbout(!modal);
    if (modal) {
        about->setWindowModality(Qt::ApplicationModal);
        // Closing destroys the box, and its destroyed signal ends the loop below. Without this
        // attribute the box would merely be hidden and the loop would go on.
        about->setAttribute(Qt::WA_DeleteOnClose);
        about->show();
        // Its keys (Esc, Enter, Alt+F4) reach it without a click first.
        about->activateWindow();
        about->ButtonOK->setFocus();
        QEventLoop loop;
        QObject::connect(about, &QObject::destroyed, &loop, &QEventLoop::quit);
        loop.exec();
        // The box no longer exists here, so there is no pointer to give back.
        return nullptr;
    }
    about->show();
    // Paints at once: the caller goes on to load a scheme without returning to the event loop, and
    // an ordinary update would wait until then.
    about->repaint();
    return about;
}

// ---------------------------------------------------------------- closing

bool TMainForm::CloseRequest(std::int32_t processId)
{
    // A request meant for another process is refused, and false tells the caller that nothing was
    // closed here.
    if (processId != static_cast<std::int32_t>(::getpid()))
        return false;
    // Cleared before close(), since closeEvent runs inside that call and reads it; both questions
    // are then skipped.
    m_ConfirmClose = false;
    close();
    return true;
}

void TMainForm::closeEvent(QCloseEvent* event)
{
    // Asks when a scheme with a file name is open. With no scheme the window goes without this
    // question, though the one about other programs may still follow.
    if (m_SchemeManager && !m_SchemeManager->GetFileName().empty() && m_ConfirmClose) {
        const Platform::MsgResult answer = Platform::Dialogs::showMessage(
            {Tr("Подтверждение закрытия программы"), Tr("Закрыть программу?"),
             Platform::MsgButtons::YesNo, Platform::MsgIcon::Warning, false,
             static_cast<QWidget*>(this)});
        // Whatever is not a clear Yes keeps the window open, including a dismissed box.
        if (answer != Platform::MsgResult::Yes) {
            event->ignore();
            return;
        }
    }
    // Programs that still hold application objects may fail when this one goes: ask (No is
    // the safe answer). Close requests of a controlling program do not ask.
    if (m_ConfirmClose && TPlotaraImpl::LiveObjects() > 0) {
        const Platform::MsgResult answer = Platform::Dialogs::showMessage(
            {Tr("Подтверждение закрытия программы"),
             Tr("Программой пользуются другие программы; после её закрытия они могут работать с "
                "ошибками.\nЗакрыть программу?"),
             Platform::MsgButtons::YesNo, Platform::MsgIcon::Warning, false,
             static_cast<QWidget*>(this)});
        if (answer != Platform::MsgResult::Yes) {
            event->ignore();
            return;
        }
    }
    event->accept();
    // Called after the event is accepted, so the hook does not run for a close the user has
    // refused.
    if (OnClosed)
        OnClosed();
}

// ---------------------------------------------------------------- host commands

int TMainForm::HostCommand(void* user, const char* name, const char* data)
{
    // The pointer is the form that the constructor passed to Subscribe.
    auto* form = static_cast<TMainForm*>(user);
    if (!form || !name)
        return 0;
    // Two commands are matched by their whole name, and "application" also by its text. The status
    // bar is searched for inside the name, because its parameters travel there:
    // "status_bar,2,120,Mode" with the panel's text as data. Unknown commands are ignored, and the
    // result is 0 in all cases.
    const std::string command = name;
    const std::string text = data ? data : "";
    if (command == "device_info")
        form->SetDeviceInfo(text);
    else if (command == "application" && text == "process")
        QCoreApplication::processEvents();
    else if (command == "user_info")
        PLCore::LogEvent(text.c_str(), 1);
    else if (command.find("status_bar") != std::string::npos)
        form->SetStatusPanel(command, text);
    return 0;
}

namespace {

// A number as atol reads it: leading blanks, an optional sign, the digits up to the first other
// character; no digits gives 0. Values beyond the range of int are held at its ends.
int ReadNumber(const std::string& field)
{
    std::size_t i = 0;
    // The cast is needed because isspace is undefined for negative char values, which bytes of
    // non-ASCII text can be.
    while (i < field.size() && std::isspace(static_cast<unsigned char>(field[i])))
        ++i;
    bool negative = false;
    // At most one sign is consumed, so "--5" stops at the second one and gives 0.
    if (i < field.size() && (field[i] == '+' || field[i] == '-'))
        negative = field[i++] == '-';
    long long value = 0;
    for (; i < field.size() && field[i] >= '0' && field[i] <= '9'; ++i) {
        value = value * 10 + (field[i] - '0');
        // Holding the value at 2147483648, one above the largest int, keeps a long run of digits
        // from overflowing and still lets the negated value reach the smallest int. So
        // "99999999999" ends as 2147483647 after the clamp and "-99999999999" as -2147483648.
        if (value > std::numeric_limits<int>::max())
            value = static_cast<long long>(std::numeric_limits<int>::max()) + 1;
    }
    if (negative)
        value = -value;
    return static_cast<int>(std::clamp<long long>(value, std::numeric_limits<int>::min(),
                                                  std::numeric_limits<int>::max()));
}

} // namespace

// Creates or updates one panel from "name,id,width[,hint[,image]]" with the text in data. An
// update replaces all of the panel's values, so a hint or image left out is reset and not kept.
void TMainForm::SetStatusPanel(const std::string& command, const std::string& data)
{
    std::vector<std::string> fields;
    std::size_t start = 0;
    // Empty fields are kept, so positions stay fixed: "status_bar,2,120,,5" has an empty hint and
    // the image 5. There is no escaping, so a comma in the hint starts the next field.
    for (;;) {
        const std::size_t comma = command.find(',', start);
        fields.push_back(command.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
        if (comma == std::string::npos)
            break;
        start = comma + 1;
    }
    // The name, number and width are required; a shorter command is dropped without a message.
    if (fields.size() < 3)
        return;
    // Text without digits reads as 0, so "status_bar,x,50" addresses panel 0.
    const int panelID = ReadNumber(fields[1]);
    if (panelID < 0)
        PLCore::Assert("panelID >= 0", "MainUnit", "TMainForm::SetStatusPanel");
    const int size = ReadNumber(fields[2]);
    const std::string hint = fields.size() > 3 ? Tr(fields[3].c_str()) : std::string();
    int imageIndex = -1;
    if (fields.size() >= 5) {
        imageIndex = ReadNumber(fields[4]);
        if (imageIndex < -1)
            PLCore::Assert("imageIndex >= -1", "MainUnit", "TMainForm::SetStatusPanel");
    }

    // Tags are unique because a panel is created just when no existing one matches, so the search
    // finds at most one.
    TStatusPanel* panel = nullptr;
    for (TStatusPanel* existing : m_statusPanels)
        if (existing->Tag == panelID)
            panel = existing;
    if (!panel) {
        // Finds the place behind the last smaller Tag: with panels 1, 3 and 7, a new panel 5 gets
        // position 2. The panels thus stand in order of number, whatever order the nodes announce
        // them in.
        std::size_t position = 0;
        for (std::size_t i = 0; i < m_statusPanels.size(); ++i)
            if (m_statusPanels[i]->Tag < panelID)
                position = i + 1;
        panel = new TStatusPanel(m_statusLayout->parentWidget());
        panel->setObjectName(QStringLiteral("StatusPanel%1").arg(panelID));
        panel->Tag = panelID;
        // The vector and the layout take the panel at the same position and must stay in the same
        // order, since the index found in one is used for the other.
        m_statusPanels.insert(m_statusPanels.begin() + static_cast<std::ptrdiff_t>(position), panel);
        m_statusLayout->insertWidget(static_cast<int>(position), panel);
    }
    // Worked out again for all panels, because a new one at the end takes the stretch from the
    // panel that was last before.
    for (TStatusPanel* each : m_statusPanels) {
        each->StretchPriority = each == m_statusPanels.back() ? 100 : 0;
        m_statusLayout->setStretchFactor(each, each->StretchPriority);
    }
    panel->setToolTip(Q(hint));
    panel->setText(Q(Tr(data.c_str())));
    panel->ImageIndex = imageIndex;
    panel->Size = size;
    // Only the last panel stretches; the others keep exactly their width (a negative width from
    // a node is taken as 0).
    for (TStatusPanel* each : m_statusPanels) {
        const int w = std::max(each->Size, 0);
        if (each->StretchPriority == 0)
            each->setFixedWidth(w);
        else {
            // A panel that becomes last after others were removed still has the maximum that
            // setFixedWidth gave it, so the maximum is lifted here; otherwise it could not fill
            // the row.
            each->setMinimumWidth(w);
            each->setMaximumWidth(QWIDGETSIZE_MAX);
        }
    }
}

} // namespace Launcher
