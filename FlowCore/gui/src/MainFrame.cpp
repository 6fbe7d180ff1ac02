/*
 * Lays out the main frame's widgets and connects the GUI layer to the core. The frame has a dock
 * along each side, a menu toolbar in the top one and a central panel between them. On construction
 * the host registers itself, the menu look-up and the notifier's view with the core, and on
 * destruction it withdraws them, so it must live as long as the core may call it. Its two creation
 * methods turn a core handle into a widget, call the GUI function and hand the new window back as
 * a handle.
 */
#include "FlowCoreGui/MainFrame.h"

#include <QBoxLayout>

#include "FlowCore/CoreDebug.h"
#include "FlowCore/Environment.h"
#include "FlowCoreGui/GUIPlugin.h"
#include "FlowCoreGui/NotifierPanel.h"

namespace FlowGui {

namespace {

TTBXDock* MakeDock(QWidget* parent, const char* name, TTBDockPosition position)
{
    auto* dock = new TTBXDock(parent, position);
    dock->setObjectName(QString::fromLatin1(name));
    return dock;
}

// Relies on the object name that TMainFrame's constructor gives the toolbar, so the two strings
// must match. Gives null when the look-up yields no TTBXToolbar.
FlowCore::TTBXToolbar* LookUpMainMenu(FlowCore::TWinControl* parent)
{
    auto* toolbar =
        dynamic_cast<TTBXToolbar*>(FindWinControl(AsQt(parent), QStringLiteral("MainMenu")));
    return toolbar ? AsHandle(toolbar) : nullptr;
}

} // namespace

TMainFrame::TMainFrame(QWidget* parent)
    : QWidget(parent),
      m_top(MakeDock(this, "DockTop", TTBDockPosition::dpTop)),
      m_left(MakeDock(this, "DockLeft", TTBDockPosition::dpLeft)),
      m_right(MakeDock(this, "DockRight", TTBDockPosition::dpRight)),
      m_bottom(MakeDock(this, "DockBottom", TTBDockPosition::dpBottom)),
      m_mainMenu(new TTBXToolbar(this)),
      m_mainPanel(new QWidget(this))
{
    m_mainMenu->setObjectName(QStringLiteral("MainMenu"));
    m_mainMenu->SetCaption(QStringLiteral("Главное меню"));
    m_mainMenu->SetMenuBar(true);
    m_mainMenu->SetCloseButton(false);
    m_mainMenu->SetDockRow(0);
    m_mainMenu->SetCurrentDock(m_top);
    // CNotifierPanel finds the central panel by this name.
    m_mainPanel->setObjectName(QStringLiteral("MainPanel"));
    m_mainPanel->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);

    auto* rows = new QVBoxLayout(this);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);
    rows->addWidget(m_top);
    auto* middle = new QHBoxLayout;
    middle->setSpacing(0);
    middle->addWidget(m_left);
    // The stretch of 1, here and on the middle row, gives spare space to the panel rather than to
    // the docks.
    middle->addWidget(m_mainPanel, 1);
    middle->addWidget(m_right);
    rows->addLayout(middle, 1);
    rows->addWidget(m_bottom);
}

TMainFrame::~TMainFrame() = default;

CGuiHost::CGuiHost()
    : m_notifierPanel(std::make_unique<CNotifierPanel>(FlowCore::GetStatusNotifier()))
{
    FlowCore::SetNodeWindowHost(this);
    FlowCore::SetMainMenuLookup(&LookUpMainMenu);
    FlowCore::GetStatusNotifier().SetView(m_notifierPanel.get());
}

CGuiHost::~CGuiHost()
{
    // The notifier must drop its pointer here, because m_notifierPanel is destroyed right after
    // this body.
    FlowCore::GetStatusNotifier().SetView(nullptr);
    FlowCore::SetMainMenuLookup(nullptr);
    // Another host may have registered itself since; its registration is left alone.
    if (FlowCore::GetNodeWindowHost() == this)
        FlowCore::SetNodeWindowHost(nullptr);
    PanelsMenuManager().Release();
}

int CGuiHost::CreateToolWindow(FlowCore::TWinControl*& window, FlowCore::TWinControl* parent,
                               const char* windowName, const char* dockName, const char* caption,
                               int dockRow, bool listInViewMenu, const char* shortcut)
{
    TTBXToolWindow* created = nullptr;
    const int result = ExCreateToolWindow(created, AsQt(parent), windowName, dockName, caption,
                                          dockRow, listInViewMenu, shortcut);
    window = AsWinControl(created);
    return result;
}

int CGuiHost::CreateToolBar(FlowCore::TTBXToolbar*& toolbar, FlowCore::TWinControl* parent,
                            const char* toolbarName, const char* dockName, const char* caption,
                            int dockRow, bool listInViewMenu)
{
    TTBXToolbar* created = nullptr;
    const int result = ExCreateToolBar(created, AsQt(parent), toolbarName, dockName, caption,
                                       dockRow, listInViewMenu);
    toolbar = AsHandle(created);
    return result;
}

} // namespace FlowGui
