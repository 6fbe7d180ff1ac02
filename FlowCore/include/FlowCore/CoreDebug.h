#pragma once
// The framework's ways of telling the user about trouble: the error box, the assertion report
// of a command, the assertion report with a data dump, and the status notifier that shows
// events of type 1 and -1 for a short time in the middle of the main window.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

#include "FlowCore/Export.h"

namespace FlowCore {

// A modal error box (caption "Ошибка", OK). Its text is `format` with "%0" = the exception text
// (the translated "Неизвестное исключение" when null), "%1" = arg1, "%2" = arg2.
FLOWCORE_API void ShowErrorMessage(const char* format, const char* exceptionText,
                                   const char* arg1 = nullptr, const char* arg2 = nullptr);

// Reports a broken assumption met while command `command` was processed: the report goes to the
// event log (type 0) and into a system-modal Yes/No box; Yes ends the process at once with exit
// code 3, No returns.
FLOWCORE_API void PluginAssertFunction(const char* date, const char* file, const char* function,
                                       int line, const char* expression, const char* command);

// The common assertion report with a hexadecimal dump of the first 74 bytes of `data` appended to
// the expression (16 bytes a line; a longer block ends with its full size).
FLOWCORE_API void AssertFunctionData(const char* date, const char* file, const char* function,
                                     int line, const char* expression, const void* data,
                                     unsigned count);

// ---------------------------------------------------------------- status notifier

// Time source of the notifier.
class FLOWCORE_API INotifierClock {
public:
    virtual ~INotifierClock();
    virtual std::chrono::steady_clock::time_point Now() const = 0;
};

// The panel that shows a notification, supplied by the main window. Called on the UI thread.
class FLOWCORE_API INotifierView {
public:
    virtual ~INotifierView();
    // Builds the panel when there is none, puts `text` in it, shows it centred in the main
    // window, and calls the notifier's OnTimer once `interval` has passed (a new call re-arms).
    // False when the main window has no place for it (nothing is shown then).
    virtual bool ShowPanel(const std::string& text, std::chrono::milliseconds interval) = 0;
    // Removes the panel (and stops the pending OnTimer call).
    virtual void DestroyPanel() = 0;
};

// When a notification shows and for how long. Without a view nothing is shown.
// Every member but the event callback is used on the UI thread.
class FLOWCORE_API CStatusNotifier {
public:
    // `clock` (not owned) null: the steady clock.
    explicit CStatusNotifier(const INotifierClock* clock = nullptr);
    ~CStatusNotifier();
    CStatusNotifier(const CStatusNotifier&) = delete;
    CStatusNotifier& operator=(const CStatusNotifier&) = delete;

    // The view (not owned); null detaches it and forgets a notification on screen.
    void SetView(INotifierView* view);

    // A new notification: an empty text removes the one on screen at once; any other text (and an
    // empty one while nothing is shown) is shown for DisplayTime(text), replacing the text and
    // restarting the time of a notification already on screen.
    void ShowText(const std::string& text);
    // The view's timer: removes the notification once its time has passed.
    void OnTimer();

    bool IsShowing() const { return m_showing; }
    const std::string& Text() const { return m_text; }
    std::chrono::milliseconds Interval() const { return m_interval; }

    // max(1500, 50 * characters + 1000) ms.
    static std::chrono::milliseconds DisplayTime(std::string_view text);

    // LogEvent subscriber; context is the notifier. Events of type 1 and -1 are handed to the UI
    // thread (the caller waits until they are shown); other types are ignored. Always 0.
    static int EventCallback(const char* text, void* context, std::int16_t type);

private:
    void Hide();

    const INotifierClock* m_clock;
    std::atomic<INotifierView*> m_view{nullptr};
    bool m_showing = false;
    std::string m_text;
    std::chrono::milliseconds m_interval{0};
    std::chrono::steady_clock::time_point m_hideAt{};
};

// The library's notifier, subscribed to the event log while the library is loaded.
FLOWCORE_API CStatusNotifier& GetStatusNotifier();

} // namespace FlowCore
