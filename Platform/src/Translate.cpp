#include "Platform/Translate.h"

#include <libintl.h>

#include <mutex>
#include <set>

#include "Platform/Paths.h"

namespace Platform {

namespace {

std::mutex g_mutex;
std::string g_dir;
bool g_dirSet = false;
std::set<std::string> g_bound;

void BindLocked(const std::string& domain)
{
    if (!g_dirSet) {
        g_dir = ProgramDir() + "/locale";
        g_dirSet = true;
    }
    bindtextdomain(domain.c_str(), g_dir.c_str());
    bind_textdomain_codeset(domain.c_str(), "UTF-8");
    g_bound.insert(domain);
}

} // namespace

std::string Translate(const char* domain, const char* text)
{
    if (!text)
        return {};
    if (!*text || !domain)
        return text;
    {
        std::lock_guard lock(g_mutex);
        if (!g_bound.count(domain))
            BindLocked(domain);
    }
    return dgettext(domain, text);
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
