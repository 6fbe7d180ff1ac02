#pragma once
// File helpers shared by every module that saves.

#include <string>
#include <string_view>

#include "Platform/Export.h"

namespace Platform {

// The one way files are saved. Writes `bytes` to a new file beside the file and moves it over
// the old one only when the whole content is written, so a failed save never destroys the
// previous file. Returns 0, or the errno of the failure.
// - A symbolic link is followed to the file it names (also one not there yet); the link stays.
// - Only a regular file is replaced: an existing target of another kind (a named pipe, a
//   device, a folder) is refused with EINVAL (EISDIR for a folder) and left as it is.
// - A file being replaced keeps its permissions (and its owner where allowed); a new file gets
//   those of an ordinary new file.
// - The new file has no name until it is complete (O_TMPFILE), so a save that is killed leaves
//   nothing. Where the file system cannot do that it is named ".<name>.<pid>.<random>.tmp";
//   such files of processes that are gone are removed by the next save of the same file.
// - Only where the folder takes no new file (EACCES, EPERM) but the file itself may be written
//   is the file rewritten in place; its old content is put back when that write fails.
PLATFORM_API int AtomicWriteFile(const std::string& path, std::string_view bytes);

// Saves a file that only its user may read and write, as a new file of the effective user
// (mode 0600) that takes the name when it is complete. Whatever had the name before (a symbolic
// link, a file of another owner or mode) is replaced, never written through, and its owner and
// permissions are not kept. Returns 0, or the errno of the failure (EISDIR for a folder there).
PLATFORM_API int ReplaceWithOwnFile(const std::string& path, std::string_view bytes);

// Whether the libraries of a plug-in folder may be run as this user: false, with `reason`,
// when the folder (after links) belongs to neither root nor the effective user, or its group or
// others may write it. A folder that is not there holds nothing to run: true.
PLATFORM_API bool TrustedCodeFolder(const std::string& folder, std::string& reason);

// Reads a whole regular file; false when it cannot be opened or read. Anything else (a named
// pipe, a device) is refused at once with EINVAL, a folder with EISDIR. `maxBytes` bounds what
// is read (a larger file fails with EFBIG in `error`).
PLATFORM_API bool ReadWholeFile(const std::string& path, std::string& bytes,
                                std::size_t maxBytes = std::size_t(1) << 31, int* error = nullptr);

// As ReadWholeFile, for a file whose content decides what is run: refused with EPERM unless it
// belongs to the effective user and neither its group nor others may write it (checked on the
// file that is read, after any link is followed).
PLATFORM_API bool ReadOwnFile(const std::string& path, std::string& bytes, std::size_t maxBytes,
                              int* error = nullptr);

} // namespace Platform
