/*
 * Builds and serves the window that starts the sweep nodes, in one of two forms. BuildToolWindow
 * makes a panel with a correction check box and a start button, BuildToolBar a bar with a start
 * item alone; a null m_toolBar marks the panel, and later methods branch on it. A press of start
 * passes through InternalOnValidate towards the nodes. In the other direction OnUpdate reads the
 * nodes' state and sets captions, pictures and what is enabled. With m_sweepAll set, one button
 * serves several nodes at once.
 */
#include "CalibrationToolWindow.h"

#include <QCheckBox>
#include <QKeySequence>
#include <QPushButton>

#include "FlowCoreGui/GUIPlugin.h"
#include "FlowCoreGui/Pictures.h"
#include "FlowCoreGui/ToolWinSwitcher.h"
#include "NodeKit/NodeKit.h"
#include "NodeRunWizard.h"
#include "Platform/Dialogs.h"

namespace RunWizard {

namespace {

#include "RunWizardPictures.xpm"

QString Q(const std::string& text)
{
    return QString::fromStdString(text);
}

// The picture of the table when the desktop's theme has it, else the drawn one.
QPixmap ThemeOr(FlowGui::EPicture picture, const char* const* drawn)
{
    const QIcon icon = FlowGui::PictureIcon(picture);
    if (!icon.isNull()) {
        // An icon may deliver a smaller picture than asked for; anything but exactly 16 by 16
        // gives way to the drawn one.
        QPixmap pixmap = icon.pixmap(16, 16);
        if (pixmap.size() == QSize(16, 16))
            return pixmap;
    }
    return QPixmap(drawn);
}

// Null for a null pointer or a controller of another kind; the loops below rely on that to skip
// entries.
TNodeRunWizard* AsNode(FlowGui::CToolWinController* controller)
{
    return dynamic_cast<TNodeRunWizard*>(controller);
}

} // namespace

// ---------------------------------------------------------------- TRunWizardGraphDataModule

TRunWizardGraphDataModule::TRunWizardGraphDataModule()
{
    // The drawn start glyph, a solid green triangle, reads as enabled on light and dark bars
    // alike (the themes' start glyph is a pale outline there).
    Images = {QPixmap(kImage0),
              ThemeOr(FlowGui::EPicture::Stop, kImage1),
              QPixmap(kImage2),
              QPixmap(kImage3),
              QPixmap(kImage4),
              QPixmap(kImage5),
              QPixmap(kImage6),
              QPixmap(kImage7)};
    ImageButton = {QPixmap(kButton0), QPixmap(kButton1)};
}

// ---------------------------------------------------------------- CCalibrationPropertyToolWindow

CCalibrationPropertyToolWindow::CCalibrationPropertyToolWindow(const TNodeRunWizard& creator,
                                                               QWidget* parent, bool evenRunMode,
                                                               bool sweepAll)
    : m_graphics(std::make_unique<TRunWizardGraphDataModule>()), m_powerMode(creator.IsPowerMode()),
      m_runModeEven(evenRunMode), m_sweepAll(sweepAll), m_parent(parent)
{
    m_actionStart = new QAction();
    m_actionStart->setObjectName(QStringLiteral("pActionStart"));
    m_actionStart->setEnabled(true);
    m_actionCorrection = new QAction(Q(NodeKit::Tr("Коррекция")));
    m_actionCorrection->setObjectName(QStringLiteral("pActionCorrection"));
    m_actionCorrection->setToolTip(Q(NodeKit::Tr("Учёт калибровочных данных")));
    m_actionCorrection->setCheckable(true);
    // The correction action reaches the validation through the check box that shows it.
    QObject::connect(m_actionStart, &QAction::triggered, m_actionStart,
                     [this] { InternalOnValidate(m_actionStart); });
}

CCalibrationPropertyToolWindow::~CCalibrationPropertyToolWindow()
{
    // Neither action has a parent that would delete it. The connection of m_actionStart goes with
    // it, and so does the lambda that holds `this`.
    delete m_actionCorrection;
    delete m_actionStart;
}

void CCalibrationPropertyToolWindow::BuildToolWindow(const std::string& name,
                                                     const std::string& dock, int row,
                                                     const std::string& menuPath)
{
    CreateToolWin(m_parent, name.c_str(), dock.c_str(), NodeKit::Tr("Калибровка").c_str(), row);
    // Added first, the check box is control 0 and the button control 1; Arrange and
    // SetAllControlsEnabled count on these indexes. The menu items follow the same order,
    // correction 0 and start 1.
    QCheckBox* box = AddCheckBox(QString(), QString(), m_actionCorrection, false);
    box->resize(120, box->height());
    m_actionStart->setText(Q(NodeKit::Tr("Калибр.")));
    QPushButton* button =
        AddButton(QString(), Q(NodeKit::Tr("Калибр.")), 0, &m_graphics->ImageButton);
    button->resize(110, button->height());
    SetControlAction(1, m_actionStart);
    SetMenuItem(0, m_parent, Q(menuPath), m_actionCorrection);
    SetMenuItem(1, m_parent, Q(menuPath), m_actionStart);
    if (FlowGui::TTBCustomItem* item = GetMenuItem(1)) {
        const int image = m_powerMode ? kImagePower : kImageCalibration;
        item->SetImageIndex(image);
        item->SetIcon(QIcon(m_graphics->Images.at(image)));
    }
    Arrange();
}

void CCalibrationPropertyToolWindow::BuildToolBar(const std::string& name, const std::string& dock,
                                                  const std::string& caption, int row,
                                                  const std::string& menuPath,
                                                  const std::string& buttonCaption,
                                                  const std::string& hint,
                                                  const std::string& hotKey, bool fixed)
{
    CreateToolBar(m_parent, name.c_str(), dock.c_str(), caption.c_str(), row, true);
    // From here on a non-null m_toolBar tells the other methods that this is the bar, without a
    // correction control.
    m_toolBar = dynamic_cast<FlowGui::TTBXToolbar*>(GetToolWin());
    // Power mode wins over sweep-all, and that over the even run mode. UpdateStartButton keeps the
    // same order while nothing runs.
    const int image = m_powerMode     ? kImagePower
                      : m_sweepAll    ? kImageStartAll
                      : m_runModeEven ? kImageStartSingle
                                      : kImageStart;
    m_actionStart->setText(Q(buttonCaption));
    m_actionStart->setToolTip(Q(hint));
    m_actionStart->setIcon(QIcon(m_graphics->Images.at(image)));
    m_startItem = AddItem(QStringLiteral("StartItem"), Q(buttonCaption), m_actionStart, image);
    m_startItem->SetHint(Q(hint));
    if (m_toolBar)
        m_toolBar->Items()->Add(m_startItem);
    // In the bar the start action is menu item 0, in the panel item 1, so OnUpdate has to choose
    // the item by form.
    SetMenuItem(0, m_parent, Q(menuPath), m_actionStart);
    m_startMenuItem = GetMenuItem(0);
    if (m_startMenuItem) {
        if (!QString::fromStdString(caption).trimmed().isEmpty())
            m_startMenuItem->SetCaption(Q(caption));
        // Portable text has fixed key names, such as Ctrl+F5, whatever the desktop's language.
        m_startMenuItem->SetShortCut(
            QKeySequence::fromString(Q(hotKey), QKeySequence::PortableText));
    }
    // Only now can the menu item take the picture too; the action alone got its icon above.
    SetStartImage(image);
    if (fixed && m_toolBar)
        m_toolBar->SetDockMode(FlowGui::TTBDockMode::dmCannotFloatOrChangeDocks);
}

void CCalibrationPropertyToolWindow::SetStartImage(int index)
{
    m_startImage = index;
    const QIcon icon(m_graphics->Images.at(index));
    m_actionStart->setIcon(icon);
    if (m_startItem) {
        m_startItem->SetImageIndex(index);
        m_startItem->SetIcon(icon);
    }
    if (m_startMenuItem) {
        m_startMenuItem->SetImageIndex(index);
        m_startMenuItem->SetIcon(icon);
    }
}

// An OnValidate handler replaces all that follows, and without m_sweepAll the base class decides.
// For sweep-all a press goes to the running nodes if there are some, else to the active ones: with
// two of three nodes sweeping, only those two get Validate.
void CCalibrationPropertyToolWindow::InternalOnValidate(QObject* sender)
{
    if (OnValidate) {
        OnValidate(sender);
        return;
    }
    if (!m_sweepAll) {
        CPropertyToolWindow::InternalOnValidate(sender);
        return;
    }
    // Collected first: a Validate may refresh the window and change nothing of the list, but
    // the loop must not depend on that.
    std::vector<TNodeRunWizard*> running;
    const int count = FlowGui::GetControllerCount(this);
    for (int i = 0; i < count; ++i)
        if (TNodeRunWizard* node = AsNode(FlowGui::GetController(this, i)))
            if (node->IsSweeping())
                running.push_back(node);
    for (TNodeRunWizard* node : running)
        node->Validate(sender);
    if (!running.empty())
        return;
    // No Validate has been called on the way to this point, so `count` can be used again.
    std::vector<TNodeRunWizard*> active;
    for (int i = 0; i < count; ++i)
        if (TNodeRunWizard* node = AsNode(FlowGui::IsActiveController(this, i)))
            active.push_back(node);
    for (TNodeRunWizard* node : active) {
        // The error is asked for just before each node's turn, and the first one found ends the
        // loop. Of three active nodes with an error in the second, the first has had its Validate
        // and the third gets none.
        const std::string error = node->GetErrorMessage();
        if (!error.empty()) {
            Platform::MessageRequest box;
            box.caption = NodeKit::Tr("Внимание");
            box.text = error;
            box.icon = Platform::MsgIcon::Warning;
            Platform::Dialogs::showMessage(box);
            break;
        }
        node->Validate(sender);
    }
}

void CCalibrationPropertyToolWindow::Arrange()
{
    if (GetControlCount() < 2)
        return;
    QWidget* first = GetControl(0);
    QWidget* second = GetControl(1);
    if (!first || !second)
        return;
    SetControlPos(0, 1, 1, 0, false, false);
    QWidget* place = second->parentWidget();
    // The button goes to the right edge: in a place 300 wide, a button of 110 starts at 190.
    const int width = place ? place->width() : 0;
    SetControlPos(1, 1, width - second->width(), 0, false, false);
    if (auto* window = dynamic_cast<FlowGui::TTBXToolWindow*>(GetToolWin()))
        if (window->ClientAreaHeight() != second->height() + 2)
            window->SetClientAreaHeight(second->height() + 2);
}

void CCalibrationPropertyToolWindow::OnUpdate(FlowGui::CToolWinController* updated)
{
    TNodeRunWizard* u = AsNode(updated);
    if (!m_toolBar && u) {
        const std::string channel = u->GetChannelName();
        if (!channel.empty())
            m_actionStart->setText(Q(channel));
    }
    int all = 0;
    int active = 0;
    int activeRunning = 0;
    bool updatedRuns = false;
    const int count = FlowGui::GetControllerCount(this);
    for (int i = 0; i < count; ++i) {
        if (m_sweepAll && u && u->IsSweeping())
            ++all;
        TNodeRunWizard* c = AsNode(FlowGui::IsActiveController(this, i));
        if (!c)
            continue;
        ++active;
        // With several active nodes the last one sets picture and caption; the test for exactly
        // one active node then disables the bar.
        if (m_startItem && !m_sweepAll) {
            UpdateStartButton(c);
            const std::string channel = c->GetChannelName();
            if (!channel.empty())
                m_startItem->SetCaption(Q(channel));
        }
        if (c->IsSweeping())
            ++activeRunning;
        // Captions, status and correction state come from the updated node alone, and only while
        // it is active.
        if (c != u)
            continue;
        updatedRuns = c->IsSweeping();
        const std::string caption = c->GetCaption();
        const std::string correction = c->GetCorrectionCaption();
        if (!correction.empty() && !m_toolBar)
            if (FlowGui::TTBCustomItem* item = GetMenuItem(0))
                FlowGui::SetMenuPath(m_parent, item, Q(correction));
        if (!caption.empty()) {
            if (!m_toolBar && GetMenuItem(1))
                FlowGui::SetMenuPath(m_parent, GetMenuItem(1), Q(caption));
            else if (m_startMenuItem)
                FlowGui::SetMenuPath(m_parent, m_startMenuItem, Q(caption));
        }
        // Status and m_correctionDisallowed have to be set before SetAllControlsEnabled runs at
        // the end, because it reads both.
        SetStatus(c->GetStatusString());
        if (!m_toolBar) {
            m_correctionDisallowed = c->GetCorrectionDisallowing();
            m_actionCorrection->setChecked(c->GetControlValue(0) == 1.0);
        }
    }
    if (!m_sweepAll) {
        SetAllControlsEnabled(active == 1);
        return;
    }
    SetAllControlsEnabled(GetStatus().empty() && (activeRunning || active || all));
    // The shared picture changes when no active node runs or when the updated one is the only one
    // running. The first start changes it; a second, with two running, leaves it.
    if ((activeRunning == 0 || (updatedRuns && activeRunning == 1)) && u)
        UpdateStartButton(u);
}

void CCalibrationPropertyToolWindow::SetControlValue(int index, double value, bool silent, QObject*)
{
    if (index == 0 && !m_toolBar)
        SetValue(0, value, silent);
}

void CCalibrationPropertyToolWindow::SetAllControlsEnabled(bool enable)
{
    // A status text disables the controls whatever the caller asks for.
    const bool e = enable && GetStatus().empty();
    if (m_toolBar) {
        CPropertyToolWindow::SetAllControlsEnabled(e);
        // The action also serves the menu item and is switched along with the bar's controls.
        m_actionStart->setEnabled(e);
        return;
    }
    // The check box has one condition more than the button: the node may disallow the correction.
    for (unsigned i = 0; i < GetControlCount(); ++i)
        EnableControl(i, i == 0 ? e && !m_correctionDisallowed : e);
}

void CCalibrationPropertyToolWindow::UpdateStartButton(TNodeRunWizard* node)
{
    if (!m_toolBar || !node)
        return;
    if (m_sweepAll) {
        bool anyRuns = false;
        const int count = FlowGui::GetControllerCount(this);
        // Inactive nodes count here too, so the running picture stays while one of them sweeps.
        for (int i = 0; i < count; ++i)
            if (TNodeRunWizard* c = AsNode(FlowGui::GetController(this, i)))
                anyRuns = anyRuns || c->IsSweeping();
        SetStartImage(m_powerMode ? kImagePower : anyRuns ? kImageRunningAll : kImageStartAll);
        return;
    }
    const bool runs = node->IsSweeping();
    SetStartImage(m_powerMode     ? kImagePower
                  : runs          ? kImageRunning
                  : m_runModeEven ? kImageStartSingle
                                  : kImageStart);
    // setChecked has no effect on an action that is not checkable, hence the order. A click
    // toggles a checkable action by itself; taking the state from the node puts it right again.
    // This does not emit triggered, so InternalOnValidate is not called.
    m_actionStart->setCheckable(true);
    m_actionStart->setChecked(runs);
}

} // namespace RunWizard
