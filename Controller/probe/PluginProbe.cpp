// plotara-plugin-probe: asks one node library for its class name in a process of its own, so
// that a library that crashes, aborts or ends the process while it is loaded or asked takes only
// this process with it.
//
//   plotara-plugin-probe LIBRARY
//
// The answer goes to descriptor 3, one record a line, "<key>\t<text>": "stage" lines name the
// step about to run ("load", "name", "unload"); "version" and "description" give the
// library's own version data (FileVersion, FileDescription); the last line is the result:
// "class\t<name>" (the library loaded, answered and was unloaded again), "noload\t<loader's
// reason>", "nosymbol\t<loader's reason>" or "threw\t<what>". Without a result line the process
// ended during the last stage named. The exit status is 0 whenever a result line was written,
// 2 for a wrong invocation.

#include <dlfcn.h>
#include <unistd.h>

#include <exception>
#include <string>

#include "OwnVersionTable.h"

namespace {

constexpr int kAnswerFd = 3;

void Write(const char* key, const std::string& text)
{
    std::string line = std::string(key) + "\t";
    for (const char c : text)
        line += (c == '\n' || c == '\r' || c == '\t') ? ' ' : c;
    line += '\n';
    const char* data = line.data();
    std::size_t left = line.size();
    while (left > 0) {
        const ssize_t written = ::write(kAnswerFd, data, left);
        if (written < 0)
            return;
        data += written;
        left -= static_cast<std::size_t>(written);
    }
}

std::string LoaderError()
{
    const char* error = ::dlerror();
    return error ? error : "";
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
        return 2;
    Write("stage", "load");
    void* module = ::dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
    if (!module) {
        Write("noload", LoaderError());
        ::_exit(0);
    }
    Write("stage", "name");
    ::dlerror();
    auto function = reinterpret_cast<const char* (*)()>(::dlsym(module, "GetPluginName"));
    if (!function) {
        Write("nosymbol", LoaderError());
        ::_exit(0);
    }
    std::string name;
    try {
        const char* answer = function();
        name = answer ? answer : "";
    } catch (const std::exception& e) {
        Write("threw", e.what());
        ::_exit(0);
    } catch (...) {
        Write("threw", "an exception of unknown type");
        ::_exit(0);
    }
    const Platform::SModuleVersionEntry* table = Controller::OwnVersionTable(module);
    Write("version", Controller::VersionField(table, "FileVersion"));
    Write("description", Controller::VersionField(table, "FileDescription"));
    Write("stage", "unload");
    ::dlclose(module);
    Write("class", name);
    // The library's and the program's exit handlers have no part in the answer.
    ::_exit(0);
}
