// LeakSanitizer's suppressions for every test program. A source of its own: a linker that
// resolves the runtime's weak reference from the archive takes this object, not the entry
// point, into programs that have their own main.

// Fontconfig keeps a cache block for the life of the process that LeakSanitizer reports once
// a GUI suite has laid out text; it is not ours to free.
extern "C" __attribute__((visibility("default"))) const char* __lsan_default_suppressions()
{
    return "leak:libfontconfig.so\n";
}
