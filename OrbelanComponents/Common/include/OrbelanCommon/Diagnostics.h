#pragma once
// Assertions, error texts, the process-wide event channel and the log file.

#include <cstdint>
#include <fstream>
#include <version>
#if defined(__cpp_lib_source_location)
#include <source_location>
#endif
#include <string>
#include <string_view>

#include "OrbelanCommon/Export.h"

namespace PLCore {

// Called as callback(text, context, type); the result is ignored. Callbacks run on the thread
// that calls LogEvent, so they must be callable from any thread.
using LogEventCallback = int (*)(const char* text, void* context, std::int16_t type);

struct SEventSubsType {
    LogEventCallback callback;
    void* context;
};

// Shows the assertion dialog (Yes ends the program at once, No returns). Unattended runs answer
// No and log the report.
ORBCOMMON_API void AssertFunction(const char* date, const char* file, const char* function,
                                  int line, const char* expression);
// As AssertFunction, for a failure while module `name` served a command; also published with
// LogEvent.
ORBCOMMON_API void PAssertFunction(const char* date, const char* file, const char* function,
                                   int line, const char* expression, const char* name);

// The system's text for an error code; "Неизвестная ошибка" (translated) when it has none.
ORBCOMMON_API std::string GetErrorMessage(std::uint32_t code);
// GetErrorMessage of the calling thread's last error (errno).
ORBCOMMON_API std::string GetLastErrorMessage();

// Accepted and discarded.
ORBCOMMON_API void LogMessage(const char* text1, const char* text2, bool flag);

ORBCOMMON_API int LogEventSubscribe(LogEventCallback callback, void* context);
// Removes the last matching entry; -1 when there is none.
ORBCOMMON_API int LogEventUnsubscribe(LogEventCallback callback, void* context);
// Calls every subscriber, last subscribed first. `flag` is ignored.
ORBCOMMON_API void LogEvent(const char* text, std::int16_t type = 0, bool flag = false);

// Replaces "%0" .. "%4" in this order with t0 .. t4, each step on the result of the previous
// one; a null text leaves its placeholder.
ORBCOMMON_API std::string FillPlaceholders(std::string_view format, const char* t0 = nullptr,
                                           const char* t1 = nullptr, const char* t2 = nullptr,
                                           const char* t3 = nullptr, const char* t4 = nullptr);

// Translation in the common library's text domain.
ORBCOMMON_API std::string TrOrb(const char* text);

// A size-limited log file written between start and stop banners. Not thread-safe.
class ORBCOMMON_API CLogFile {
public:
    // A positive `maxSize` cuts an older, longer file to its last maxSize bytes first.
    CLogFile(const std::string& fileName, long long maxSize);
    ~CLogFile();
    CLogFile(const CLogFile&) = delete;
    CLogFile& operator=(const CLogFile&) = delete;

    operator std::ofstream&() { return m_stream; }

    void AddString(const char* text);
    void AddDateTimeString(const char* text);
    void Flush();

    static std::string GetTimeStamp();
    static std::string GetDateStamp();

private:
    std::ofstream m_stream;
};

// The file name of a source path, without the folders it was built in.
constexpr const char* SourceFileName(const char* path)
{
    const char* name = path;
    for (const char* p = path; *p; ++p)
        if (*p == '/' || *p == '\\')
            name = p + 1;
    return name;
}

// Where a call comes from: std::source_location, or the same from the compiler's built-ins where
// the standard library lacks it (clang 14 with libstdc++ 12, the fuzzing build).
#if defined(__cpp_lib_source_location)
using SourceLocation = std::source_location;
#else
class SourceLocation {
public:
    static constexpr SourceLocation current(const char* file = __builtin_FILE(),
                                            const char* function = __builtin_FUNCTION(),
                                            unsigned line = __builtin_LINE()) noexcept
    {
        SourceLocation where;
        where.m_file = file;
        where.m_function = function;
        where.m_line = line;
        return where;
    }
    constexpr const char* file_name() const noexcept { return m_file; }
    constexpr const char* function_name() const noexcept { return m_function; }
    constexpr unsigned line() const noexcept { return m_line; }

private:
    const char* m_file = "";
    const char* m_function = "";
    unsigned m_line = 0;
};
#endif

// "Class::Function" out of a compiler's function signature ("int N::C::F(int) const" gives
// "N::C::F"); the text itself when it has no parameter list.
ORBCOMMON_API std::string ShortFunctionName(std::string_view signature);

// Reports a broken assumption through AssertFunction. `unit` and `function` are the source file
// and function the report names where the system fixes them; left null, the caller's own file
// name (without its folders) and function (ShortFunctionName) are used. The line is the caller's.
ORBCOMMON_API void Assert(const char* expression, const char* unit = nullptr,
                          const char* function = nullptr,
                          SourceLocation where = SourceLocation::current());
inline void Assert(const std::string& expression, const char* unit = nullptr,
                   const char* function = nullptr,
                   SourceLocation where = SourceLocation::current())
{
    Assert(expression.c_str(), unit, function, where);
}

} // namespace PLCore

// Reports a broken assumption with the caller's position.
#define PL_ASSERT(expr) ((expr) ? (void)0 : ::PLCore::Assert(#expr))
#define PL_ASSERT_TEXT(text) ::PLCore::Assert(text)
