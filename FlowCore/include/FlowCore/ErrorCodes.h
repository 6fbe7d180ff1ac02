#pragma once
// Result codes of the framework's operations: 0 for success, small negative codes for the
// failures the framework itself knows about.

#include <cstdint>

#include "FlowCore/Export.h"

namespace FlowCore {

inline constexpr std::int32_t PLT_OK = 0;
inline constexpr std::int32_t PLT_ERROR_UNKNOWN = -1;
inline constexpr std::int32_t PLT_ERROR_QUEUE_FULL = -2;
inline constexpr std::int32_t PLT_ERROR_NO_LINK = -3;
inline constexpr std::int32_t PLT_ERROR_WRONG_TYPE = -4;
inline constexpr std::int32_t PLT_ERROR_PROCESS_STOP = -5;
inline constexpr std::int32_t PLT_ERROR_NO_MODULE = -6;
inline constexpr std::int32_t PLT_ERROR_NO_INPUT = -7;
inline constexpr std::int32_t PLT_ERROR_NO_OUTPUT = -8;
inline constexpr std::int32_t PLT_ERROR_INCOMPATIBLE_TYPES = -9;
inline constexpr std::int32_t PLT_ERROR_NO_CLASS = -10;
// -11 is not used.
inline constexpr std::int32_t PLT_ERROR_DUPLICATE_NAME = -12;

// The code's text, as stored (callers translate the message around it, not the text itself).
// Codes without a text of their own, -1 and -12 included, give "Неизвестная ошибка".
FLOWCORE_API const char* GetErrorDescription(std::int32_t code);

} // namespace FlowCore
