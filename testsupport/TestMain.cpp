// Entry point of every test program: pins the environment the suites assume.
#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>

// Fontconfig keeps a cache block for the life of the process that LeakSanitizer reports once
// a GUI suite has laid out text; it is not ours to free.
extern "C" __attribute__((visibility("default"))) const char* __lsan_default_suppressions()
{
    return "leak:libfontconfig.so\n";
}

int main(int argc, char** argv)
{
    ::setenv("LC_ALL", "C.UTF-8", 1);
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    std::setlocale(LC_ALL, "C.UTF-8");
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
