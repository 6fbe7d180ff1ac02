#pragma once
// The identification digest of an installation: 13 characters over the program file and every
// library and packed scheme file installed beside it, and the thread that computes it for the
// About box.

#include <functional>
#include <string>

#include "OrbelanCommon/Thread.h"

class QObject;

namespace Launcher {

// The digest text of the installation around `programPath`: a GOST R 34.11-94 digest (default
// substitution block) of the program file's bytes followed by, for every counted file below the
// program folder, its relative name upper-cased (letters a-z only; folders joined with "\")
// with its terminating zero and the file's bytes; the 32 bytes folded to 8 (d[i] ^= d[i+8] ^
// d[i+16] ^ d[i+24]) and written as 13 base-32 digits (0-9, a-v).
//
// Counted files end in ".DLL", ".BPL", ".QMZ", ".QSZ" or ".SO" (after upper-casing), or are the
// versioned file of a shared library (".SO." followed by digits and dots: "LIBFLOWCORE.SO.1.0.0");
// a name without dot or "\" counts as its own extension ("DLL"). Folders are walked depth first,
// the entries of each folder in the byte order of their upper-cased names (then of their names),
// so copies of one tree give one digest wherever they lie. Hidden entries (dot files), entries
// that are neither regular files nor folders, and links to folders are skipped. Each real file
// counts once: a link to a file inside the program folder (a development link "libX.so") is
// skipped, a link to a file elsewhere counts under the link's name, a dangling link not at all.
// A file that cannot be opened adds only its name.
//
// `shouldStop` is asked between blocks and files; once it says true the walk ends and the
// result is empty.
std::string IdentificationDigest(const std::string& programPath,
                                 const std::function<bool()>& shouldStop = {});

// Computes the digest of the program's installation, 500 ms after it was started, and hands the
// text to `onDone` on the user-interface thread (through `context`'s thread; dropped when the
// context is gone). Stopping it ends the wait and the walk early.
class CHashThread : public PLCore::CThreadObject {
public:
    CHashThread(std::string programPath, QObject* context, std::function<void(std::string)> onDone);
    ~CHashThread() override;

    // The digest once the thread finished, else empty.
    std::string Digest() const;

    void ThreadCycle() override;

private:
    std::string m_programPath;
    QObject* m_context;
    std::function<void(std::string)> m_onDone;
    mutable std::mutex m_mutex;
    std::string m_digest;
};

} // namespace Launcher
