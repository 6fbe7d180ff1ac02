// The emulator program, started on a free loopback port and stopped by its process id: two
// clients at once, one emulator per port, an unsupported argument, the file-change prompt,
// and hostile clients beside well-behaved ones.

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <thread>

#include "TestSupport/EmulatorClient.h"
#include "TestSupport/TempFolder.h"

using namespace EmuTest;
namespace fs = std::filesystem;

namespace {

const std::string kBin = PLOTARA_BINARY_DIR "/bin";
const std::string kProgram = kBin + "/emulator";

Frame TypeFile()
{
    Frame f;
    f.command = 4;
    Put(f.body, 10, 2);
    Put(f.body, 0, 4);
    Put(f.body, 64, 4);
    for (char c : std::string("type.txt"))
        f.body.push_back(static_cast<std::uint8_t>(c));
    f.body.push_back(0);
    f.bodyLength = static_cast<std::uint16_t>(f.body.size());
    return f;
}

// A full measurement cycle; true when every answer came back as expected.
bool Cycle(Client& c)
{
    auto a = c.Exchange(ParameterFrame(3, 3, {16}, 2));
    if (!a || a->status != 0)
        return false;
    a = c.Exchange(ParameterFrame(3, 0, {1000000000, 201, 5000000}, 4));
    if (!a || a->status != 0)
        return false;
    a = c.Exchange(RunFrame());
    if (!a || a->status != 0 || a->bodyLength != 32 * 201 + 2)
        return false;
    a = c.Exchange(TypeFile());
    return a && a->status == 1 && a->reserved == 127;
}

struct Program_ : ::testing::Test {
    TempFolder dir;
    std::string Log(const char* name) { return dir.path() + "/" + name; }
};

bool WaitFor(const std::function<bool()>& done, int timeoutMs)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < until) {
        if (done())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return done();
}

} // namespace

using EmulatorProgram = Program_;

TEST_F(EmulatorProgram, ServesTwoClientsAtOnce)
{
    const std::uint16_t port = FreePort();
    Program emulator(kProgram, {"-p", std::to_string(port)}, Log("emulator.log"));
    ASSERT_TRUE(emulator.WaitListening(port)) << emulator.Log();
    Client a, b;
    ASSERT_TRUE(a.Connect(port));
    ASSERT_TRUE(b.Connect(port));
    // Interleaved: the second client's request goes out while the first one's RUN is pending.
    ASSERT_TRUE(a.Exchange(ParameterFrame(3, 3, {16}, 2)));
    ASSERT_TRUE(a.Send(RunFrame()));
    const auto type = b.Exchange(TypeFile());
    ASSERT_TRUE(type) << emulator.Log();
    EXPECT_EQ(type->status, 1);
    const auto run = a.ReceiveFrame();
    ASSERT_TRUE(run);
    EXPECT_EQ(run->status, 0);
    EXPECT_TRUE(Cycle(a));
    EXPECT_TRUE(Cycle(b));
    EXPECT_EQ(emulator.Log().find("Sanitizer"), std::string::npos) << emulator.Log();
}

TEST_F(EmulatorProgram, SecondEmulatorOnTheSamePortEndsAtOnce)
{
    const std::uint16_t port = FreePort();
    Program first(kProgram, {"-p", std::to_string(port)}, Log("first.log"));
    ASSERT_TRUE(first.WaitListening(port)) << first.Log();
    Program second(kProgram, {"-p", std::to_string(port), "-d"}, Log("second.log"));
    const auto status = second.WaitExit(20000);
    ASSERT_TRUE(status.has_value());
    EXPECT_NE(*status, 0);
    EXPECT_EQ(second.Log().find("Неподдерживаемый"), std::string::npos);
    Client c;
    ASSERT_TRUE(c.Connect(port));
    EXPECT_TRUE(Cycle(c)) << "the first emulator keeps the port";
}

TEST_F(EmulatorProgram, PortHeldByAnotherProgramEndsTheEmulator)
{
    const int holder = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    ASSERT_EQ(::bind(holder, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    ASSERT_EQ(::listen(holder, 1), 0);
    ASSERT_EQ(::getsockname(holder, reinterpret_cast<sockaddr*>(&a), &len), 0);
    Program emulator(kProgram, {"-p", std::to_string(ntohs(a.sin_port))}, Log("emulator.log"));
    const auto status = emulator.WaitExit(20000);
    ::close(holder);
    ASSERT_TRUE(status.has_value());
    EXPECT_NE(*status, 0);
}

TEST_F(EmulatorProgram, UnsupportedArgumentShowsItsBoxAndEnds)
{
    Program emulator(kProgram, {"-x"}, Log("emulator.log"));
    const auto status = emulator.WaitExit(20000);
    ASSERT_TRUE(status.has_value());
    EXPECT_NE(*status, 0);
    EXPECT_NE(emulator.Log().find("Неподдерживаемый параметр командной строки \"-x\". -> OK"),
              std::string::npos)
        << emulator.Log();
}

// The program in a folder of its own, so that its model folder can be rewritten.
TEST_F(EmulatorProgram, RewritingTheModelRaisesThePromptAndOtherFilesDoNot)
{
    const std::string home = dir.path() + "/bin";
    fs::create_directories(home + "/Data");
    fs::copy_file(kProgram, home + "/emulator");
    for (const auto& entry : fs::directory_iterator(kBin)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind("libPlatform", 0) == 0)
            fs::create_symlink(entry.path(), home + "/" + name);
    }
    for (const char* f : {"DUT.s2p", "hot.trc", "cold.trc", "Calibr.prn"})
        fs::copy_file(kBin + "/Data/" + f, home + "/Data/" + f);

    const std::uint16_t port = FreePort();
    Program emulator(home + "/emulator", {"-p", std::to_string(port)}, Log("emulator.log"));
    ASSERT_TRUE(emulator.WaitListening(port)) << emulator.Log();
    const std::string prompt = "Файл модели S2P был изменён.";

    std::ofstream(home + "/Data/readme.txt") << "another file\n";
    fs::last_write_time(home + "/Data/hot.trc", fs::file_time_type::clock::now());
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    EXPECT_EQ(emulator.Log().find(prompt), std::string::npos) << emulator.Log();

    std::string bytes;
    {
        std::ifstream in(home + "/Data/DUT.s2p", std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    std::ofstream(home + "/Data/DUT.s2p", std::ios::binary | std::ios::trunc) << bytes;
    EXPECT_TRUE(WaitFor([&] { return emulator.Log().find(prompt) != std::string::npos; }, 20000))
        << emulator.Log();
}

// Well-behaved clients keep being served while others stop inside frames, send frames larger
// than the receive buffer, or never read their answers.
TEST_F(EmulatorProgram, HostileClientsDoNotDisturbTheOthers)
{
    const std::uint16_t port = FreePort();
    Program emulator(kProgram, {"-p", std::to_string(port)}, Log("emulator.log"));
    ASSERT_TRUE(emulator.WaitListening(port)) << emulator.Log();

    std::atomic<int> served{0};
    std::atomic<int> midHeader{0}, midBody{0}, oversized{0}, neverReads{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < 50; ++i)
        threads.emplace_back([&] {
            Client c;
            if (c.Connect(port) && Cycle(c) && Cycle(c))
                ++served;
        });
    for (int i = 0; i < 4; ++i) {
        // Stops in the middle of a header: the emulator drops the connection.
        threads.emplace_back([&] {
            Client c;
            std::vector<std::uint8_t> half = Header(ParameterFrame(3, 3, {16}, 2));
            half.resize(9);
            if (c.Connect(port) && c.SendBytes(half) && c.WaitClosed(10000))
                ++midHeader;
        });
        // Stops in the middle of a body.
        threads.emplace_back([&] {
            Client c;
            Frame f = TypeFile();
            std::vector<std::uint8_t> bytes = Header(f);
            bytes.insert(bytes.end(), f.body.begin(), f.body.begin() + 5);
            if (c.Connect(port) && c.SendBytes(bytes) && c.WaitClosed(10000))
                ++midBody;
        });
        // The largest body the length field allows: read, dropped and refused.
        threads.emplace_back([&] {
            Client c;
            Frame big;
            big.command = 4;
            big.bodyLength = 65535;
            big.body.assign(65535, 0x5A);
            if (!c.Connect(port) || !c.Send(big))
                return;
            // Under load the sender may pause for more than 100 ms inside the frame, which
            // ends the connection; a frame that arrived whole is refused and the session goes on.
            const auto a = c.ReceiveHeader();
            if (a ? a->status == -32765 && a->bodyLength == 0 && Cycle(c) : c.WaitClosed(1000))
                ++oversized;
        });
        // Never reads: its answers pile up until the emulator gives up on the connection,
        // which then refuses further requests.
        threads.emplace_back([&] {
            Client c;
            if (!c.Connect(port))
                return;
            std::vector<std::uint8_t> burst;
            const Frame get = TypeFile();
            for (int k = 0; k < 20000; ++k) {
                std::vector<std::uint8_t> h = Header(get);
                burst.insert(burst.end(), h.begin(), h.end());
                burst.insert(burst.end(), get.body.begin(), get.body.end());
            }
            timeval tv{0, 200000};
            ::setsockopt(c.Fd(), SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
            std::size_t sent = 0;
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
            for (;;) {
                if (std::chrono::steady_clock::now() > until)
                    return;
                const std::size_t at = sent % burst.size();
                const ssize_t r = ::send(c.Fd(), burst.data() + at, burst.size() - at, MSG_NOSIGNAL);
                if (r > 0)
                    sent += static_cast<std::size_t>(r);
                else if (r < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)
                    break;
            }
            ++neverReads;
        });
    }
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(served.load(), 50);
    EXPECT_EQ(midHeader.load(), 4);
    EXPECT_EQ(midBody.load(), 4);
    EXPECT_EQ(oversized.load(), 4);
    EXPECT_EQ(neverReads.load(), 4);
    Client last;
    ASSERT_TRUE(last.Connect(port));
    EXPECT_TRUE(Cycle(last));
    EXPECT_FALSE(emulator.WaitExit(0).has_value()) << "still running";
    EXPECT_EQ(emulator.Log().find("Sanitizer"), std::string::npos) << emulator.Log();
}

// Idle connections by the hundred, more than the emulator's descriptors allow (a limit of 256
// set with prlimit): those beyond its session limit are closed at once, those within it are
// served, and once they are gone new connections are served again.
TEST_F(EmulatorProgram, IdleConnectionsBeyondTheDescriptorLimitDoNotEndTheService)
{
    const std::uint16_t port = FreePort();
    Program emulator("/usr/bin/prlimit", {"--nofile=256", kProgram, "-p", std::to_string(port)},
                     Log("emulator.log"));
    ASSERT_TRUE(emulator.WaitListening(port)) << emulator.Log();

    std::vector<Client> idle(300);
    int connected = 0;
    for (Client& c : idle)
        connected += c.Connect(port, 5000) ? 1 : 0;
    EXPECT_EQ(connected, 300) << "a connection waited in vain to be accepted";
    EXPECT_TRUE(Cycle(idle.front())) << "a connection within the limit is served";
    EXPECT_TRUE(idle.back().WaitClosed(10000)) << "a connection beyond the limit is closed";
    idle.clear();

    EXPECT_TRUE(WaitFor(
        [&] {
            Client c;
            return c.Connect(port, 5000) && Cycle(c);
        },
        30000))
        << emulator.Log();
    EXPECT_FALSE(emulator.WaitExit(0).has_value()) << "still running";
    EXPECT_EQ(emulator.Log().find("Sanitizer"), std::string::npos) << emulator.Log();
}
