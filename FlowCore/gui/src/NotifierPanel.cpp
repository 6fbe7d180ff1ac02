/*
 * Shows a status notifier's message in a box centred over the main panel and passes the timer's
 * ticks back to the notifier. ShowPanel builds the box and the timer on first use and reuses them
 * for later messages. DestroyPanel removes the box but keeps the timer, which lives until the
 * destructor.
 */
#include "FlowCoreGui/NotifierPanel.h"

#include <QFrame>
#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>

#include "FlowCoreGui/GUIPlugin.h"
#include "OrbelanCommon/GuiLibrary.h"

namespace FlowGui {

namespace {
constexpr int kRetryMs = 20;
}

CNotifierPanel::CNotifierPanel(FlowCore::CStatusNotifier& notifier) : m_notifier(notifier) {}

CNotifierPanel::~CNotifierPanel()
{
    DestroyPanel();
    delete m_timer;
}

// Null without an environment or a parent widget in it; ShowPanel then returns false and shows
// nothing.
QWidget* CNotifierPanel::MainPanel() const
{
    FlowCore::IEnvironmentInterface* environment = FlowCore::GetEnvironment();
    QWidget* parent = environment ? AsQt(environment->GetParent()) : nullptr;
    return parent ? FindWinControl(parent, QStringLiteral("MainPanel")) : nullptr;
}

bool CNotifierPanel::ShowPanel(const std::string& text, std::chrono::milliseconds interval)
{
    // An existing box keeps its parent, so the look-up by name runs only for a new one.
    QWidget* mainPanel = m_panel ? m_panel->parentWidget() : MainPanel();
    if (!mainPanel)
        return false;
    if (!m_panel) {
        auto* panel = new QFrame(mainPanel);
        panel->setObjectName(QStringLiteral("NotifierPanel"));
        panel->hide();
        QPalette palette = panel->palette();
        palette.setColor(QPalette::Window, QColor(0xFD, 0xE3, 0x8A));
        palette.setColor(QPalette::WindowText, Qt::black);
        panel->setPalette(palette);
        panel->setAutoFillBackground(true);
        auto* layout = new QVBoxLayout(panel);
        layout->setContentsMargins(7, 7, 7, 7);
        auto* label = new QLabel(panel);
        label->setObjectName(QStringLiteral("NotifierLabel"));
        QFont font(QString::fromUtf8(PLCore::GetBaseFontName()));
        font.setPointSizeF(QFont().pointSizeF() + 5);
        label->setFont(font);
        label->setAlignment(Qt::AlignCenter);
        layout->addWidget(label);
        m_panel = panel;
        m_label = label;
    }
    if (!m_timer) {
        // The timer has no parent, so the destructor deletes it, which also ends the connection
        // whose lambda holds this.
        m_timer = new QTimer;
        m_timer->setObjectName(QStringLiteral("NotifierTimer"));
        m_timer->setSingleShot(true);
        m_timer->setTimerType(Qt::PreciseTimer);
        QObject::connect(m_timer, &QTimer::timeout, [this] {
            m_notifier.OnTimer();
            // A tick that came a little early tries again shortly.
            if (m_notifier.IsShowing() && m_panel)
                m_timer->start(kRetryMs);
        });
    }
    m_label->setText(QString::fromStdString(text));
    m_label->adjustSize();
    m_panel->adjustSize();
    m_panel->show();
    m_panel->raise();
    // Centring needs the size settled by adjustSize: in a main panel 800 wide, a box 200 wide goes
    // to x = 400 - 100 = 300.
    m_panel->move(mainPanel->width() / 2 - m_panel->width() / 2,
                  mainPanel->height() / 2 - m_panel->height() / 2);
    m_timer->setInterval(static_cast<int>(interval.count()));
    m_timer->start();
    return true;
}

void CNotifierPanel::DestroyPanel()
{
    // Stopped first, so that no tick follows for a box that is gone.
    if (m_timer)
        m_timer->stop();
    // The label is a child of the box and is deleted with it.
    delete m_panel.data();
    m_panel = nullptr;
    m_label = nullptr;
}

} // namespace FlowGui
