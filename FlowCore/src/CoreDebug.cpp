/*
 * Reports errors to the user and the log, and shows event-log texts on a timed status panel. The
 * reporting functions fill translated templates, then open a dialog or pass the text to PLCore.
 * For the panel, one global notifier subscribes to the event log, hands accepted texts to the UI
 * thread and drives the view set by SetView. On the logging thread it touches only the atomic view
 * pointer; the remaining panel state has no lock, so ShowText, OnTimer and SetView belong on the
 * UI thread.
 */
#include "FlowCore/CoreDebug.h"

#include <algorithm>
#include <cstdlib>
#include <string>

#include "FlowCore/CommonLib.h"
#include "FlowCore/Translate.h"
#include "OrbelanCommon/Diagnostics.h"
#include "Platform/Dialogs.h"
#include "Platform/Text.h"
#include "Platform/Translate.h"
#include "Platform/UiDispatcher.h"

namespace FlowCore {

namespace {

// Fills "%0" .. "%4" in this order, each pass on the result of the previous one and going on
// behind each inserted argument.
std::string ReplacePercentArgs(const std::string& format, const char* a0, const char* a1 = nullptr,
                               const char* a2 = nullptr, const char* a3 = nullptr,
                               const char* a4 = nullptr)
{
    return PLCore::FillPlaceholders(format, a0, a1, a2, a3, a4);
}

const char* OrEmpty(const char* text)
{
    return text ? text : "";
}

// Bytes shown by AssertFunctionData.
constexpr unsigned kDumpLimit = 74;

class CSteadyClock : public INotifierClock {
public:
    std::chrono::steady_clock::time_point Now() const override
    {
        return std::chrono::steady_clock::now();
    }
};

const CSteadyClock g_steadyClock;

} // namespace

// A null exceptionText is replaced by a translated default for %0. That default lives in a named
// string so that its c_str() stays valid until the template is filled.
void ShowErrorMessage(const char* format, const char* exceptionText, const char* arg1,
                      const char* arg2)
{
    const std::string unknown = Tr("Неизвестное исключение");
    Platform::MessageRequest box;
    box.caption = Tr("Ошибка");
    box.text = ReplacePercentArgs(OrEmpty(format), exceptionText ? exceptionText : unknown.c_str(),
                                  arg1, arg2);
    box.buttons = Platform::MsgButtons::Ok;
    box.icon = Platform::MsgIcon::Error;
    Platform::Dialogs::showMessage(box);
}

void PluginAssertFunction(const char* date, const char* file, const char* function, int line,
                          const char* expression, const char* command)
{
    const std::string fileName = ExExtractFullFileName(OrEmpty(file));
    const std::string lineText = std::to_string(line);
    const std::string location =
        ReplacePercentArgs(Tr("Файл %1 (%0), функция %2 строка %3\n%4\n"), OrEmpty(date),
                           fileName.c_str(), OrEmpty(function), lineText.c_str(),
                           OrEmpty(expression));
    const std::string message = ReplacePercentArgs(
        Tr("При обработке команды \"%0\" возникла неизвестная ошибка.\r\n\r\n"
           "Информация об ошибке:\r\n%1"),
        OrEmpty(command), location.c_str());
    PLCore::LogEvent(message.c_str(), 0);

    Platform::MessageRequest box;
    box.caption = Tr("Ошибка");
    box.text = message + Tr("\nТекст ошибки можно скопировать в буфер обмена с помощью клавиш "
                            "Ctrl-C\n\nПрервать выполнение программы?");
    box.buttons = Platform::MsgButtons::YesNo;
    box.icon = Platform::MsgIcon::Error;
    box.systemModal = true;
    // _Exit ends the process at once with code 3, skipping atexit handlers and static destructors;
    // after the other answer the function simply returns.
    if (Platform::Dialogs::showMessage(box) == Platform::MsgResult::Yes)
        std::_Exit(3);
}

void AssertFunctionData(const char* date, const char* file, const char* function, int line,
                        const char* expression, const void* data, unsigned count)
{
    static const char kHex[] = "0123456789ABCDEF";
    const auto* bytes = static_cast<const unsigned char*>(data);
    // Null data shows no bytes, whatever count says. Of 80 bytes, 74 are printed in five rows,
    // four of 16 and one of 10, followed by the total.
    const unsigned shown = bytes ? std::min(count, kDumpLimit) : 0;
    std::string dump;
    for (unsigned i = 0; i < shown; ++i) {
        dump += i % 16 == 0 ? "\r\n" : " ";
        dump += kHex[bytes[i] >> 4];
        dump += kHex[bytes[i] & 0x0F];
    }
    if (count > kDumpLimit)
        dump += Tr("... (всего ") + std::to_string(count) + Tr(" байт)");
    const std::string text =
        std::string(OrEmpty(expression)) + Tr("\r\n\r\nДополнительные данные:") + dump;
    PLCore::AssertFunction(date, file, function, line, text.c_str());
}

// ---------------------------------------------------------------- status notifier

INotifierClock::~INotifierClock() = default;
INotifierView::~INotifierView() = default;

// A null clock selects the steady clock, which system time changes do not move. A clock passed in
// is not owned.
CStatusNotifier::CStatusNotifier(const INotifierClock* clock)
    : m_clock(clock ? clock : &g_steadyClock)
{
}

CStatusNotifier::~CStatusNotifier() = default;

void CStatusNotifier::SetView(INotifierView* view)
{
    // The former view gets no DestroyPanel here. Clearing the state keeps OnTimer from asking the
    // new view to remove a panel it never showed.
    m_view.store(view);
    m_showing = false;
    m_text.clear();
}

// 50 ms per character plus one second, but at least 1.5 s: up to 10 characters give 1500 ms, 40
// give 3000 ms.
std::chrono::milliseconds CStatusNotifier::DisplayTime(std::string_view text)
{
    const auto length = static_cast<long long>(Platform::Utf8Length(text));
    return std::chrono::milliseconds(std::max(1500LL, 50 * length + 1000));
}

void CStatusNotifier::ShowText(const std::string& text)
{
    INotifierView* view = m_view.load();
    if (!view)
        return;
    if (text.empty() && m_showing) {
        Hide();
        return;
    }
    const std::chrono::milliseconds interval = DisplayTime(text);
    // When the view refuses the text, a panel shown before goes too, so no outdated text stays up.
    if (!view->ShowPanel(text, interval)) {
        if (m_showing)
            Hide();
        return;
    }
    m_showing = true;
    m_text = text;
    m_interval = interval;
    m_hideAt = m_clock->Now() + interval;
}

void CStatusNotifier::OnTimer()
{
    if (m_showing && m_clock->Now() >= m_hideAt)
        Hide();
}

void CStatusNotifier::Hide()
{
    // The state is cleared before the view is called, so a call back into the notifier from
    // DestroyPanel finds nothing shown.
    m_showing = false;
    m_text.clear();
    if (INotifierView* view = m_view.load())
        view->DestroyPanel();
}

int CStatusNotifier::EventCallback(const char* text, void* context, std::int16_t type)
{
    auto* notifier = static_cast<CStatusNotifier*>(context);
    if (!notifier || (type != 1 && type != -1))
        return 0;
    // Nothing to show on: no need to wait for the UI thread.
    if (!notifier->m_view.load())
        return 0;
    const std::string copy = text ? text : "";
    // The lambda refers to the local copy and so relies on send() returning only after it has run.
    Platform::UiDispatcher::current().send([notifier, &copy] { notifier->ShowText(copy); });
    return 0;
}

namespace {

// The library's notifier, listening to the event log while the library is loaded.
struct CNotifierContainer {
    // The constructor body subscribes once this member is complete, and the destructor body
    // unsubscribes before it is destroyed, so the subscription lies within its lifetime.
    CStatusNotifier notifier;
    CNotifierContainer() { PLCore::LogEventSubscribe(&CStatusNotifier::EventCallback, &notifier); }
    ~CNotifierContainer()
    {
        PLCore::LogEventUnsubscribe(&CStatusNotifier::EventCallback, &notifier);
    }
};

CNotifierContainer g_notifierContainer;

} // namespace

CStatusNotifier& GetStatusNotifier()
{
    return g_notifierContainer.notifier;
}

} // namespace FlowCore
