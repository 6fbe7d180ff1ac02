/*
 * Shows message, file and folder dialogs through a replaceable backend, and gives a default answer
 * when the UI thread cannot ask. The blocking calls go through RunOnUiThread, which runs the
 * backend on the UI thread and holds the caller until an answer, a lost task or a stop request;
 * the async variant only posts. With no backend set, a static UnattendedBackend stands in and
 * answers messages by logging them. ScriptedBackend replays queued answers and records what was
 * asked. The backend pointer is atomic, while the log sink has its own mutex.
 */
#include "Platform/Dialogs.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>

#include "Platform/ThreadContext.h"
#include "Platform/UiDispatcher.h"

namespace Platform {

namespace {

std::atomic<IDialogBackend*> g_backend{nullptr};
std::mutex g_sinkMutex;
Dialogs::LogSink g_sink;

UnattendedBackend& DefaultBackend()
{
    static UnattendedBackend b;
    return b;
}

std::string Describe(const MessageRequest& r, MsgResult answer)
{
    return "[" + r.caption + "] " + r.text + " -> " + MsgResultName(answer);
}

std::string DescribeCancelled(const FileDialogRequest& r)
{
    return "[" + r.caption + "] " + (r.save ? "save file dialog" : "open file dialog") +
           " -> cancelled";
}

std::string DescribeCancelled(const FolderDialogRequest& r)
{
    return "[" + r.caption + "] folder dialog -> cancelled";
}

// Runs `show` on the UI thread and waits for its result; `unattended` gives the answer when
// the UI thread takes no more work or drops the task, `stopped` when the caller's worker is
// asked to stop.
template <typename T>
T RunOnUiThread(std::function<T()> show, std::function<T()> unattended, T stopped)
{
    UiDispatcher& ui = UiDispatcher::current();
    // Posting and then waiting here would block the very thread that has to run the task.
    if (ui.isUiThread())
        return show();

    // Shared between caller and task, because a stopped caller may return while the task is still
    // queued.
    struct State {
        std::mutex m;
        std::condition_variable cv;
        bool answered = false;
        bool abandoned = false;
        bool dropped = false;   // the task is gone without having shown the dialog
        T result{};
    };
    auto state = std::make_shared<State>();
    // Goes with the last copy of the task: a dispatcher that closes drops what it holds, and
    // the caller must not wait for an answer that will never come.
    std::shared_ptr<void> dropGuard(nullptr, [state](void*) {
        {
            std::lock_guard lock(state->m);
            state->dropped = true;
        }
        state->cv.notify_all();
    });
    // The guard is moved, not copied: a copy left in this frame would keep it alive during the
    // wait, and a dropped task would never be noticed.
    const bool posted = ui.post([state, show, dropGuard = std::move(dropGuard)] {
        {
            std::lock_guard lock(state->m);
            // Stops only a dialog that has not begun. One already on screen runs on, and its
            // result is stored but not read.
            if (state->abandoned)
                return;
        }
        // Runs unlocked, so the waiting caller can take the mutex again and notice a stop request
        // while the dialog is open.
        T r = show();
        {
            std::lock_guard lock(state->m);
            state->result = std::move(r);
            state->answered = true;
        }
        state->cv.notify_all();
    });
    if (!posted)
        return unattended();
    std::unique_lock lock(state->m);
    // The answer is tested before the drop flag, since a task that ran normally also releases its
    // guard and sets dropped.
    while (!state->answered) {
        if (state->dropped) {
            // The fallback writes to the log, so it runs without holding the state mutex.
            lock.unlock();
            return unattended();
        }
        if (CurrentThreadStopRequested()) {
            state->abandoned = true;
            return stopped;
        }
        // The wait is timed because a stop request does not signal this condition variable; it is
        // polled about every 20 ms.
        state->cv.wait_for(lock, std::chrono::milliseconds(20));
    }
    return state->result;
}

} // namespace

IDialogBackend::~IDialogBackend() = default;

std::optional<std::string> IDialogBackend::chooseFile(const FileDialogRequest& request)
{
    Dialogs::log(DescribeCancelled(request));
    return std::nullopt;
}

std::optional<std::string> IDialogBackend::chooseFolder(const FolderDialogRequest& request)
{
    Dialogs::log(DescribeCancelled(request));
    return std::nullopt;
}

// Splits at bars and pairs each label with its masks: "Text|*.txt; *.md|All|*.*" gives Text with
// "*.txt" and "*.md", then All with "*".
std::vector<FileFilterEntry> ParseFileFilter(const std::string& filter)
{
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (start <= filter.size()) {
        std::size_t bar = filter.find('|', start);
        if (bar == std::string::npos)
            bar = filter.size();
        parts.push_back(filter.substr(start, bar - start));
        start = bar + 1;
    }
    std::vector<FileFilterEntry> entries;
    // A last label without a mask part is left out.
    for (std::size_t i = 0; i + 1 < parts.size(); i += 2) {
        FileFilterEntry entry{parts[i], {}};
        std::size_t from = 0;
        const std::string& masks = parts[i + 1];
        while (from <= masks.size()) {
            std::size_t semi = masks.find(';', from);
            if (semi == std::string::npos)
                semi = masks.size();
            std::string mask = masks.substr(from, semi - from);
            while (!mask.empty() && mask.front() == ' ')
                mask.erase(mask.begin());
            while (!mask.empty() && mask.back() == ' ')
                mask.pop_back();
            // As a glob, "*.*" would miss names without a dot.
            if (mask == "*.*")
                mask = "*";
            if (!mask.empty())
                entry.masks.push_back(mask);
            from = semi + 1;
        }
        // Entries without masks are dropped, so a filter index counts only the entries kept here.
        if (!entry.masks.empty())
            entries.push_back(std::move(entry));
    }
    return entries;
}

// Turns each ASCII letter into a two-letter set, lower case first: "*.Txt" becomes
// "*.[tT][xX][tT]". Other bytes pass through unchanged.
std::string CaseFreeMask(const std::string& mask)
{
    std::string out;
    for (char c : mask) {
        const bool lower = c >= 'a' && c <= 'z';
        const bool upper = c >= 'A' && c <= 'Z';
        if (lower || upper) {
            const char other = static_cast<char>(lower ? c - 'a' + 'A' : c - 'A' + 'a');
            out += '[';
            out += lower ? c : other;
            out += lower ? other : c;
            out += ']';
        } else {
            out += c;
        }
    }
    return out;
}

// Picks the answer that agrees to the least: No or Cancel where the buttons offer one, Ignore for
// AbortRetryIgnore, and Ok only when it is the sole choice.
MsgResult UnattendedAnswer(MsgButtons buttons)
{
    switch (buttons) {
    case MsgButtons::Ok: return MsgResult::Ok;
    case MsgButtons::YesNo:
    case MsgButtons::YesNoToAll: return MsgResult::No;
    case MsgButtons::AbortRetryIgnore: return MsgResult::Ignore;
    case MsgButtons::OkCancel:
    case MsgButtons::YesNoCancel:
    case MsgButtons::RetryCancel: return MsgResult::Cancel;
    }
    return MsgResult::Cancel;
}

const char* MsgResultName(MsgResult r)
{
    switch (r) {
    case MsgResult::None: return "none";
    case MsgResult::Ok: return "OK";
    case MsgResult::Cancel: return "Cancel";
    case MsgResult::Abort: return "Abort";
    case MsgResult::Retry: return "Retry";
    case MsgResult::Ignore: return "Ignore";
    case MsgResult::Yes: return "Yes";
    case MsgResult::No: return "No";
    case MsgResult::NoToAll: return "No to all";
    case MsgResult::YesToAll: return "Yes to all";
    }
    return "?";
}

// Decodes a Windows message box style: the low four bits choose the buttons, the next four the
// icon, and 0x1000 sets systemModal. For example, 0x1034 gives YesNo, Warning and system modal.
// Unknown button codes become Ok, unknown icon codes None, and other bits are ignored.
MessageRequest MessageRequestFromStyle(std::string caption, std::string text, unsigned style)
{
    MessageRequest r;
    r.caption = std::move(caption);
    r.text = std::move(text);
    switch (style & 0x0Fu) {
    case 1: r.buttons = MsgButtons::OkCancel; break;
    case 2: r.buttons = MsgButtons::AbortRetryIgnore; break;
    case 3: r.buttons = MsgButtons::YesNoCancel; break;
    case 4: r.buttons = MsgButtons::YesNo; break;
    case 5: r.buttons = MsgButtons::RetryCancel; break;
    default: r.buttons = MsgButtons::Ok; break;
    }
    switch (style & 0xF0u) {
    case 0x10: r.icon = MsgIcon::Error; break;
    case 0x20: r.icon = MsgIcon::Question; break;
    case 0x30: r.icon = MsgIcon::Warning; break;
    case 0x40: r.icon = MsgIcon::Information; break;
    default: r.icon = MsgIcon::None; break;
    }
    r.systemModal = (style & 0x1000u) != 0;
    return r;
}

MsgResult UnattendedBackend::show(const MessageRequest& request)
{
    const MsgResult answer = UnattendedAnswer(request.buttons);
    Dialogs::log(Describe(request, answer));
    return answer;
}

MsgResult ScriptedBackend::show(const MessageRequest& request)
{
    std::lock_guard lock(m_mutex);
    // Recorded before the queue is looked at, so requests without a scripted answer appear in
    // shown() too.
    m_shown.push_back(request);
    if (m_answers.empty())
        return UnattendedAnswer(request.buttons);
    const MsgResult r = m_answers.front();
    m_answers.pop_front();
    return r;
}

std::optional<std::string> ScriptedBackend::chooseFile(const FileDialogRequest& request)
{
    std::lock_guard lock(m_mutex);
    m_fileDialogs.push_back(request);
    if (m_fileAnswers.empty())
        return std::nullopt;
    // The binding holds a copy of the front entry, so name stays valid after the pop.
    auto [name, filterIndex] = m_fileAnswers.front();
    m_fileAnswers.pop_front();
    // The index is written only for a chosen file; a cancelled answer leaves the caller's value
    // alone.
    if (name && request.chosenFilterIndex) {
        const int entries = static_cast<int>(ParseFileFilter(request.filter).size());
        // A positive scripted index wins over the one in the request. With two entries, a scripted
        // 0 and a requested 2 give 2, while a scripted 5 is out of range and gives 1.
        int chosen = filterIndex > 0 ? filterIndex : request.filterIndex;
        if (chosen < 1 || chosen > entries)
            chosen = 1;
        *request.chosenFilterIndex = chosen;
    }
    return name;
}

std::optional<std::string> ScriptedBackend::chooseFolder(const FolderDialogRequest& request)
{
    std::lock_guard lock(m_mutex);
    m_folderDialogs.push_back(request);
    if (m_folderAnswers.empty())
        return std::nullopt;
    std::optional<std::string> r = m_folderAnswers.front();
    m_folderAnswers.pop_front();
    return r;
}

// Answers are used in the order pushed; nullopt plays a cancelled dialog, the same result as an
// empty queue.
void ScriptedBackend::pushFileAnswer(std::optional<std::string> fileName, int filterIndex)
{
    std::lock_guard lock(m_mutex);
    m_fileAnswers.emplace_back(std::move(fileName), filterIndex);
}

void ScriptedBackend::pushFolderAnswer(std::optional<std::string> folder)
{
    std::lock_guard lock(m_mutex);
    m_folderAnswers.push_back(std::move(folder));
}

std::vector<FolderDialogRequest> ScriptedBackend::folderDialogs() const
{
    std::lock_guard lock(m_mutex);
    return m_folderDialogs;
}

std::vector<FileDialogRequest> ScriptedBackend::fileDialogs() const
{
    std::lock_guard lock(m_mutex);
    return m_fileDialogs;
}

void ScriptedBackend::pushAnswer(MsgResult r)
{
    std::lock_guard lock(m_mutex);
    m_answers.push_back(r);
}

std::vector<MessageRequest> ScriptedBackend::shown() const
{
    std::lock_guard lock(m_mutex);
    return m_shown;
}

// Forgets unused answers as well as recorded requests, so nothing carries over into the next
// script.
void ScriptedBackend::clear()
{
    std::lock_guard lock(m_mutex);
    m_shown.clear();
    m_answers.clear();
    m_fileDialogs.clear();
    m_fileAnswers.clear();
    m_folderDialogs.clear();
    m_folderAnswers.clear();
}

// Takes no ownership: the backend must outlive every dialog that may use it. Null brings back the
// default backend.
void Dialogs::setBackend(IDialogBackend* backend)
{
    g_backend.store(backend, std::memory_order_release);
}

IDialogBackend& Dialogs::backend()
{
    IDialogBackend* b = g_backend.load(std::memory_order_acquire);
    return b ? *b : DefaultBackend();
}

void Dialogs::setLogSink(LogSink sink)
{
    std::lock_guard lock(g_sinkMutex);
    g_sink = std::move(sink);
}

void Dialogs::log(const std::string& line)
{
    LogSink sink;
    {
        std::lock_guard lock(g_sinkMutex);
        // The sink is called on a copy after unlocking, so it may itself call log or setLogSink
        // without deadlock.
        sink = g_sink;
    }
    if (sink)
        sink(line);
    else
        std::fprintf(stderr, "%s\n", line.c_str());
}

// The backend is looked up when the task runs, not when it is posted, so a change made in between
// takes effect. MsgResult::None means the caller's worker was asked to stop.
MsgResult Dialogs::showMessage(const MessageRequest& request)
{
    return RunOnUiThread<MsgResult>(
        [request] { return Dialogs::backend().show(request); },
        [request] {
            const MsgResult answer = UnattendedAnswer(request.buttons);
            log(Describe(request, answer));
            return answer;
        },
        MsgResult::None);
}

// An empty result covers a cancelled dialog, a lost task and a stop request alike; the caller
// cannot tell them apart.
std::optional<std::string> Dialogs::chooseFile(const FileDialogRequest& request)
{
    using Answer = std::optional<std::string>;
    return RunOnUiThread<Answer>(
        [request] { return Dialogs::backend().chooseFile(request); },
        [request] {
            log(DescribeCancelled(request));
            return Answer();
        },
        Answer());
}

std::optional<std::string> Dialogs::chooseFolder(const FolderDialogRequest& request)
{
    using Answer = std::optional<std::string>;
    return RunOnUiThread<Answer>(
        [request] { return Dialogs::backend().chooseFolder(request); },
        [request] {
            log(DescribeCancelled(request));
            return Answer();
        },
        Answer());
}

// Does not wait for the answer. The callback runs right after the dialog, inside the posted task;
// if the post is refused, the default answer is only logged, done is not called, and false is
// returned.
bool Dialogs::showMessageAsync(const MessageRequest& request, std::function<void(MsgResult)> done)
{
    UiDispatcher& ui = UiDispatcher::current();
    const bool posted = ui.post([request, done = std::move(done)] {
        const MsgResult r = Dialogs::backend().show(request);
        if (done)
            done(r);
    });
    if (!posted)
        log(Describe(request, UnattendedAnswer(request.buttons)));
    return posted;
}

} // namespace Platform
