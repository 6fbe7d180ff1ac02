#pragma once
// The status notifier's panel: a yellow panel with the event text, centred in the main window's
// control "MainPanel" and removed when its time is up.

#include <QPointer>
#include <QString>

#include "FlowCore/CoreDebug.h"
#include "FlowCoreGui/Export.h"

class QFrame;
class QLabel;
class QTimer;
class QWidget;

namespace FlowGui {

class FLOWGUI_API CNotifierPanel : public FlowCore::INotifierView {
public:
    // Shows the notifications of `notifier` (not owned). Create and use on the GUI thread.
    explicit CNotifierPanel(FlowCore::CStatusNotifier& notifier);
    ~CNotifierPanel() override;
    CNotifierPanel(const CNotifierPanel&) = delete;
    CNotifierPanel& operator=(const CNotifierPanel&) = delete;

    bool ShowPanel(const std::string& text, std::chrono::milliseconds interval) override;
    void DestroyPanel() override;

    // The panel on screen (object name "NotifierPanel"), or null.
    QFrame* Panel() const { return m_panel.data(); }
    // The hide timer (object name "NotifierTimer"); it ticks once per notification.
    QTimer* Timer() const { return m_timer; }

    // The panel's colour: red 253, green 227, blue 138.
    static constexpr unsigned kColor = 0xFDE38A;

private:
    // The main window's "MainPanel" below the environment's parent window, or null.
    QWidget* MainPanel() const;

    FlowCore::CStatusNotifier& m_notifier;
    QPointer<QFrame> m_panel;
    QPointer<QLabel> m_label;
    QTimer* m_timer = nullptr;
};

} // namespace FlowGui
