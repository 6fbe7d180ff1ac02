/*
 * Holds the help viewer pointer, builds file URLs and sends help commands to the handler installed
 * last. Handlers sit in a mutex-guarded stack and are known by the id given at installation. The
 * viewer is not owned and must outlive its use.
 */
#include "Platform/Help.h"

#include <atomic>
#include <mutex>
#include <string_view>
#include <utility>
#include <vector>

namespace Platform {

namespace {

std::atomic<IHelpViewer*> g_viewer{nullptr};

struct HandlerEntry {
    int id;
    HelpHandler handler;
};

struct HandlerStack {
    std::mutex mutex;
    std::vector<HandlerEntry> entries;
    int nextId = 1;
};

HandlerStack& Handlers()
{
    static HandlerStack stack;
    return stack;
}

bool Unreserved(unsigned char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '.' || c == '_' || c == '~';
}

// Percent-encodes byte by byte, so a space becomes "%20" and a two-byte UTF-8 letter becomes two
// escapes.
void Append(std::string& out, const std::string& text, const char* alsoAllowed)
{
    static const char hex[] = "0123456789ABCDEF";
    for (const char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        if (Unreserved(c) ||
            (c != 0 && std::string_view(alsoAllowed).find(ch) != std::string_view::npos)) {
            out += ch;
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 0xF];
        }
    }
}

} // namespace

IHelpViewer::~IHelpViewer() = default;

void HelpViewer::setBackend(IHelpViewer* backend)
{
    g_viewer.store(backend, std::memory_order_release);
}

IHelpViewer* HelpViewer::backend()
{
    return g_viewer.load(std::memory_order_acquire);
}

std::string FileUrl(const std::string& absolutePath, const std::string& fragment)
{
    std::string url = "file://";
    // Only the slash is kept: a '#' in a file name becomes "%23" and cannot start a fragment.
    Append(url, absolutePath, "/");
    if (!fragment.empty()) {
        url += '#';
        Append(url, fragment, "/?!$&'()*+,;=:@");
    }
    return url;
}

int InstallHelpHandler(HelpHandler handler)
{
    HandlerStack& stack = Handlers();
    std::lock_guard lock(stack.mutex);
    const int id = stack.nextId++;
    stack.entries.push_back({id, std::move(handler)});
    return id;
}

// Removal goes by id, so handlers may leave in any order; an unknown id does nothing.
void RemoveHelpHandler(int id)
{
    HandlerStack& stack = Handlers();
    std::lock_guard lock(stack.mutex);
    for (auto it = stack.entries.begin(); it != stack.entries.end(); ++it) {
        if (it->id == id) {
            stack.entries.erase(it);
            return;
        }
    }
}

// Asks only the newest handler; when it returns false, older ones are not tried. An empty stack or
// empty handler gives false.
bool ApplicationHelpCommand(std::uint16_t command, int data)
{
    HelpHandler handler;
    {
        HandlerStack& stack = Handlers();
        std::lock_guard lock(stack.mutex);
        if (stack.entries.empty())
            return false;
        handler = stack.entries.back().handler;   // called unlocked: it may install handlers
    }
    bool callHelp = true;
    return handler && handler(command, data, callHelp);
}

} // namespace Platform
