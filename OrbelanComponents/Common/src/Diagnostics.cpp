/*
 * Reports failed assertions, passes text events to subscribers and writes a time-stamped log file.
 * An assertion is formatted into a translated message and shown in a box that lets the user abort
 * the program; the variant that carries a command name also sends it to the event channel. The
 * subscriber list behind that channel is shared by all threads and guarded by one mutex. CLogFile
 * works apart from the channel and writes straight to its own stream.
 */
#include "OrbelanCommon/Diagnostics.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <mutex>
#include <vector>

#include "Platform/Dialogs.h"
#include "Platform/Files.h"
#include "Platform/Translate.h"

namespace PLCore {

namespace {

// The event channel. Subscribers are called on a snapshot, outside the lock, so a callback may
// subscribe or unsubscribe without deadlock.
struct CEventLogger {
    std::mutex mutex;
    std::vector<SEventSubsType> list;
};

CEventLogger& Logger()
{
    static CEventLogger* logger = new CEventLogger;   // outlives every static subscriber
    return *logger;
}

// Unattended message boxes end up in the event channel (or on stderr when nobody listens).
const bool g_sinkInstalled = [] {
    Platform::Dialogs::setLogSink([](const std::string& line) {
        bool any;
        {
            // The lock must be released before LogEvent, which takes the same non-recursive mutex.
            std::lock_guard lock(Logger().mutex);
            any = !Logger().list.empty();
        }
        if (any)
            LogEvent(line.c_str(), 0);
        else
            std::fprintf(stderr, "%s\n", line.c_str());
    });
    return true;
}();

std::string AssertDetail(const char* date, const char* file, const char* function, int line,
                         const char* expression)
{
    const std::string lineText = std::to_string(line);
    return FillPlaceholders(TrOrb("Файл %1 (%0), функция %2 строка %3\r\n%4\r\n"), date, file,
                            function, lineText.c_str(), expression);
}

void ShowAssertBox(const std::string& body)
{
    Platform::MessageRequest box;
    box.caption = TrOrb("Ошибка");
    box.text = body +
               TrOrb("\r\nТекст ошибки можно скопировать в буфер обмена с помощью клавиш "
                     "Ctrl-C\r\n\r\nПрервать выполнение программы?");
    box.buttons = Platform::MsgButtons::YesNo;
    box.icon = Platform::MsgIcon::Error;
    box.systemModal = true;
    // Any answer but Yes returns to the code that raised the assertion, which then carries on.
    // Abort runs no destructors.
    if (Platform::Dialogs::showMessage(box) == Platform::MsgResult::Yes)
        std::abort();
}

} // namespace

std::string TrOrb(const char* text)
{
    return Platform::Translate(ORBCOMMON_DOMAIN, text);
}

std::string FillPlaceholders(std::string_view format, const char* t0, const char* t1,
                             const char* t2, const char* t3, const char* t4)
{
    std::string out(format);
    const char* texts[5] = {t0, t1, t2, t3, t4};
    for (int i = 0; i < 5; ++i) {
        // A null text leaves its placeholder standing; an empty text removes it.
        if (!texts[i])
            continue;
        const char tag[3] = {'%', static_cast<char>('0' + i), 0};
        const std::string_view with(texts[i]);
        // Each index scans the whole string again, so a "%1" inside the text for %0 is replaced as
        // well: "%0 %1" with "a%1" and "b" gives "ab b". Free text such as an expression therefore
        // belongs at the highest index used.
        std::size_t pos = 0;
        while ((pos = out.find(tag, pos)) != std::string::npos) {
            out.replace(pos, 2, with);
            // Skipping the inserted text keeps a text that contains its own tag from being
            // replaced without end.
            pos += with.size();
        }
    }
    return out;
}

std::string ShortFunctionName(std::string_view signature)
{
    const std::size_t open = signature.find('(');
    if (open == std::string_view::npos)
        return std::string(signature);
    // The name ends at the parameter list; it starts after the last blank outside template
    // brackets (the return type stands before it).
    std::size_t start = 0;
    int depth = 0;
    // Walks back from the parenthesis. In "void A<int, long>::Run(int)" the blank after the comma
    // is seen at depth 1 and passed over, and the one after "void" ends the search, giving "A<int,
    // long>::Run". Without such a blank, as for a constructor, the name starts at 0.
    for (std::size_t i = open; i-- > 0;) {
        const char c = signature[i];
        if (c == '>')
            ++depth;
        else if (c == '<')
            --depth;
        else if (c == ' ' && depth == 0) {
            start = i + 1;
            break;
        }
    }
    return std::string(signature.substr(start, open - start));
}

void Assert(const char* expression, const char* unit, const char* function,
            SourceLocation where)
{
    const std::string shortName =
        function ? std::string() : ShortFunctionName(where.function_name());
    // __DATE__ expands here, so the message carries the compilation date of this unit, not of the
    // caller's.
    AssertFunction(__DATE__, unit ? unit : SourceFileName(where.file_name()),
                   function ? function : shortName.c_str(), static_cast<int>(where.line()),
                   expression ? expression : "");
}

void AssertFunction(const char* date, const char* file, const char* function, int line,
                    const char* expression)
{
    // Nulls become empty texts, since FillPlaceholders would leave the tags of null arguments in
    // the message.
    const std::string detail = AssertDetail(date ? date : "", file ? file : "",
                                            function ? function : "", line,
                                            expression ? expression : "");
    const std::string body = FillPlaceholders(
        TrOrb("Во время выполнения программы возникла неизвестная ошибка.\r\n\r\n"
              "Информация об ошибке:\r\n%0"),
        detail.c_str());
    ShowAssertBox(body);
}

void PAssertFunction(const char* date, const char* file, const char* function, int line,
                     const char* expression, const char* name)
{
    const std::string detail = AssertDetail(date ? date : "", file ? file : "",
                                            function ? function : "", line,
                                            expression ? expression : "");
    const std::string body = FillPlaceholders(
        TrOrb("При обработке команды \"%0\" возникла неизвестная ошибка.\r\n\r\n"
              "Информация об ошибке:\r\n%1"),
        name ? name : "", detail.c_str());
    // Logged before the box is shown, because the user's answer may abort the process.
    LogEvent(body.c_str(), 0);
    ShowAssertBox(body);
}

std::string GetErrorMessage(std::uint32_t code)
{
    char buffer[256];
    // This form of strerror_r may return a text of its own and leave the buffer unused, so only
    // the returned pointer counts.
    const char* text = strerror_r(static_cast<int>(code), buffer, sizeof buffer);
    // Comparing 13 characters also catches texts with the number appended, such as "Unknown error
    // 9999".
    if (!text || !*text || std::strncmp(text, "Unknown error", 13) == 0)
        return TrOrb("Неизвестная ошибка");
    return text;
}

std::string GetLastErrorMessage()
{
    // Call this directly after the failing operation, as any library call in between may change
    // errno.
    return GetErrorMessage(static_cast<std::uint32_t>(errno));
}

void LogMessage(const char*, const char*, bool) {}

int LogEventSubscribe(LogEventCallback callback, void* context)
{
    std::lock_guard lock(Logger().mutex);
    // Duplicates are kept: a pair subscribed twice is called twice per event and has to be
    // unsubscribed twice.
    Logger().list.push_back({callback, context});
    return 0;
}

// Removes the newest matching entry, or returns -1 when there is none. A LogEvent already running
// on another thread works on its snapshot and may still call the removed pair, so the context must
// outlive that call.
int LogEventUnsubscribe(LogEventCallback callback, void* context)
{
    std::lock_guard lock(Logger().mutex);
    auto& list = Logger().list;
    for (auto it = list.rbegin(); it != list.rend(); ++it) {
        if (it->callback == callback && it->context == context) {
            // A reverse iterator's base() points one past its element; advancing it first yields
            // the forward iterator to the element itself.
            list.erase(std::next(it).base());
            return 0;
        }
    }
    return -1;
}

void LogEvent(const char* text, std::int16_t type, bool)
{
    std::vector<SEventSubsType> snapshot;
    {
        std::lock_guard lock(Logger().mutex);
        snapshot = Logger().list;
    }
    // The newest subscriber is called first, and entries with a null callback are passed over.
    for (auto it = snapshot.rbegin(); it != snapshot.rend(); ++it)
        if (it->callback)
            it->callback(text ? text : "", it->context, type);
}

// ---------------------------------------------------------------- CLogFile

namespace {

// Keeps the last `maxSize` bytes of `name`. The shortened log is saved as any file is (a new
// file moved over the old one, no fixed name beside it), so a failure leaves the old log.
void CutLog(const std::string& name, long long maxSize)
{
    std::error_code ec;
    const auto size = std::filesystem::file_size(name, ec);
    // A missing file ends here too, through the error code.
    if (ec || static_cast<long long>(size) <= maxSize)
        return;
    std::ifstream in(name, std::ios::binary);
    if (!in)
        return;
    // With 1500 bytes and a limit of 1000, reading starts at byte 500, so the kept text may begin
    // in the middle of a line.
    in.seekg(static_cast<std::streamoff>(size) - maxSize);
    std::string tail(static_cast<std::size_t>(maxSize), '\0');
    in.read(tail.data(), static_cast<std::streamsize>(tail.size()));
    // Fewer bytes may arrive than asked for; the unread zero bytes are cut off.
    tail.resize(static_cast<std::size_t>(in.gcount()));
    in.close();
    Platform::AtomicWriteFile(name, tail);
}

struct LocalNow {
    std::tm tm{};
    int hundredths = 0;
};

LocalNow Now()
{
    const auto now = std::chrono::system_clock::now();
    const std::time_t t = std::chrono::system_clock::to_time_t(now);
    LocalNow r;
    localtime_r(&t, &r.tm);
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch())
                        .count() % 1000;
    // Hundredths are truncated: 987 ms gives 98.
    r.hundredths = static_cast<int>(ms / 10);
    return r;
}

} // namespace

CLogFile::CLogFile(const std::string& fileName, long long maxSize)
{
    // The limit applies only on opening, so the file may outgrow it during a session. Zero or a
    // negative value means no limit.
    if (maxSize > 0)
        CutLog(fileName, maxSize);
    m_stream.open(fileName, std::ios::out | std::ios::app | std::ios::binary);
    if (!m_stream.is_open()) {
        Platform::MessageRequest box;
        box.text = "!!! Error creating logfile !!!";
        Platform::Dialogs::showMessage(box);
        // The stream stays closed, which turns the later Add calls into no-ops.
        return;
    }
    m_stream << "\r\n\r\n------------------- Старт " << GetDateStamp() << " [" << GetTimeStamp()
             << "]" << " -------------------";
    m_stream.flush();
}

CLogFile::~CLogFile()
{
    if (m_stream.is_open()) {
        m_stream << "\r\n---------------------------- Стоп ----------------------------";
        m_stream.flush();
        m_stream.close();
    }
}

void CLogFile::AddString(const char* text)
{
    if (!text || !m_stream.is_open())
        return;
    // Entries begin with the line break instead of ending with it, so the file's last line stays
    // open. Flushing each entry hands it to the system at once, before a possible crash.
    m_stream << "\r\n[" << GetTimeStamp() << "] " << text;
    m_stream.flush();
}

void CLogFile::AddDateTimeString(const char* text)
{
    if (!text || !m_stream.is_open())
        return;
    m_stream << "\r\n" << GetDateStamp() << " [" << GetTimeStamp() << "] " << text;
    m_stream.flush();
}

void CLogFile::Flush()
{
    m_stream.flush();
}

std::string CLogFile::GetTimeStamp()
{
    const LocalNow n = Now();
    char buffer[32];
    // The hour is padded with a blank, the other fields with zeros: " 9:05:07(43)".
    std::snprintf(buffer, sizeof buffer, "%2d:%02d:%02d(%02d)", n.tm.tm_hour, n.tm.tm_min,
                  n.tm.tm_sec, n.hundredths);
    return buffer;
}

std::string CLogFile::GetDateStamp()
{
    const LocalNow n = Now();
    char buffer[32];
    // tm_mon counts from 0 and tm_year from 1900, so day 5, month 0, year 100 gives "05:01:2000".
    std::snprintf(buffer, sizeof buffer, "%02d:%02d:%d", n.tm.tm_mday, n.tm.tm_mon + 1,
                  n.tm.tm_year + 1900);
    return buffer;
}

} // namespace PLCore
