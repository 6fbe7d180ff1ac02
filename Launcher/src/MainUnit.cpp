#include "MainUnit.h"

#include <unistd.h>

#include <QAction>
#include <QApplication>
#include <QBoxLayout>
#include <QCloseEvent>
#include <QDir>
#include <QEventLoop>
#include <QFileDialog>
#include <QLabel>
#include <QStatusBar>
#include <QTextEdit>
#include <QTimer>
#include <QUrl>
#include <filesystem>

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
#include "OrbelanCommon/Diagnostics.h"
#include "OrbelanCommon/HelpManager.h"
#include "OrbelanCommon/XMLDocument.h"
#include "Platform/Automation.h"
#include "Platform/Dialogs.h"
#include "Platform/Paths.h"

namespace Launcher {

namespace {

QString Q(const std::string& text)
{
    return QString::fromStdString(text);
}

// The main window shows no published event itself: the framework's notifier does.
int IgnoreEvent(const char*, void*, std::int16_t)
{
    return 0;
}

// Whether the help a scheme names ("<help>/<name>.chm", standing for the folder or page of the
// same base name) is installed.
bool HelpInstalled(const std::string& helpName)
{
    if (helpName.empty())
        return false;
    namespace fs = std::filesystem;
    std::error_code ec;
    const std::string base = FlowCore::GetPLDir(FlowCore::dirHelp) + "/" + helpName;
    for (const char* candidate : {"/index.html", "/index.htm", ".html", ".htm", ".chm"}) {
        if (fs::is_regular_file(base + candidate, ec))
            return true;
    }
    return false;
}

} // namespace

// ---------------------------------------------------------------- actions

TLauncherAction::TLauncherAction(std::string name, bool enabled, bool visible)
    : m_name(std::move(name)), m_enabled(enabled), m_visible(visible)
{
}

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

void TLauncherAction::Execute()
{
    if (m_enabled && OnExecute)
        OnExecute();
}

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
}

// ---------------------------------------------------------------- construction

TMainForm::TMainForm(const SLauncherSetup& setup)
    : QWidget(nullptr), m_guiHost(std::make_unique<FlowGui::CGuiHost>())
{
    // 1. The designed window.
    BuildDesignedParts();
    m_HelpManager = std::make_unique<PLCore::CHelpManager>();
    m_DeviceInfo.clear();
    m_windowHost = std::make_unique<FlowGui::CMainWindowHost>(this);
    Controller::SetMainWindowHost(m_windowHost.get());

    // 2. Published events reach the user through the framework's notifier, not through us.
    PLCore::LogEventSubscribe(IgnoreEvent, this);

    // 3. The nodes' environment, with this window as their parent.
    m_Environment = FlowCore::CreateEnvironment(FlowGui::AsWinControl(this));
    m_Environment->GetMessenger()->Subscribe(&TMainForm::HostCommand, this);

    // 4. The per-user folders.
    if (FlowCore::AllocateUserProfiles() != 0) {
        Platform::Dialogs::showMessage(
            {Tr("Ошибка при создании профиля настроек"),
             Tr("Система Plotara установлена не полностью, или повреждена.\nДля устранения "
                "проблемы переустановите программу."),
             Platform::MsgButtons::Ok, Platform::MsgIcon::Error});
        RequestTerminate();
    }

    // 5, 6. The processor and the node libraries.
    m_Processor = new Controller::CProcessor();
    const std::string plugins =
        setup.pluginFolder.empty() ? Platform::ProgramDir() + "/Plugins" : setup.pluginFolder;
    m_ModulesFactory = new Controller::CModulesFactory(plugins, m_Environment, m_Processor);

    // 7. The program folder is the current folder; where the dialogs start.
    QDir::setCurrent(Q(FlowCore::GetPLDir(FlowCore::dirApplication)));
    m_schemeFolder = FlowCore::GetPLDir(FlowCore::dirSchemes);
    m_profileFolder = FlowCore::GetPLDir(FlowCore::dirProfiles);

    // 8. The configuration file must be readable.
    {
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

    // 9. Packet classes by name.
    FlowCore::RegisterPacketTypes();
    m_SchemeManager = nullptr;

    // 10. The command line.
    const SCommandLine line = ParseCommandLine(setup.arguments);
    m_automation = line.automation;

    // 12. The scheme named on the command line, behind the splash.
    if (line.schemeFile) {
        TfrmAbout* splash = m_automation ? nullptr : ShowAbout(false);
        if (OpenScheme(*line.schemeFile, !line.noDefaultProfile) != 0)
            RequestTerminate();
        if (splash) {
            splash->hide();
            delete splash;
        }
    } else if (!m_automation) {
        // 13. Offer the scheme open dialog once the loop runs.
        TimerOpenFile->start();
    }

    // 14.
    UpdateCaption();
    // 15. The start-up signal is posted by the program entry once this window exists.
    // 16.
    m_ConfirmClose = true;
}

void TMainForm::BuildDesignedParts()
{
    setObjectName(QStringLiteral("MainForm"));
    setWindowTitle(QStringLiteral("Plotara Launcher"));
    setFont(QFont(QStringLiteral("Arial"), 9));
    m_borderIcons = SBorderIcons{};
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint |
                   Qt::WindowContextHelpButtonHint | Qt::WindowCloseButtonHint);
    resize(800, 560);

    Frame = new FlowGui::TMainFrame(this);
    Frame->setObjectName(QStringLiteral("MainFrame"));
    StatusBar = new QStatusBar(this);
    StatusBar->setObjectName(QStringLiteral("StatusBar"));
    StatusBar->setSizeGripEnabled(true);
    auto* rows = new QVBoxLayout(this);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);
    rows->addWidget(Frame, 1);
    rows->addWidget(StatusBar);

    // The toolbars of the top dock: the menu bar comes with the frame.
    auto makeToolbar = [this](const char* name, const char* caption, int row) {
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
    TBToolbarFile->Items()->Add(FileOpen.NewItem(Q(Tr("&Открыть схему..."))));
    TBToolbarFile->SetVisible(false);
    // The profile and help commands join these toolbars with the menus that hold them.
    TBToolbarProfile->SetVisible(false);
    TBToolbarHelp->SetVisible(false);

    auto* file = new FlowGui::TTBXSubmenuItem(Q(Tr("&Файл")));
    file->setObjectName(QStringLiteral("MenuFile"));
    file->SetHint(Q(Tr("Измерительная схема")));
    FlowGui::TTBXItem* open = FileOpen.NewItem(Q(Tr("&Открыть...")));
    open->SetHint(Q(Tr("Открыть файл измерительной схемы")));
    open->SetShortCut(QKeySequence(Qt::CTRL | Qt::Key_O));
    file->Add(open);
    FlowGui::TTBXItem* closeItem = ActionClose.NewItem(Q(Tr("&Закрыть")));
    closeItem->SetHint(Q(Tr("Закрыть файл измерительной схемы")));
    file->Add(closeItem);
    file->Add(new FlowGui::TTBXSeparatorItem);
    FlowGui::TTBXItem* exit = FileExit.NewItem(Q(Tr("&Выход")));
    exit->SetHint(Q(Tr("Выход из программы")));
    exit->SetShortCut(QKeySequence(Qt::ALT | Qt::Key_F4));
    file->Add(exit);
    Frame->MainMenu()->Items()->Add(file);

    FileOpen.OnExecute = [this] { FileOpenExecute(); };
    ActionClose.OnExecute = [this] {
        CloseScheme();
        ActionClose.SetEnabled(false);
        EnableProfileActions(false);
    };
    FileExit.OnExecute = [this] { close(); };
    ActionHelp.OnExecute = [this] { m_HelpManager->ShowContext(1000); };

    TimerOpenFile = new QTimer(this);
    TimerOpenFile->setObjectName(QStringLiteral("TimerOpenFile"));
    TimerOpenFile->setInterval(100);
    TimerOpenFile->setSingleShot(true);
    QObject::connect(TimerOpenFile, &QTimer::timeout, this, [this] {
        TimerOpenFile->stop();
        FileOpen.Execute();
    });
}

void TMainForm::FileOpenExecute()
{
    std::optional<std::string> chosen;
    if (OnChooseSchemeFile) {
        chosen = OnChooseSchemeFile();
    } else {
        const QString name = QFileDialog::getOpenFileName(
            this, Q(Tr("Открытие файла измерительной схемы Plotara")), Q(m_schemeFolder),
            Q(Tr("Файлы измерительных схем Plotara")) + QStringLiteral(" (*.qsz);;") +
                Q(Tr("Файлы измерительных схем Plotara QMS")) + QStringLiteral(" (*.qms)"));
        if (!name.isEmpty())
            chosen = name.toStdString();
    }
    if (chosen)
        OpenScheme(*chosen, true);
}

// ---------------------------------------------------------------- destruction

TMainForm::~TMainForm()
{
    TimerOpenFile->stop();
    CloseScheme();
    delete m_ModulesFactory;
    m_ModulesFactory = nullptr;
    delete m_Processor;
    m_Processor = nullptr;
    PLCore::LogEventUnsubscribe(IgnoreEvent, this);
    m_Environment->GetMessenger()->Unsubscribe(&TMainForm::HostCommand, this);
    FlowCore::DestroyEnvironment(m_Environment);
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

void TMainForm::SetSchemeAreaVisible(bool visible)
{
    for (QWidget* part : {MainPanel(), static_cast<QWidget*>(DockLeft()),
                          static_cast<QWidget*>(DockRight()), static_cast<QWidget*>(DockBottom())})
        part->setVisible(visible);
}

int TMainForm::OpenScheme(const std::string& fileName, bool restoreProfile)
{
    if (m_SchemeManager &&
        Controller::FormatSchemeFileName(m_SchemeManager->GetFileName()) ==
            Controller::FormatSchemeFileName(fileName))
        return 0;
    CloseScheme();
    m_SchemeManager = new Controller::CRootSchemeManager(m_ModulesFactory, m_Environment, m_Processor);
    SetSchemeAreaVisible(false);
    if (m_SchemeManager->Open(fileName.c_str()) != 0) {
        delete m_SchemeManager;
        m_SchemeManager = nullptr;
        return -1;
    }
    const std::string help = m_SchemeManager->GetHelpFileName();
    if (HelpInstalled(help)) {
        m_HelpManager->SetHtmlHelpFile((FlowCore::GetPLDir(FlowCore::dirHelp) + "/" + help + ".chm").c_str());
        ActionHelp.SetVisible(true);
        ActionHelp.SetEnabled(true);
    } else {
        ActionHelp.SetVisible(false);
        ActionHelp.SetEnabled(false);
        m_HelpManager->CloseHtmlHelp();
    }
    ApplyWindowLimits();
    ApplyBorderIcons();
    UpdateCaption();
    m_SchemeManager->Start(restoreProfile);
    ApplyWindowLimits();
    ApplyWindowPosition();
    m_SchemeManager->GetProfilesMRUList(m_profileMRU);
    SetSchemeAreaVisible(true);
    ActionClose.SetEnabled(true);
    EnableProfileActions(true);
    return 0;
}

void TMainForm::CloseScheme()
{
    SetSchemeAreaVisible(false);
    if (m_SchemeManager) {
        m_SchemeManager->SetProfilesMRUList(m_profileMRU);
        MainMenu()->setUpdatesEnabled(false);
        DockTop()->setUpdatesEnabled(false);
        delete m_SchemeManager;
        MainMenu()->setUpdatesEnabled(true);
        DockTop()->setUpdatesEnabled(true);
        m_SchemeManager = nullptr;
        m_DeviceInfo.clear();
        m_HelpManager->CloseHtmlHelp();
    }
    m_profileMRU.clear();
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
    if (!m_SchemeManager)
        return {0, 0, 0, 0, 0, 0, 0, 0};
    return *m_SchemeManager->GetWindowParams();
}

void TMainForm::ApplyWindowLimits()
{
    m_constraints = ConstraintsFromRecord(m_constraints, WindowRecord());
    setMinimumSize(m_constraints.minWidth, m_constraints.minHeight);
    setMaximumSize(m_constraints.maxWidth ? m_constraints.maxWidth : QWIDGETSIZE_MAX,
                   m_constraints.maxHeight ? m_constraints.maxHeight : QWIDGETSIZE_MAX);
}

void TMainForm::ApplyBorderIcons()
{
    const SBorderIcons icons = BorderIconsFor(m_borderIcons, WindowRecord(), m_constraints);
    if (icons == m_borderIcons)
        return;
    m_borderIcons = icons;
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
    const SPlacement p = PlacementFor(WindowRecord(), m_SchemeManager != nullptr, isMaximized());
    if (!p.apply)
        return;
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
    info.OpenInfo(Platform::ProgramPath());
    auto* about = new TfrmAbout(this, splash, programPath);
    about->LabelVersion->setText(Q(FormatText(Tr("Версия %0"), {info.GetProductVersion()})));
    about->LabelInfo->setText(Q(FormatText(
        Tr("Среда исполнения измерительных схем Plotara Launcher является частью пакета программ "
           "%0 версии %1"),
        {info.GetProductName(), info.GetProductVersion()})));
    about->SetMailLink(std::string("mailto:") + kSupportAddress + "?subject=" +
                       QString::fromUtf8(QUrl::toPercentEncoding(
                                             Q(info.GetProductName() + " " + info.GetProductVersion())))
                           .toStdString());
    if (m_ModulesFactory)
        about->RichEdit1->setPlainText(Q(m_ModulesFactory->GetInfoString()));
    return about;
}

TfrmAbout* TMainForm::ShowAbout(bool modal)
{
    TfrmAbout* about = CreateAbout(!modal);
    if (modal) {
        about->setWindowModality(Qt::ApplicationModal);
        about->setAttribute(Qt::WA_DeleteOnClose);
        about->show();
        QEventLoop loop;
        QObject::connect(about, &QObject::destroyed, &loop, &QEventLoop::quit);
        loop.exec();
        return nullptr;
    }
    about->show();
    about->repaint();
    return about;
}

// ---------------------------------------------------------------- closing

bool TMainForm::CloseRequest(std::int32_t processId)
{
    if (processId != static_cast<std::int32_t>(::getpid()))
        return false;
    m_ConfirmClose = false;
    close();
    return true;
}

void TMainForm::closeEvent(QCloseEvent* event)
{
    if (m_SchemeManager && !m_SchemeManager->GetFileName().empty() && m_ConfirmClose) {
        const Platform::MsgResult answer = Platform::Dialogs::showMessage(
            {Tr("Подтверждение закрытия программы"), Tr("Закрыть программу?"),
             Platform::MsgButtons::YesNo, Platform::MsgIcon::Warning});
        if (answer != Platform::MsgResult::Yes) {
            event->ignore();
            return;
        }
    }
    event->accept();
    if (OnClosed)
        OnClosed();
}

// ---------------------------------------------------------------- host commands

int TMainForm::HostCommand(void* user, const char* name, const char* data)
{
    auto* form = static_cast<TMainForm*>(user);
    if (!form || !name)
        return 0;
    const std::string command = name;
    const std::string text = data ? data : "";
    if (command == "device_info")
        form->SetDeviceInfo(text);
    else if (command == "application" && text == "process")
        QCoreApplication::processEvents();
    else if (command == "user_info")
        PLCore::LogEvent(text.c_str(), 1);
    return 0;
}

} // namespace Launcher
