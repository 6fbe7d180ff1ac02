#pragma once
// Message boxes callable from any thread.
//
// A box is shown by the installed backend on the UI thread. showMessage() blocks the caller until
// the box is answered; a caller whose worker is asked to stop gives up and gets MsgResult::None.
// Without a UI (the default) boxes are answered unattended: each is written to the log sink
// together with the answer given (OK, Cancel, No), so nothing waits for a person.

#include <functional>
#include <memory>
#include <mutex>
#include <deque>
#include <string>
#include <vector>

#include "Platform/Export.h"

namespace Platform {

// YesNoToAll: Yes, No, No to all, Yes to all.
enum class MsgButtons { Ok, OkCancel, YesNo, YesNoCancel, RetryCancel, AbortRetryIgnore, YesNoToAll };
enum class MsgIcon { None, Information, Warning, Error, Question };
// Numbered like the Windows answers the system's code compares against.
enum class MsgResult {
    None = 0, Ok = 1, Cancel = 2, Abort = 3, Retry = 4, Ignore = 5, Yes = 6, No = 7,
    NoToAll = 13, YesToAll = 14
};

struct MessageRequest {
    std::string caption;
    std::string text;
    MsgButtons buttons = MsgButtons::Ok;
    MsgIcon icon = MsgIcon::None;
    bool systemModal = false;
    // The window that owns the box (the Qt backend takes a QWidget*, stored as such): the box
    // stands over it. Null: no owner (the box is centred on the screen). User-interface thread.
    void* owner = nullptr;
};

// Shows a box on the UI thread; returns the answer.
class PLATFORM_API IDialogBackend {
public:
    virtual ~IDialogBackend();
    virtual MsgResult show(const MessageRequest& request) = 0;
};

// The answer given when nobody can answer: OK for information, Cancel or No otherwise.
PLATFORM_API MsgResult UnattendedAnswer(MsgButtons buttons);
PLATFORM_API const char* MsgResultName(MsgResult r);

// Answers every box unattended and reports it to the log sink.
class PLATFORM_API UnattendedBackend : public IDialogBackend {
public:
    MsgResult show(const MessageRequest& request) override;
};

// For tests: records every box and answers from a script (then unattended).
class PLATFORM_API ScriptedBackend : public IDialogBackend {
public:
    MsgResult show(const MessageRequest& request) override;
    void pushAnswer(MsgResult r);
    std::vector<MessageRequest> shown() const;
    void clear();

private:
    mutable std::mutex m_mutex;
    std::deque<MsgResult> m_answers;
    std::vector<MessageRequest> m_shown;
};

// A box described by Windows message-box style flags: buttons in bits 0-3 (0 OK, 1 OK/Cancel,
// 2 Abort/Retry/Ignore, 3 Yes/No/Cancel, 4 Yes/No, 5 Retry/Cancel, others OK), icon in bits 4-7
// (0x10 error, 0x20 question, 0x30 warning, 0x40 information), 0x1000 system modal.
PLATFORM_API MessageRequest MessageRequestFromStyle(std::string caption, std::string text,
                                                    unsigned style);

class PLATFORM_API Dialogs {
public:
    // Shows the box on the UI thread and waits for the answer (see the header comment).
    static MsgResult showMessage(const MessageRequest& request);
    // Queues the box for the UI thread and returns at once; boxes are shown in call order.
    // `done` (optional) runs on the UI thread with the answer. False when the UI thread takes
    // no more work (the box is then only logged).
    static bool showMessageAsync(const MessageRequest& request,
                                 std::function<void(MsgResult)> done = {});

    // Installs the backend (null: unattended). The caller keeps ownership.
    static void setBackend(IDialogBackend* backend);
    static IDialogBackend& backend();

    // Where unattended boxes are reported; the common library routes this to its event log.
    using LogSink = std::function<void(const std::string& line)>;
    static void setLogSink(LogSink sink);
    static void log(const std::string& line);
};

} // namespace Platform
