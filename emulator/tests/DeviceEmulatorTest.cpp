// One emulated instrument over a socket pair: the SET and GET tables, virtual files, the RUN
// answer, the injected error, and frames and answers that do not fit.

#include <gtest/gtest.h>

#include <sys/socket.h>

#include <atomic>
#include <cmath>
#include <thread>

#include "EmulatorTestSupport.h"
#include "TestSupport/EmulatorClient.h"
#include "Emulator/DeviceEmulator.h"

using namespace EmuTest;
using Emulator::CDeviceEmulator;

namespace {

// Command codes carried in a frame's header. An answer bears the code of its request, which the
// SET table test checks.
constexpr std::uint16_t kSet = 3, kGet = 4;

// Each test gets its own running session over a socket pair: the device thread owns one end and
// the client the other, so no port or listener is involved. TearDown resets the device while the
// client end is still open, so the session's end has to come from the device itself.
struct Session : ::testing::Test {
    std::unique_ptr<CDeviceEmulator> device;
    Client client;

    // Debug mode is set before the thread starts, so even the first frame is handled under it. A
    // test that needs another mode resets the device and calls this again. The ASSERT leaves only
    // this helper; the calling test would still run on.
    void Start(bool debug = false)
    {
        int fds[2];
        ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
        device = std::make_unique<CDeviceEmulator>(fds[0], "Test device\r\n", kDataDir);
        device->SetDebugMode(debug);
        client = Client(fds[1]);
        device->ThreadStart();
    }
    void SetUp() override { Start(); }
    void TearDown() override { device.reset(); }

    // A missing answer is recorded as a failure and replaced by an empty Frame, so the caller can
    // go on reading fields without touching an empty optional.
    Frame Exchange(const Frame& f, int timeoutMs = 10000)
    {
        auto answer = client.Exchange(f, timeoutMs);
        EXPECT_TRUE(answer.has_value());
        return answer.value_or(Frame{});
    }
    // The last argument is the width of one value in bytes. The width is part of the request's
    // meaning: parameter 0 is accepted with 4 or 6 bytes and refused with 2.
    std::int16_t Set(std::uint16_t parameter, const std::vector<std::int64_t>& values, int bytes)
    {
        return Exchange(ParameterFrame(kSet, parameter, values, bytes)).status;
    }
    // Builds the file request: a 2-byte parameter 10, a 4-byte offset, a 4-byte length, then the
    // name with its closing zero. The answer keeps this layout and appends the content, so the
    // offset is found at byte 2 and the length at byte 6.
    Frame GetFile(const std::string& name, std::uint32_t offset, std::uint32_t length)
    {
        Frame f;
        f.command = kGet;
        Put(f.body, 10, 2);
        Put(f.body, offset, 4);
        Put(f.body, length, 4);
        f.body.insert(f.body.end(), name.begin(), name.end());
        f.body.push_back(0);
        f.bodyLength = static_cast<std::uint16_t>(f.body.size());
        return Exchange(f);
    }
};

struct SetCase {
    const char* what;
    std::uint16_t parameter;
    std::vector<std::int64_t> values;
    int bytes;
    std::int16_t status;
    std::vector<std::int64_t> answer; // values written back; empty: body echoed
};

} // namespace

TEST_F(Session, SetTableStatusesAndWrittenBackValues)
{
    // The corrected sweep keeps its stop frequency and point count. Start 0 with 11 points at 5
    // MHz ends at 50 MHz; raising the start to 10 MHz leaves 40 MHz over 10 intervals, hence the
    // step of 4 MHz. A fourth value gives status 2 and is sent back, but a corrected start takes
    // precedence with status 1.
    const SetCase cases[] = {
        {"sweep as asked", 0, {1000000000, 201, 5000000}, 4, 0, {1000000000, 201, 5000000}},
        {"start below the range", 0, {0, 11, 5000000}, 4, 1, {10000000, 11, 4000000}},
        {"four values: the fourth ignored", 0, {1000000000, 11, 1000000, 5}, 4, 2,
         {1000000000, 11, 1000000, 5}},
        {"four values and a corrected start", 0, {0, 11, 5000000, 5}, 4, 1,
         {10000000, 11, 4000000, 5}},
        {"two frequency values change nothing", 0, {1, 2}, 4, 0, {}},
        {"one frequency", 0, {20}, 6, 1, {10000000}},
        {"frequency in a 2-byte format", 0, {1, 2, 3}, 2, -32765, {}},
        {"receiver sweep with two values", 56, {1, 2}, 6, -32765, {}},
        {"mode 18 refused", 3, {18}, 2, -32765, {}},
        {"mode 16", 3, {16}, 2, 0, {}},
        {"compensation 1 written back as 0", 11, {1}, 2, 1, {0}},
        {"compensation 2 echoed", 11, {2}, 2, 1, {}},
        {"temperature refused", 6, {1}, 2, -32766, {}},
        {"unlisted parameter accepted", 50, {1}, 2, 0, {}},
        {"sync input without debug mode ignored", 7, {1, 0}, 1, 0, {}},
    };
    // The cases share one session, so what an accepted case sets is still in force for those after
    // it.
    for (const SetCase& c : cases) {
        SCOPED_TRACE(c.what);
        const Frame request = ParameterFrame(kSet, c.parameter, c.values, c.bytes);
        const Frame answer = Exchange(request);
        EXPECT_EQ(answer.status, c.status);
        EXPECT_EQ(answer.reserved, 127);
        EXPECT_EQ(answer.command, kSet);
        EXPECT_EQ(answer.id, request.id);
        const Frame expected =
            c.answer.empty() ? request : ParameterFrame(kSet, c.parameter, c.answer, c.bytes);
        EXPECT_EQ(answer.body, expected.body);
        EXPECT_EQ(answer.bodyLength, expected.body.size());
    }
    // The last case was answered with status 0 but had no effect, because the fixture started the
    // device without debug mode.
    EXPECT_FALSE(device->SynchronisationOn());
}

TEST_F(Session, UnknownCommandEchoesItsBody)
{
    // Command 9 is neither SET nor GET, so the body comes back untouched, whatever parameter it
    // names.
    Frame f = ParameterFrame(9, 1, {5}, 2);
    const Frame answer = Exchange(f);
    EXPECT_EQ(answer.status, -32767);
    EXPECT_EQ(answer.body, f.body);
}

TEST_F(Session, SwitchTakesThePortFromTheValue)
{
    // Values 3 and 4 select ports 1 and 2, while 0 and 1 are taken as they are.
    for (const auto& [value, port] : std::vector<std::pair<int, int>>{{0, 0}, {3, 1}, {4, 2}, {1, 1}}) {
        EXPECT_EQ(Set(70, {value}, 1), 0);
        // The session thread writes the port, so it is read under the device lock. The lock ends
        // with the loop pass, before the next SET is sent.
        PLCore::CSafeLock lock(device->DeviceLock());
        EXPECT_EQ(device->Port(), port) << value;
    }
}

TEST_F(Session, GetTable)
{
    // Status 1 tells that the stored value differs from the 999 asked for; the GET below must
    // return the stored one.
    EXPECT_EQ(Set(66, {999}, 4), 1); // rounded to the bandwidth series
    Frame answer = Exchange(ParameterFrame(kGet, 66, {0}, 4));
    EXPECT_EQ(answer.status, 0);
    EXPECT_EQ(Get(answer.body, 2, 4), device->Generator().GetIfBandwidth());
    answer = Exchange(ParameterFrame(kGet, 90, {0}, 4));
    EXPECT_EQ(answer.status, -32766) << "optimum points outside run mode 15";
    EXPECT_EQ(Set(3, {15}, 2), 0);
    answer = Exchange(ParameterFrame(kGet, 89, {0}, 6));
    EXPECT_EQ(answer.status, 0);
    EXPECT_EQ(Get(answer.body, 2, 6), 10000000000ull);
    // The first four values are echoed and only the fifth is replaced, here 5 by 2.
    answer = Exchange(ParameterFrame(kGet, 87, {1, 2, 3, 4, 5}, 6));
    EXPECT_EQ(answer.body, ParameterFrame(kGet, 87, {1, 2, 3, 4, 2}, 6).body);
    // The frequency parameter can be set, but reading it is refused.
    EXPECT_EQ(Exchange(ParameterFrame(kGet, 0, {0}, 4)).status, -32766);
}

TEST_F(Session, VirtualFiles)
{
    // 100 bytes are asked of a 13-byte text. The length field becomes 13 and the body 10 + 9 + 1 +
    // 13 = 33 bytes: fixed fields, name, closing zero, content.
    Frame answer = GetFile("/TYPE.TXT", 0, 100);
    EXPECT_EQ(answer.status, 1) << "length cut to the content";
    const std::string text = "Test device\r\n";
    EXPECT_EQ(Get(answer.body, 6, 4), text.size());
    ASSERT_EQ(answer.bodyLength, 10 + 9 + 1 + text.size());
    EXPECT_EQ(std::string(answer.body.end() - static_cast<long>(text.size()), answer.body.end()), text);

    // Without the slash and in lower case the name finds the same file. Offset 5 skips "Test " and
    // a length that fits gives status 0.
    answer = GetFile("type.txt", 5, 3);
    EXPECT_EQ(answer.status, 0);
    EXPECT_EQ(std::string(answer.body.end() - 3, answer.body.end()), "dev");

    // An offset beyond the content is answered with offset 0 and length 0, and status 1 marks the
    // change.
    answer = GetFile("serial.txt", 5, 0);
    EXPECT_EQ(answer.status, 1);
    EXPECT_EQ(Get(answer.body, 2, 4), 0u);
    EXPECT_EQ(Get(answer.body, 6, 4), 0u);

    answer = GetFile("config.xml", 0, 10);
    EXPECT_EQ(answer.status, -32509);
}

TEST_F(Session, DeviceTypeIsServedInWindows1251)
{
    // Start() has a fixed ASCII type text, so the session made by SetUp is replaced by hand with
    // one that has Cyrillic text.
    device.reset();
    int fds[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
    device = std::make_unique<CDeviceEmulator>(fds[0], "Эмулятор\r\n", kDataDir);
    client = Client(fds[1]);
    device->ThreadStart();
    const Frame answer = GetFile("type.txt", 0, 100);
    // Eight letters take one byte each, followed by CR and LF: ten bytes, where the UTF-8 source
    // needs two bytes per letter.
    const std::vector<std::uint8_t> expected{0xDD, 0xEC, 0xF3, 0xEB, 0xFF, 0xF2, 0xEE, 0xF0, 0x0D, 0x0A};
    EXPECT_EQ(Get(answer.body, 6, 4), expected.size());
    EXPECT_EQ(std::vector<std::uint8_t>(answer.body.end() - 10, answer.body.end()), expected);
}

TEST_F(Session, RunBeforeAnyModeAnswersNoParameters)
{
    // The request carries a body of four nines to show what becomes of it: the answer keeps its
    // length, clears the first two bytes and leaves the rest.
    Frame run = RunFrame();
    run.body = {9, 9, 9, 9};
    run.bodyLength = 4;
    ASSERT_TRUE(client.Send(run));
    const auto header = client.ReceiveHeader();
    ASSERT_TRUE(header);
    EXPECT_EQ(header->status, -32764);
    EXPECT_EQ(header->bodyLength, 4);
    EXPECT_EQ(header->reserved, 127);
    const auto body = client.Receive(4);
    ASSERT_TRUE(body);
    EXPECT_EQ(*body, (std::vector<std::uint8_t>{0, 0, 9, 9}));
}

TEST_F(Session, RefusedModeEighteenStillAnswersWithTheScalarLayout)
{
    ASSERT_EQ(device->LoadModel(kDataDir + "/DUT.s2p", Emulator::mkSParameters), 0);
    EXPECT_EQ(Set(3, {1}, 2), 0);
    EXPECT_EQ(Set(0, {1000000000, 11, 1000000}, 4), 0);
    EXPECT_EQ(Set(3, {18}, 2), -32765);
    const Frame answer = Exchange(RunFrame());
    EXPECT_EQ(answer.status, 0);
    // 12 bytes for each of the 11 points and 2 more make 134; run mode 16 takes 32 bytes per
    // point.
    EXPECT_EQ(answer.bodyLength, 12 * 11 + 2);
}

TEST_F(Session, ArmedErrorReplacesExactlyOneStatus)
{
    // The armed code is used up by the next answer, whichever command that is: first a SET, then a
    // RUN. The repeat of each request must give 0 again.
    device->SetError(-32756);
    EXPECT_EQ(Set(3, {16}, 2), -32756);
    EXPECT_EQ(Set(3, {16}, 2), 0);
    device->SetError(-32756);
    const Frame run = Exchange(RunFrame());
    EXPECT_EQ(run.status, -32756) << "a RUN's header carries it too";
    EXPECT_EQ(Exchange(RunFrame()).status, 0);
}

TEST_F(Session, GeneratorRefusalIsReportedAndTheSessionGoesOn)
{
    ASSERT_EQ(device->LoadModel(kDataDir + "/DUT.s2p", Emulator::mkSParameters), 0);
    EXPECT_EQ(Set(3, {16}, 2), 0);
    // Value 0 selects port 0, for which no data can be generated. The RUN then answers with the 2
    // leading bytes alone; after port 1 is selected it carries one point, 32 + 2 bytes, as no
    // sweep was set.
    EXPECT_EQ(Set(70, {0}, 1), 0);
    const Frame answer = Exchange(RunFrame());
    EXPECT_EQ(answer.status, -32765);
    EXPECT_EQ(answer.bodyLength, 2);
    EXPECT_EQ(Set(70, {1}, 1), 0);
    const Frame again = Exchange(RunFrame());
    EXPECT_EQ(again.status, 0);
    EXPECT_EQ(again.bodyLength, 32 + 2);
}

// A body longer than the receive buffer is read to its end and refused; the session goes on.
TEST_F(Session, OversizedFrameIsDiscardedAndRefused)
{
    Frame big;
    big.command = kGet;
    big.bodyLength = 61001;
    big.body.assign(61001, 0xAB);
    big.id = 42;
    ASSERT_TRUE(client.Send(big));
    // Only a header is read, since the refusal has no body. The id must still be that of the
    // refused frame, so the client can match the two.
    const auto answer = client.ReceiveHeader();
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, -32765);
    EXPECT_EQ(answer->bodyLength, 0);
    EXPECT_EQ(answer->id, 42u);
    EXPECT_EQ(GetFile("type.txt", 0, 4).status, 0) << "the next frame is read from its start";
}

// Answers are sized to their data: 2000 points in run mode 16 carry 64002 bytes; 2100 points
// would need more than the 16-bit body length and are refused without data.
TEST_F(Session, RunAnswersBeyondTheReceiveBufferAndTheLengthField)
{
    ASSERT_EQ(device->LoadModel(kDataDir + "/DUT.s2p", Emulator::mkSParameters), 0);
    EXPECT_EQ(Set(3, {16}, 2), 0);
    EXPECT_EQ(Set(0, {1000000000, 2000, 1000000}, 4), 0);
    Frame answer = Exchange(RunFrame(), 20000);
    EXPECT_EQ(answer.status, 0);
    EXPECT_EQ(answer.bodyLength, 32 * 2000 + 2);
    EXPECT_EQ(answer.body.size(), 32u * 2000 + 2);
    EXPECT_EQ(answer.body[4 * 0 + 3], static_cast<std::uint8_t>(-22)) << "S11 pair fixed at 1";

    // 2100 points would need 32 * 2100 + 2 = 67202 bytes, above the 65535 that 16 bits can hold.
    // By the same formula 2047 points (65506 bytes) still fit.
    EXPECT_EQ(Set(0, {1000000000, 2100, 1000000}, 4), 0);
    ASSERT_TRUE(client.Send(RunFrame()));
    const auto header = client.ReceiveHeader();
    ASSERT_TRUE(header);
    EXPECT_EQ(header->status, -32765);
    EXPECT_EQ(header->bodyLength, 0);
    EXPECT_EQ(GetFile("type.txt", 0, 4).status, 0) << "no body followed the refusal";
}

// A RUN waiting for synchronisation leaves the device lock free, so the window's setters apply
// at once; the pulse then releases the body.
TEST_F(Session, RunWaitingForSynchronisationLeavesTheDeviceLockFree)
{
    device.reset();
    // Parameter 7 switches synchronisation on only in debug mode, so the fixture's session is
    // replaced.
    Start(true);
    device->SetDelay(0, false); // wait for the pulse without limit
    EXPECT_EQ(Set(7, {1, 0}, 1), 0);
    EXPECT_TRUE(device->SynchronisationOn());
    EXPECT_EQ(Set(3, {16}, 2), 0);
    // The header is sent before the wait begins, with its status already fixed. That is why an
    // error armed during the wait can only reach the next answer.
    ASSERT_TRUE(client.Send(RunFrame()));
    const auto header = client.ReceiveHeader();
    ASSERT_TRUE(header);
    EXPECT_EQ(header->status, 0);

    // The window's setters, from another thread; the pulse only after they returned (or, were
    // the lock held, after 10 s, so that the test ends).
    std::atomic<bool> applied{false};
    std::thread window([&] {
        device->SetNoise(false);
        device->SetFrequencyRange(0);
        device->SetError(-32756);
        applied = true;
    });
    for (int i = 0; i < 1000 && !applied; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_TRUE(applied) << "the setters waited for the pulse";
    EXPECT_FALSE(client.Receive(1, 200)) << "the body waits for the pulse";
    // The pulse comes before the join: if the setters were blocked by the waiting RUN, joining
    // first would hang the test.
    device->Synchronize();
    window.join();
    // Range index 0 limits the device to 4 GHz, which shows that the setter took effect and did
    // not merely return.
    EXPECT_EQ(device->MaxFrequency(), 4e9);
    const auto body = client.Receive(header->bodyLength);
    ASSERT_TRUE(body);
    EXPECT_EQ(Set(3, {16}, 2), -32756) << "the error armed during the wait marks the next header";
}

TEST_F(Session, StopEndsAWaitWithoutBody)
{
    device.reset();
    Start(true);
    device->SetDelay(0, false);
    EXPECT_EQ(Set(7, {1, 0}, 1), 0);
    EXPECT_EQ(Set(3, {16}, 2), 0);
    ASSERT_TRUE(client.Send(RunFrame()));
    ASSERT_TRUE(client.ReceiveHeader());
    // With delay 0 the RUN has no time limit of its own, so only the stop request can end the wait
    // within these 5 s.
    device->ThreadStop(5000);
    EXPECT_FALSE(device->Active());
    device.reset();
    EXPECT_TRUE(client.WaitClosed(2000)) << "the connection closed, no body sent";
}

TEST_F(Session, PauseInsideAFrameEndsTheSession)
{
    std::vector<std::uint8_t> half = Header(ParameterFrame(kSet, 3, {16}, 2));
    // Eight bytes are less than a header. The client then stays connected but silent, so the
    // session must end by its own timeout and not by a closed connection.
    half.resize(8);
    ASSERT_TRUE(client.SendBytes(half));
    EXPECT_TRUE(client.WaitClosed(3000));
    // The client can see the connection close shortly before the thread is marked as ended, so up
    // to 2 s are allowed for that.
    for (int i = 0; i < 100 && device->Active(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(device->Active());
    EXPECT_EQ(device->Socket(), -1);
}

TEST_F(Session, StopDoesNotWaitForAClientThatTricklesAFrame)
{
    // A client that sends its body one byte at a time, never pausing long enough to lose the
    // connection, must not hold up the end of the session until its frame is complete.
    constexpr std::size_t kBody = 1000;
    Frame f = ParameterFrame(kSet, 50, {1}, 2);
    f.body.resize(kBody, 0);
    f.bodyLength = static_cast<std::uint16_t>(kBody);
    std::vector<std::uint8_t> bytes = Header(f);
    bytes.insert(bytes.end(), f.body.begin(), f.body.end());
    std::atomic<std::size_t> delivered{0};
    std::atomic<bool> quit{false};
    // At 10 ms per byte the frame takes more than 10 s to deliver, which leaves a wide margin
    // between a prompt stop and one that waits for the frame.
    std::thread trickle([&] {
        for (std::uint8_t b : bytes) {
            if (quit.load() || !client.SendBytes({b}))
                return;
            ++delivered;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    });
    while (delivered.load() < 60)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // The reset returns only when the session has ended. The count taken right after it therefore
    // shows how much of the frame had been sent by then; a session waiting for the whole frame
    // would bring it to the full size.
    device.reset();
    const std::size_t atStop = delivered.load();
    quit = true;
    trickle.join();
    EXPECT_LT(atStop, bytes.size()) << "the session waited for the whole frame before it ended";
}

TEST(DeviceEmulator, MissingCalibrationTableThrows)
{
    int fds[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
    // The constructor reads the calibration from the data folder and throws when it can't. The
    // socket then still belongs to the caller, so both ends are closed here.
    EXPECT_THROW(CDeviceEmulator(fds[0], "x", "/nonexistent"), std::runtime_error);
    ::close(fds[0]);
    ::close(fds[1]);
}
