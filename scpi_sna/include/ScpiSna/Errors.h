#pragma once
// The SCPI error table (128 rows, searched from the first), the mapping of handler results to
// SCPI errors and the status-byte summary.

#include <cstdint>
#include <string>

#include "ScpiCore/Parser.h"

namespace ScpiSna {

struct SScpiError {
    int code;
    const char* text;
};

constexpr int kErrorRows = 128;
extern const SScpiError kErrorTable[kErrorRows];

// Text of the first row with `code`, or an empty text when the table has none.
const char* ErrorText(int code);

// 0: false, the result untouched. Otherwise S_FALSE, E_POINTER and E_NOTIMPL become -310,
// E_INVALIDARG -224, E_FAIL -109, other codes stay; the code is written back, the result gets it
// and its table text, and the answer is true.
bool MapResult(std::int32_t& code, ScpiCore::SScpiResult* result);

struct SStatus {
    std::uint16_t m_wOperation = 0;
    std::uint16_t m_wQuestionable = 0;
    std::uint8_t m_bEsr = 0;
    std::uint8_t m_bStb = 0;
    std::uint8_t m_bSuppress = 1;
    std::uint8_t m_bQueueFlag = 1;
};

// ORs the summary bits into m_bStb (never clears one).
void UpdateStatusByte(SStatus& status);

} // namespace ScpiSna
