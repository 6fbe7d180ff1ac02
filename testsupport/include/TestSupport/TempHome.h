#pragma once
// A temporary folder for one test, and helpers to point HOME and the XDG variables into it and
// to run a helper program.

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "TestSupport/Process.h"
#include "TestSupport/TempFolder.h"
#include <unistd.h>

extern char** environ;


// Sets or (value null) removes environment variables for one test and restores them after.
class ScopedEnv {
public:
    void set(const char* name, const char* value)
    {
        const char* old = std::getenv(name);
        m_saved.push_back({name, old ? old : "", old != nullptr});
        if (value)
            ::setenv(name, value, 1);
        else
            ::unsetenv(name);
    }
    ~ScopedEnv()
    {
        for (auto it = m_saved.rbegin(); it != m_saved.rend(); ++it) {
            if (it->had)
                ::setenv(it->name.c_str(), it->value.c_str(), 1);
            else
                ::unsetenv(it->name.c_str());
        }
    }

private:
    struct Saved {
        std::string name;
        std::string value;
        bool had;
    };
    std::vector<Saved> m_saved;
};

// Points HOME into `home` and the XDG configuration, data and documents folders to "config",
// "data" and "docs" in it, for the life of `env`.
inline void UsePrivateHome(ScopedEnv& env, const std::string& home)
{
    env.set("HOME", home.c_str());
    env.set("XDG_CONFIG_HOME", (home + "/config").c_str());
    env.set("XDG_DATA_HOME", (home + "/data").c_str());
    env.set("XDG_DOCUMENTS_DIR", (home + "/docs").c_str());
}
