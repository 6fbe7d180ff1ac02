// The run-time binding: stubs without a library, the missing-entry count, the library shipped
// with the programs, and unloading.

#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <string>
#include <type_traits>

#include "PlatformVisa/DynamicVisa.h"

using PlatformVisa::DynamicVisa;

namespace {

const std::string kOwnLibrary = std::string(PLOTARA_BINARY_DIR) + "/bin/libobvisa.so";

// Calls an entry with every argument zero (null pointers, zero values).
template <typename R, typename... A>
R CallWithZeros(R (*f)(A...))
{
    return f(A{}...);
}
template <typename R, typename... A>
R CallWithZeros(R (*f)(A..., ...))
{
    return f(A{}...);
}

template <typename F, typename Check>
void CallEntry(const char* name, F entry, Check& check)
{
    if constexpr (std::is_void_v<decltype(CallWithZeros(entry))>)
        CallWithZeros(entry);
    else
        check(name, static_cast<ViStatus>(CallWithZeros(entry)));
}

// Calls every entry of the table with zero arguments; `check` sees each status-returning one.
template <typename Check>
int CallEveryEntry(DynamicVisa& visa, Check check)
{
    int count = 0;
#define CALL_ENTRY(name) \
    ++count;             \
    CallEntry(#name, visa.name, check);
    PLATFORMVISA_ENTRIES(CALL_ENTRY)
#undef CALL_ENTRY
    return count;
}

class EnvironmentVariable {
public:
    EnvironmentVariable(const char* name, const std::string& value) : m_name(name)
    {
        if (const char* old = std::getenv(name))
            m_old = old, m_had = true;
        ::setenv(name, value.c_str(), 1);
    }
    ~EnvironmentVariable()
    {
        if (m_had)
            ::setenv(m_name, m_old.c_str(), 1);
        else
            ::unsetenv(m_name);
    }

private:
    const char* m_name;
    std::string m_old;
    bool m_had = false;
};

TEST(DynamicVisa, WithoutALibraryEveryEntryAnswersLibraryNotFound)
{
    DynamicVisa visa("/nonexistent/libvisa.so");
    EXPECT_EQ(visa.MissingCount(), -1);
    EXPECT_FALSE(visa.IsLoaded());
    EXPECT_EQ(visa.Load("/nonexistent/libvisa.so"), -1);
    int statusEntries = 0;
    const int all = CallEveryEntry(visa, [&](const char* name, ViStatus status) {
        ++statusEntries;
        EXPECT_EQ(status, VI_ERROR_LIBRARY_NFOUND) << name;
    });
    EXPECT_EQ(all, 105);
    EXPECT_EQ(statusEntries, 97);
    ViSession rm = 7;
    EXPECT_EQ(visa.viOpenDefaultRM(&rm), VI_ERROR_LIBRARY_NFOUND);
    EXPECT_EQ(rm, 7u);  // stubs leave the arguments alone
    EXPECT_EQ(visa.viPrintf(rm, "%d %s", 1, "x"), VI_ERROR_LIBRARY_NFOUND);
}

TEST(DynamicVisa, ALibraryMissingEntriesGivesTheCountAndKeepsTheirStubs)
{
    DynamicVisa visa(PARTIAL_VISA_LIBRARY);
    EXPECT_EQ(visa.MissingCount(), 102);
    EXPECT_EQ(visa.Load(PARTIAL_VISA_LIBRARY), 102);
    ViSession rm = 0;
    EXPECT_EQ(visa.viOpenDefaultRM(&rm), VI_SUCCESS);
    EXPECT_EQ(rm, 42u);
    EXPECT_EQ(visa.viClose(rm), VI_WARN_NULL_OBJECT);
    ViUInt8 poked = 0;
    visa.viPoke8(rm, &poked, 9);
    EXPECT_EQ(poked, 9);
    EXPECT_EQ(visa.viOpen(rm, "ASRL1::INSTR", 0, 0, &rm), VI_ERROR_LIBRARY_NFOUND);

    visa.Unload();
    EXPECT_EQ(visa.MissingCount(), -1);
    EXPECT_EQ(visa.viOpenDefaultRM(&rm), VI_ERROR_LIBRARY_NFOUND);
    poked = 0;
    visa.viPoke8(rm, &poked, 9);
    EXPECT_EQ(poked, 0);
}

TEST(DynamicVisa, TheOwnLibraryHasEveryEntryAndAnswersTheRestAsUnsupported)
{
    DynamicVisa visa(kOwnLibrary.c_str());
    ASSERT_EQ(visa.MissingCount(), 0);
    EXPECT_EQ(visa.LibraryFile(), kOwnLibrary);
    // Called with zero arguments, the implemented entries refuse them; all others are unsupported.
    const std::set<std::string> implemented = {
        "viOpenDefaultRM", "viParseRsrcEx", "viOpen", "viFindRsrc", "viParseRsrc", "viClose",
        "viSetAttribute", "viGetAttribute", "viStatusDesc", "viDisableEvent", "viDiscardEvents",
        "viRead", "viWrite", "viClear", "viSetBuf"};
    CallEveryEntry(visa, [&](const char* name, ViStatus status) {
        if (implemented.count(name)) {
            EXPECT_NE(status, VI_ERROR_NSUP_OPER) << name;
            EXPECT_NE(status, VI_SUCCESS) << name;
        } else {
            EXPECT_EQ(status, VI_ERROR_NSUP_OPER) << name;
        }
    });
    ViSession rm = VI_NULL;
    ASSERT_EQ(visa.viOpenDefaultRM(&rm), VI_SUCCESS);
    ViUInt16 type = 0, number = 0;
    EXPECT_EQ(visa.viParseRsrc(rm, "TCPIP1::127.0.0.1::5025::SOCKET", &type, &number), VI_SUCCESS);
    EXPECT_EQ(type, VI_INTF_TCPIP);
    EXPECT_EQ(number, 1);
    EXPECT_EQ(visa.viClose(rm), VI_SUCCESS);
}

TEST(DynamicVisa, DefaultLoadFollowsTheVariableThenTheConfiguration)
{
    {
        EnvironmentVariable variable(PlatformVisa::kLibraryVariable, kOwnLibrary);
        DynamicVisa::SetConfiguredLibrary(PARTIAL_VISA_LIBRARY);
        DynamicVisa visa;
        EXPECT_EQ(visa.LibraryFile(), kOwnLibrary);
        EXPECT_EQ(visa.MissingCount(), 0);
    }
    {
        EnvironmentVariable variable(PlatformVisa::kLibraryVariable, "");
        DynamicVisa visa(nullptr);
        EXPECT_EQ(visa.LibraryFile(), PARTIAL_VISA_LIBRARY);
        EXPECT_EQ(visa.MissingCount(), 102);
        DynamicVisa::SetConfiguredLibrary("");
        // The test program has no libobvisa.so beside it.
        EXPECT_EQ(visa.Load(nullptr), -1);
        EXPECT_EQ(DynamicVisa::DefaultLibraryFile().substr(DynamicVisa::DefaultLibraryFile().rfind('/')),
                  "/libobvisa.so");
    }
}

} // namespace
