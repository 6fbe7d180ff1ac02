// Qt is not built with ThreadSanitizer: its own threads (the thread pool that the GUI library
// uses while windows are shown) hand memory over through synchronisation that the sanitizer
// cannot see. The memory operations Qt makes itself are left out of the checks; everything the
// node and the tests do stays checked.
extern "C" __attribute__((visibility("default"))) const char* __tsan_default_suppressions()
{
    return "called_from_lib:libQt6Core.so.6\n"
           "called_from_lib:libQt6Gui.so.6\n"
           "called_from_lib:libQt6Widgets.so.6\n";
}
