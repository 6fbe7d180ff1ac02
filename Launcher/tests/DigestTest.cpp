// The installation digest: against an independent script, what it depends on and what not,
// and the thread that computes it being stopped.

#include <gtest/gtest.h>

#include <filesystem>
#include <thread>

#include "Digest.h"
#include "OrbelanCommon/GostHash.h"
#include "TestSupport/TempHome.h"

using Launcher::CHashThread;
using Launcher::IdentificationDigest;
namespace fs = std::filesystem;

namespace {

std::string Bytes(std::size_t n, unsigned seed)
{
    std::string s(n, '\0');
    for (std::size_t i = 0; i < n; ++i)
        s[i] = static_cast<char>((i * 131 + seed * 7 + (i >> 7)) & 0xFF);
    return s;
}

// An installation: the program, libraries of every counted kind, and what must not count.
void MakeTree(const std::string& root)
{
    WriteFile(root + "/Launcher", Bytes(3000, 1));
    WriteFile(root + "/libFlowCore.so", Bytes(1500, 2));
    WriteFile(root + "/Plugins/libNodeConst.so", Bytes(700, 3));
    WriteFile(root + "/Plugins/zeta/Old.DLL", Bytes(513, 4));
    WriteFile(root + "/Plugins/Alpha.bpl", Bytes(10, 5));
    WriteFile(root + "/schemes/demo.qsz", Bytes(900, 6));
    WriteFile(root + "/schemes/Mixed.Qmz", Bytes(64, 7));
    WriteFile(root + "/schemes/demo.qms", Bytes(100, 8));        // not packed: not counted
    WriteFile(root + "/X.DLL.bak", Bytes(100, 9));               // another extension
    WriteFile(root + "/a.dll/inner.bpl", Bytes(40, 10));         // a folder named like a library
    WriteFile(root + "/DLL", Bytes(33, 11));                     // the whole name is the extension
    WriteFile(root + "/sub/DLL", Bytes(33, 12));                 // ... only in the program folder
    WriteFile(root + "/.hidden.so", Bytes(50, 13));
    WriteFile(root + "/.cache/libHidden.so", Bytes(50, 14));
    WriteFile(root + "/empty.so", "");
    // A shared library as it is installed: the versioned file and its links.
    WriteFile(root + "/libCore.so.1.0.0", Bytes(900, 15));
    fs::create_symlink("libCore.so.1.0.0", root + "/libCore.so.1");
    fs::create_symlink("libCore.so.1", root + "/libCore.so");
    WriteFile(root + "/Plugins/libNode.so.2", Bytes(300, 16));
    WriteFile(root + "/libOld.so.1.bak", Bytes(30, 17));   // a copy: not counted
    fs::create_symlink("missing.so.1", root + "/dangling.so");
}

std::string Oracle(const std::string& program, const std::string& scratch)
{
    const std::string script = std::string(PLOTARA_SOURCE_DIR) + "/Launcher/tests/digest_oracle.py";
    const std::string stream = scratch + "/stream.bin";
    const RunResult made = RunProgram({"/usr/bin/python3", script, "stream", program, stream});
    EXPECT_EQ(made.exitCode, 0);
    const std::string bytes = ReadFile(stream);
    PLCore::gost_hash_ctx ctx{};
    EXPECT_EQ(PLCore::init_gost_hash_ctx(&ctx, nullptr), 1);
    PLCore::start_hash(&ctx);
    PLCore::hash_block(&ctx, reinterpret_cast<const std::uint8_t*>(bytes.data()),
                       static_cast<unsigned>(bytes.size()));
    std::uint8_t d[32];
    PLCore::finish_hash(&ctx, d);
    PLCore::done_gost_hash_ctx(&ctx);
    std::string hex;
    for (std::uint8_t b : d) {
        char two[3];
        std::snprintf(two, sizeof two, "%02x", b);
        hex += two;
    }
    RunResult encoded = RunProgram({"/usr/bin/python3", script, "encode", hex});
    EXPECT_EQ(encoded.exitCode, 0);
    while (!encoded.out.empty() && encoded.out.back() == '\n')
        encoded.out.pop_back();
    return encoded.out;
}

TEST(InstallationDigest, MatchesTheIndependentScript)
{
    TempFolder folder;
    const std::string root = folder.path() + "/install";
    MakeTree(root);
    const std::string digest = IdentificationDigest(root + "/Launcher");
    EXPECT_EQ(digest.size(), 13u);
    EXPECT_EQ(digest, Oracle(root + "/Launcher", folder.path()));
}

TEST(InstallationDigest, DependsOnContentAndCountedNamesOnly)
{
    TempFolder folder;
    const std::string root = folder.path() + "/install";
    MakeTree(root);
    const std::string base = IdentificationDigest(root + "/Launcher");

    // Moved elsewhere: the same.
    const std::string moved = folder.path() + "/elsewhere/deeper/Plotara";
    fs::create_directories(fs::path(moved).parent_path());
    fs::rename(root, moved);
    EXPECT_EQ(IdentificationDigest(moved + "/Launcher"), base);

    // Letter case of names: the same.
    fs::rename(moved + "/Plugins/libNodeConst.so", moved + "/Plugins/LIBNODECONST.SO");
    fs::rename(moved + "/schemes", moved + "/Schemes");
    EXPECT_EQ(IdentificationDigest(moved + "/Launcher"), base);

    // What does not count: hidden files, other extensions, unpacked schemes, "DLL" in a folder.
    for (const char* file : {"/.hidden.so", "/.cache/libHidden.so", "/X.DLL.bak", "/Schemes/demo.qms", "/sub/DLL"}) {
        WriteFile(moved + file, "changed");
        EXPECT_EQ(IdentificationDigest(moved + "/Launcher"), base) << file;
    }

    // One byte of anything that counts: another digest; and back again.
    for (const char* file : {"/Launcher", "/libFlowCore.so", "/Plugins/zeta/Old.DLL", "/a.dll/inner.bpl",
                             "/DLL", "/Schemes/Mixed.Qmz"}) {
        const std::string original = ReadFile(moved + file);
        std::string changed = original;
        changed[changed.size() / 2] ^= 1;
        WriteFile(moved + file, changed);
        EXPECT_NE(IdentificationDigest(moved + "/Launcher"), base) << file;
        WriteFile(moved + file, original);
        EXPECT_EQ(IdentificationDigest(moved + "/Launcher"), base) << file;
    }
    // A renamed library: another digest.
    fs::rename(moved + "/libFlowCore.so", moved + "/libFlowCore2.so");
    EXPECT_NE(IdentificationDigest(moved + "/Launcher"), base);
}

// Each real library file counts once, under its own name: the versioned files of shared
// libraries count, the development links to them add nothing, a link to a file outside the
// installation counts.
TEST(InstallationDigest, EachRealLibraryFileCountsOnce)
{
    TempFolder folder;
    const std::string root = folder.path() + "/install";
    WriteFile(root + "/Launcher", Bytes(3000, 1));
    WriteFile(root + "/libFlowCore.so.1.0.0", Bytes(1500, 2));
    WriteFile(root + "/Plugins/libNodeConst.so", Bytes(700, 3));
    const std::string program = root + "/Launcher";
    const std::string base = IdentificationDigest(program);

    // The versioned file counts: one byte of it changes the digest.
    std::string changed = Bytes(1500, 2);
    changed[700] ^= 1;
    WriteFile(root + "/libFlowCore.so.1.0.0", changed);
    EXPECT_NE(IdentificationDigest(program), base);
    WriteFile(root + "/libFlowCore.so.1.0.0", Bytes(1500, 2));
    ASSERT_EQ(IdentificationDigest(program), base);

    // Links to it, of every kind, add nothing; nor does a dangling one.
    fs::create_symlink("libFlowCore.so.1.0.0", root + "/libFlowCore.so.1");
    fs::create_symlink("libFlowCore.so.1", root + "/libFlowCore.so");
    fs::create_symlink(root + "/Plugins/libNodeConst.so", root + "/libNodeConst.so");
    fs::create_symlink("libGone.so.1", root + "/libGone.so");
    EXPECT_EQ(IdentificationDigest(program), base);

    // A library kept outside and linked in counts under the link's name.
    WriteFile(folder.path() + "/shared/libShared.so.3", Bytes(200, 4));
    fs::create_symlink(folder.path() + "/shared/libShared.so.3", root + "/libShared.so");
    const std::string withShared = IdentificationDigest(program);
    EXPECT_NE(withShared, base);
    WriteFile(folder.path() + "/shared/libShared.so.3", Bytes(200, 5));
    EXPECT_NE(IdentificationDigest(program), withShared);

    // Names that only look versioned do not count.
    fs::remove(root + "/libShared.so");
    for (const char* name : {"/libA.so.1.bak", "/libA.so.old", "/libA.so.", "/libA.so.x1"}) {
        WriteFile(root + name, "copy");
        EXPECT_EQ(IdentificationDigest(program), base) << name;
        fs::remove(root + name);
    }
}

TEST(InstallationDigest, StopRequestIsAskedBetweenBlocksAndEndsTheWalk)
{
    TempFolder folder;
    const std::string root = folder.path() + "/install";
    WriteFile(root + "/Launcher", Bytes(512 * 20, 1));
    WriteFile(root + "/libA.so", Bytes(512 * 20, 2));
    int asked = 0;
    EXPECT_EQ(IdentificationDigest(root + "/Launcher", [&] { return ++asked >= 5; }), "");
    EXPECT_EQ(asked, 5);
    asked = 0;
    EXPECT_EQ(IdentificationDigest(root + "/Launcher", [&] { return ++asked < 0; }).size(), 13u);
    EXPECT_GE(asked, 40);
}

TEST(HashThread, ComputesTheDigestAndIsJoinedWhenStoppedEarly)
{
    TempFolder folder;
    const std::string root = folder.path() + "/install";
    MakeTree(root);
    {
        CHashThread thread(root + "/Launcher", nullptr, {});
        EXPECT_EQ(thread.ThreadStart(), 0);
        for (int i = 0; i < 2000 && thread.Active(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        EXPECT_FALSE(thread.Active());
        EXPECT_EQ(thread.Digest(), IdentificationDigest(root + "/Launcher"));
    }
    // A large installation, stopped while the thread waits and while it reads.
    WriteFile(root + "/libBig.so", Bytes(32u << 20, 3));
    for (int waitMs : {0, 700}) {
        auto thread = std::make_unique<CHashThread>(root + "/Launcher", nullptr, std::function<void(std::string)>());
        ASSERT_EQ(thread->ThreadStart(), 0);
        std::this_thread::sleep_for(std::chrono::milliseconds(waitMs));
        thread.reset();   // stops and joins
    }
}

} // namespace
