#pragma once
// File helpers shared by every module that saves.

#include <string>
#include <string_view>

#include "Platform/Export.h"

namespace Platform {

// Writes `bytes` to a temporary file beside `path` and renames it over `path` only when the
// whole content was written, so a failed save never destroys the previous file. Returns 0, or
// the errno of the failure (the temporary file is removed).
PLATFORM_API int AtomicWriteFile(const std::string& path, std::string_view bytes);

// Reads a whole file; false when it cannot be opened or read. `maxBytes` bounds what is read
// (a larger file fails with EFBIG in `error`).
PLATFORM_API bool ReadWholeFile(const std::string& path, std::string& bytes,
                                std::size_t maxBytes = std::size_t(1) << 31, int* error = nullptr);

} // namespace Platform
