// plotara-plugin-probe: asks plug-in libraries (node libraries, display plug-ins) for their names
// in a process of their own, so that a library that crashes, aborts, hangs or ends the process
// while it is loaded or asked takes only this process with it.
//
//   plotara-plugin-probe LIBRARY...
//
// The libraries are asked one after the other. The answers go to descriptor 3, one record a
// line, "<key>\t<text>": "library\t<n>" begins the answer about the n-th library (from 0);
// "stage" lines name the step about to run ("load", "name", "type", "unload"); "version" and
// "description" give the library's own version data (FileVersion, FileDescription), "type" what
// its "GetPluginType" answers (only for a library with that export); a result
// line ends the answer: "class\t<name>" (the library loaded, answered and was unloaded again),
// "noload\t<loader's reason>", "nosymbol\t<loader's reason>" or "threw\t<what>". An answer
// without its result line means the process ended during the last stage named. The exit status
// is 2 for a wrong invocation, else 0.

#include <dlfcn.h>
#include <unistd.h>

#include <exception>
#include <string>

#include "Platform/OwnVersionTable.h"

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

// Calls a text export of the library: true with its answer, or false with the "threw" line
// written.
bool Ask(const char* (*function)(), std::string& text)
{
    try {
        const char* answer = function();
        text = answer ? answer : "";
        return true;
    } catch (const std::exception& e) {
        Write("threw", e.what());
    } catch (...) {
        Write("threw", "an exception of unknown type");
    }
    return false;
}

// Asks one library; every way out of here has written a result line (and unloaded it).
void Probe(const char* path)
{
    Write("stage", "load");
    void* module = ::dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (!module) {
        Write("noload", LoaderError());
        return;
    }
    Write("stage", "name");
    ::dlerror();
    auto function = reinterpret_cast<const char* (*)()>(::dlsym(module, "GetPluginName"));
    if (!function) {
        Write("nosymbol", LoaderError());
        ::dlclose(module);
        return;
    }
    std::string name;
    if (!Ask(function, name)) {
        ::dlclose(module);
        return;
    }
    if (auto typeFunction = reinterpret_cast<const char* (*)()>(::dlsym(module, "GetPluginType"))) {
        Write("stage", "type");
        std::string type;
        if (!Ask(typeFunction, type)) {
            ::dlclose(module);
            return;
        }
        Write("type", type);
    }
    const Platform::SModuleVersionEntry* table = Platform::OwnVersionTable(module);
    Write("version", Platform::VersionField(table, "FileVersion"));
    Write("description", Platform::VersionField(table, "FileDescription"));
    Write("stage", "unload");
    ::dlclose(module);
    Write("class", name);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2)
        return 2;
    for (int i = 1; i < argc; ++i) {
        Write("library", std::to_string(i - 1));
        Probe(argv[i]);
    }
    // The libraries' and the program's exit handlers have no part in the answers.
    ::_exit(0);
}
