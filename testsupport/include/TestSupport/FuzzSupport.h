#pragma once
// For libFuzzer targets (header only; plotara_fuzzer puts this folder on the include path): boxes
// answered at once without a word, a check that ends the run with what broke, and where to keep
// scratch files.

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "Platform/Dialogs.h"

namespace FuzzSupport {

class SilentBackend : public Platform::IDialogBackend {
public:
    Platform::MsgResult show(const Platform::MessageRequest& request) override
    {
        return Platform::UnattendedAnswer(request.buttons);
    }
};

// Installs the silent backend for the rest of the run.
inline void SilenceBoxes()
{
    static SilentBackend silent;
    Platform::Dialogs::setBackend(&silent);
}

inline void Check(bool condition, const char* what)
{
    if (!condition) {
        std::fprintf(stderr, "broken: %s\n", what);
        std::abort();
    }
}

// Where a target keeps the files it writes: memory when the system has it.
inline std::string ScratchFolder()
{
    return ::access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
}

} // namespace FuzzSupport
