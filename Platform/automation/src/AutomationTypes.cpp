/*
 * Formats GUIDs as text and keeps one error record per thread. SetErrorInfo replaces the record
 * and GetErrorInfo hands it over once and clears it, so a second call returns false until a new
 * error is set.
 */
#include "Platform/AutomationTypes.h"

#include <cstdio>

namespace Platform {

std::string Guid::toString() const
{
    // The text is 38 characters: 32 digits, 4 dashes and 2 braces; with the ending null it takes
    // 39 bytes.
    char text[40];
    std::snprintf(text, sizeof text, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", data1,
                  data2, data3, data4[0], data4[1], data4[2], data4[3], data4[4], data4[5],
                  data4[6], data4[7]);
    return text;
}

namespace {
struct ThreadError {
    bool set = false;
    ErrorInfo info;
};
thread_local ThreadError t_error;
} // namespace

void SetErrorInfo(ErrorInfo info)
{
    t_error.info = std::move(info);
    t_error.set = true;
}

bool GetErrorInfo(ErrorInfo& info)
{
    if (!t_error.set)
        return false;
    info = std::move(t_error.info);
    t_error = ThreadError{};
    return true;
}

void ClearErrorInfo()
{
    t_error = ThreadError{};
}

HRESULT ReportError(HRESULT hr, const Guid& iid, std::string source, std::string description)
{
    SetErrorInfo(ErrorInfo{iid, std::move(source), std::move(description)});
    return hr;
}

} // namespace Platform
