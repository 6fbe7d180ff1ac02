#include "Platform/Translate.h"

#include <libintl.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <set>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "Platform/Paths.h"

// glibc raises it whenever a catalogue is loaded or a binding or the locale changes.
extern "C" int _nl_msg_cat_cntr;

namespace Platform {

namespace {

std::mutex g_mutex;
std::string g_dir;
bool g_dirSet = false;
std::set<std::string> g_bound;
// Raised by every binding, so the threads' caches forget what they looked up before.
std::atomic<std::uint64_t> g_bindings{0};

void BindLocked(const std::string& domain)
{
    if (!g_dirSet) {
        g_dir = ProgramDir() + "/locale";
        g_dirSet = true;
    }
    bindtextdomain(domain.c_str(), g_dir.c_str());
    bind_textdomain_codeset(domain.c_str(), "UTF-8");
    g_bound.insert(domain);
    g_bindings.fetch_add(1, std::memory_order_acq_rel);
}

struct TextHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view text) const
    {
        return std::hash<std::string_view>{}(text);
    }
};

// The translations one thread looked up, valid while the catalogues, the bindings and the
// LANGUAGE list stay as they were (glibc's counter of catalogue and locale changes, our
// bindings, the variable): a text shown on every sweep costs a hash look-up instead of the
// catalogue's locks and searches.
class TranslationCache {
public:
    const std::string* Find(const char* domain, const char* text)
    {
        Validate();
        for (Domain& d : m_domains)
            if (d.name == domain) {
                auto it = d.texts.find(std::string_view(text));
                return it == d.texts.end() ? nullptr : &it->second;
            }
        return nullptr;
    }
    // Kept under the state Find read before the look-up: a binding or a catalogue loaded while
    // it ran clears the cache on the next call.
    void Keep(const char* domain, const char* text, std::string translated)
    {
        if (++m_count > kLimit) {
            m_domains.clear();
            m_count = 1;
        }
        for (Domain& d : m_domains)
            if (d.name == domain) {
                d.texts.emplace(text, std::move(translated));
                return;
            }
        m_domains.push_back({domain, {}});
        m_domains.back().texts.emplace(text, std::move(translated));
    }

private:
    // Texts kept at most (callers may translate texts made at run time).
    static constexpr std::size_t kLimit = 4096;
    struct Domain {
        std::string name;
        std::unordered_map<std::string, std::string, TextHash, std::equal_to<>> texts;
    };

    void Validate()
    {
        const int catalogues = __atomic_load_n(&_nl_msg_cat_cntr, __ATOMIC_ACQUIRE);
        const std::uint64_t bindings = g_bindings.load(std::memory_order_acquire);
        // gettext reads LANGUAGE on every look-up, and setlocale to the locale in effect does
        // not raise the counter.
        const char* language = std::getenv("LANGUAGE");
        const bool sameLanguage =
            language ? m_hasLanguage && m_language == language : !m_hasLanguage;
        if (catalogues == m_catalogues && bindings == m_bindings && sameLanguage)
            return;
        m_domains.clear();
        m_count = 0;
        m_catalogues = catalogues;
        m_bindings = bindings;
        m_hasLanguage = language != nullptr;
        m_language = language ? language : "";
    }

    std::vector<Domain> m_domains;
    std::size_t m_count = 0;
    int m_catalogues = 0;
    std::uint64_t m_bindings = ~std::uint64_t(0);
    bool m_hasLanguage = false;
    std::string m_language;
};

} // namespace

std::string Translate(const char* domain, const char* text)
{
    if (!text)
        return {};
    if (!*text || !domain)
        return text;
    thread_local TranslationCache cache;
    if (const std::string* known = cache.Find(domain, text))
        return *known;
    {
        std::lock_guard lock(g_mutex);
        if (!g_bound.count(domain))
            BindLocked(domain);
    }
    std::string translated = dgettext(domain, text);
    cache.Keep(domain, text, translated);
    return translated;
}

void SetLocaleDir(const std::string& dir)
{
    std::lock_guard lock(g_mutex);
    g_dir = dir;
    g_dirSet = true;
    const auto bound = g_bound;
    for (const auto& d : bound)
        BindLocked(d);
}

std::string LocaleDir()
{
    std::lock_guard lock(g_mutex);
    if (!g_dirSet) {
        g_dir = ProgramDir() + "/locale";
        g_dirSet = true;
    }
    return g_dir;
}

} // namespace Platform
