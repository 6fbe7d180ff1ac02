#pragma once
// Message boxes and file dialogs callable from any thread.
//
// A box is shown by the installed backend on the UI thread. showMessage() blocks the caller until
// the box is answered; a caller whose worker is asked to stop gives up and gets MsgResult::None.
// Without a UI (the default) boxes are answered unattended: each is written to the log sink
// together with the answer given (OK, Cancel, No), so nothing waits for a person. File dialogs
// (chooseFile) and folder browsers (chooseFolder) go the same way: unattended they are
// cancelled, and the log says so.

#include <functional>
#include <memory>
#include <mutex>
#include <deque>
#include <optional>
#include <string>
#include <utility>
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
    // Captions that replace the backend's own captions of some buttons, by the answer the
    // button gives; buttons not named here keep theirs.
    std::vector<std::pair<MsgResult, std::string>> buttonTexts;
    // The box stays above every other window while it is shown.
    bool stayOnTop = false;
};

// An open or save dialog. `filter` is "description|mask|description|mask..." with masks
// separated by ";" ("Touchstone|*.s1p;*.s2p|Все файлы|*.*"); masks match either letter case.
// `defaultExt` (without dot) is appended to a typed name without extension (save only).
struct FileDialogRequest {
    bool save = false;
    void* owner = nullptr;   // the backend's window (a QWidget* in the Qt one); null: none
    std::string caption;
    std::string initialDir;
    std::string filter;
    std::string defaultExt;
    bool confirmOverwrite = true;   // save: ask before replacing an existing file
    // The filter entry shown first, counted from 1 (out of range: the first). A save dialog
    // gives a typed name without extension the extension of the entry chosen (its first mask
    // "*.ext"; defaultExt when that has none).
    int filterIndex = 1;
    // When set, receives the entry chosen (counted from 1) once a name was chosen.
    int* chosenFilterIndex = nullptr;
};

// A folder browser.
struct FolderDialogRequest {
    void* owner = nullptr;   // the backend's window (a QWidget* in the Qt one); null: none
    std::string caption;
    std::string initialDir;  // the folder selected when the browser opens
};

// Shows a box on the UI thread; returns the answer.
class PLATFORM_API IDialogBackend {
public:
    virtual ~IDialogBackend();
    virtual MsgResult show(const MessageRequest& request) = 0;
    // The chosen file name, or nothing when cancelled. This default cancels unattended and logs
    // it.
    virtual std::optional<std::string> chooseFile(const FileDialogRequest& request);
    // The chosen folder, or nothing when cancelled. This default cancels unattended and logs it.
    virtual std::optional<std::string> chooseFolder(const FolderDialogRequest& request);
};

// The answer given when nobody can answer: OK for information, Cancel or No otherwise.
PLATFORM_API MsgResult UnattendedAnswer(MsgButtons buttons);
PLATFORM_API const char* MsgResultName(MsgResult r);

// Answers every box unattended and reports it to the log sink.
class PLATFORM_API UnattendedBackend : public IDialogBackend {
public:
    MsgResult show(const MessageRequest& request) override;
};

// For tests: records every box and file dialog and answers from a script (then unattended).
class PLATFORM_API ScriptedBackend : public IDialogBackend {
public:
    MsgResult show(const MessageRequest& request) override;
    std::optional<std::string> chooseFile(const FileDialogRequest& request) override;
    std::optional<std::string> chooseFolder(const FolderDialogRequest& request) override;
    void pushAnswer(MsgResult r);
    // The next file dialog's answer: a name, or std::nullopt for a cancel; with the filter
    // entry the user picked (counted from 1; 0: the one the request preselected).
    void pushFileAnswer(std::optional<std::string> fileName, int filterIndex = 0);
    // The next folder browser's answer: a folder, or std::nullopt for a cancel.
    void pushFolderAnswer(std::optional<std::string> folder);
    std::vector<MessageRequest> shown() const;
    std::vector<FileDialogRequest> fileDialogs() const;
    std::vector<FolderDialogRequest> folderDialogs() const;
    void clear();

private:
    mutable std::mutex m_mutex;
    std::deque<MsgResult> m_answers;
    std::deque<std::pair<std::optional<std::string>, int>> m_fileAnswers;
    std::deque<std::optional<std::string>> m_folderAnswers;
    std::vector<MessageRequest> m_shown;
    std::vector<FileDialogRequest> m_fileDialogs;
    std::vector<FolderDialogRequest> m_folderDialogs;
};

// One entry of a converted filter: the description and its masks.
struct FileFilterEntry {
    std::string description;
    std::vector<std::string> masks;
};
// Splits a "description|mask;mask|..." filter; a description without masks is dropped and
// "*.*" becomes "*".
PLATFORM_API std::vector<FileFilterEntry> ParseFileFilter(const std::string& filter);
// A mask that matches either letter case: "*.s2p" gives "*.[sS]2[pP]".
PLATFORM_API std::string CaseFreeMask(const std::string& mask);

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

    // Shows an open or save dialog on the UI thread and waits: the chosen name, or nothing when
    // the user cancelled, nobody can answer, or the caller's worker is asked to stop.
    static std::optional<std::string> chooseFile(const FileDialogRequest& request);
    // Shows a folder browser on the UI thread and waits, as chooseFile.
    static std::optional<std::string> chooseFolder(const FolderDialogRequest& request);

    // Installs the backend (null: unattended). The caller keeps ownership.
    static void setBackend(IDialogBackend* backend);
    static IDialogBackend& backend();

    // Where unattended boxes are reported; the common library routes this to its event log.
    using LogSink = std::function<void(const std::string& line)>;
    static void setLogSink(LogSink sink);
    static void log(const std::string& line);
};

} // namespace Platform
