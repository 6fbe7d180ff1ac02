// The device file reader in a scheme with a scripted instrument that serves files: the block
// sequence, the rules that end a transfer, failures (with nothing of a failed transfer sent
// after its empty text), progress values, cancelling, and replies meant for other clients.
#include <gtest/gtest.h>

#include "FileReplies.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "FlowCore/PacketTypes.h"
#include "TestSupport/DeviceFrames.h"

namespace {

using namespace devicetest;
using nodetest::NodeScheme;

std::uint32_t Le32(const std::uint8_t* at)
{
    return std::uint32_t{at[0]} | (std::uint32_t{at[1]} << 8) | (std::uint32_t{at[2]} << 16) |
           (std::uint32_t{at[3]} << 24);
}

// A P_FILE reply: values (offset, announced), the name and its NUL, then `data`.
CDevCommand* FileReply(const std::string& name, std::uint32_t offset, std::uint32_t announced,
                       const std::string& data, std::int16_t status)
{
    return filetest::Reply(name, offset, announced, data, status).release();
}

// A file's bytes: every byte value, NUL included, so that nothing stops at a NUL.
std::string FileBytes(std::size_t size)
{
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<char>((i * 7 + i / 256) % 256);
    return bytes;
}

// How the instrument serves one file.
struct SServer {
    std::string name = "data.bin";
    std::string content;
    // The size query's answer: corrected with the size, or refused (no size).
    bool sizeKnown = true;
    // At the file's end: a corrected empty block, or OB_PARAMETER_INCORRECT.
    bool endRefused = false;
    // Request number (from 0) answered with `errorStatus` instead of data; -1 for none.
    int errorAt = -1;
    std::int16_t errorStatus = 0;
    // Request number whose answer is replaced by `replace(request)`; -1 for none.
    int replaceAt = -1;
    std::function<std::vector<CDevCommand*>()> replace;
    // Request number the instrument answers only after 600 ms (so that a progress value is
    // due); -1 for none.
    int slowAt = -1;
    // Frames for other clients sent before every answer.
    bool chatter = false;
};

// What the instrument was asked: "name offset count" of every request, in order.
struct SRequestLog {
    Texts Get() const
    {
        std::lock_guard lock(mutex);
        return texts;
    }
    void Add(const std::string& text)
    {
        std::lock_guard lock(mutex);
        texts.push_back(text);
    }
    mutable std::mutex mutex;
    Texts texts;
};

// The instrument's script (run on the processor thread): logs every request and answers it.
struct FileServer {
    FileServer(SServer s, std::shared_ptr<SRequestLog> l) : server(std::move(s)), log(std::move(l))
    {
    }

    std::vector<CDevCommand*> operator()(const CDevCommand& c)
    {
        const std::uint8_t* b = c.Body();
        const std::uint32_t length = c.BodyLength();
        if (c.Command() != FlowCore::OB_GET || length < 11 ||
            (b[0] | (b[1] << 8)) != FlowCore::P_FILE ||
            std::find(b + 10, b + length, 0) == b + length) {
            log->Add("not a file request: " + Summary(c));
            return {Echo(c, FlowCore::OB_UNKNOWN_PARAMETER)};
        }
        const std::string name(reinterpret_cast<const char*>(b + 10));
        const std::uint32_t offset = Le32(b + 2);
        const std::uint32_t count = Le32(b + 6);
        log->Add(name + " " + std::to_string(offset) + " " + std::to_string(count));
        const int number = requests++;
        std::vector<CDevCommand*> out;
        if (server.chatter) {
            // Another client's file, a frame of another parameter with this file's bytes, and
            // a notice.
            out.push_back(FileReply("other.txt", offset, 3, "xyz", 0));
            CDevCommand* other = FileReply(name, offset, 3, "xyz", 0);
            other->Body()[0] = FlowCore::P_FREQUENCY;
            out.push_back(other);
            out.push_back(new CDevCommand(FlowCore::OB_RESET));
        }
        if (number == server.slowAt)
            std::this_thread::sleep_for(std::chrono::milliseconds(600));
        if (number == server.replaceAt) {
            for (CDevCommand* r : server.replace())
                out.push_back(r);
            return out;
        }
        if (number == server.errorAt) {
            out.push_back(FileReply(name, offset, 0, "", server.errorStatus));
            return out;
        }
        if (name != server.name) {
            out.push_back(FileReply(name, offset, 0, "", FlowCore::OBAPI_FILE_NOTFOUND));
            return out;
        }
        const std::uint32_t size = static_cast<std::uint32_t>(server.content.size());
        if (offset > size) {
            out.push_back(server.sizeKnown
                              ? FileReply(name, size, 0, "", FlowCore::OB_PARAMETER_CORRECTED)
                              : FileReply(name, offset, 0, "", FlowCore::OB_PARAMETER_INCORRECT));
            return out;
        }
        if (offset == size && server.endRefused) {
            out.push_back(FileReply(name, offset, 0, "", FlowCore::OB_PARAMETER_INCORRECT));
            return out;
        }
        const std::uint32_t n = std::min(count, size - offset);
        out.push_back(FileReply(name, offset, n, server.content.substr(offset, n),
                                n < count ? FlowCore::OB_PARAMETER_CORRECTED : 0));
        return out;
    }

    SServer server;
    std::shared_ptr<SRequestLog> log;
    int requests = 0;
};

// names -> rd.filename; rd.command -> inst -> rd.command and watch (another client);
// others -> rd.command (notices and replies for other clients); rd.string -> out.
struct ReaderScheme {
    explicit ReaderScheme(SServer server, const std::string& parameters = {})
        : scheme({"NodeDeviceFileReader"}, {{"TScriptedDevice", [this, server] {
                                                 device =
                                                     new TScriptedDevice(FileServer(server, log));
                                                 return device;
                                             }}})
    {
        scheme.Node("rd", "TNodeDeviceFileReader", parameters)
            .Node("inst", "TScriptedDevice")
            .Node("names", "TTestSource")
            .Node("others", "TTestSource")
            .Node("out", "TTestSink")
            .Node("watch", "TTestSink")
            .Wire("names.out", "rd.filename")
            .Wire("rd.command", "inst.in")
            .Wire("inst.out", "rd.command")
            .Wire("inst.out", "watch.in")
            .Wire("others.out", "rd.command")
            .Wire("rd.string", "out.in");
    }
    // Starts the scheme; the device node's first notice lets the reader begin.
    void Start()
    {
        ASSERT_EQ(scheme.Open(), 0);
        scheme.Start();
        auto* mode = new CDevParameter(FlowCore::P_MODE, 1, 2, 0, FlowCore::OB_SET);
        mode->SetValue(0, 2);
        scheme.Source("others").Send(mode);
    }
    void Read(const std::string& name)
    {
        scheme.Source("names").Send(new FlowCore::CStringPacket(name.c_str()));
    }
    Texts Requests() { return log->Get(); }
    // The requests, the packets out and the reports, for failure messages.
    std::string Diagnostics()
    {
        std::string all = "others sent " + std::to_string(scheme.Source("others").Sent()) +
                          " waiting " + std::to_string(scheme.Source("others").Waiting()) +
                          "; rd.command ready " +
                          std::to_string(scheme.Find("rd")->GetInLinkPoint(1u)->GetPacketReady()) +
                          "\nrequests:\n";
        for (const std::string& t : Requests())
            all += "  " + t + "\n";
        all += "out:\n";
        for (const std::string& t : Output())
            all += "  " + t.substr(0, 40) + (t.size() > 40 ? "..." : "") + "\n";
        for (const std::string& t : scheme.Reports())
            all += "report: " + t + "\n";
        return all;
    }
    bool WaitOut(int n) { return scheme.WaitForPackets("out", n); }
    // The packets on "string": texts as "text:" and their bytes (without the NUL), numbers as
    // "progress".
    Texts Output()
    {
        Texts texts;
        for (const auto& p : scheme.Sink("out").Copies()) {
            if (auto* text = dynamic_cast<FlowCore::CStringPacket*>(p.get()))
                texts.push_back("text:" + std::string(reinterpret_cast<const char*>(text->Block()),
                                                      text->Size() ? text->Size() - 1 : 0));
            else if (dynamic_cast<FlowCore::CDoublePacket*>(p.get()))
                texts.push_back("progress");
            else
                texts.push_back(nodetest::Describe(p.get()));
        }
        return texts;
    }
    std::vector<double> Progress()
    {
        std::vector<double> values;
        for (const auto& p : scheme.Sink("out").Copies())
            if (auto* number = dynamic_cast<FlowCore::CDoublePacket*>(p.get()))
                values.push_back(number->GetValue());
        return values;
    }

    std::shared_ptr<SRequestLog> log = std::make_shared<SRequestLog>();
    TScriptedDevice* device = nullptr;
    NodeScheme scheme;
};

// "name offset count" of requests at `offsets` with the block size.
Texts Blocks(const std::string& name, std::vector<std::uint32_t> offsets)
{
    Texts texts;
    for (std::uint32_t o : offsets)
        texts.push_back(name + " " + std::to_string(o) + " 64000");
    return texts;
}

TEST(NodeDeviceFileReader, LibraryExports)
{
    nodetest::ExpectLibraryExports("NodeDeviceFileReader", "TNodeDeviceFileReader");
}

TEST(NodeDeviceFileReader, BlocksAreReadUntilTheFileEnds)
{
    struct Case {
        const char* name;
        std::size_t size;
        bool endRefused;
        std::vector<std::uint32_t> offsets;
    };
    const Case cases[] = {
        // The last block is full; the next request gets a corrected empty block.
        {"empty block at the end", 128000, false, {0, 64000, 128000}},
        {"corrected empty block after a part", 150000, false, {0, 64000, 128000, 150000}},
        // A corrected block below 900 bytes after the first is the last.
        {"short last block", 128899, false, {0, 64000, 128000}},
        {"corrected block of 900 bytes goes on", 128900, false, {0, 64000, 128000, 128900}},
        // OB_PARAMETER_INCORRECT past the first request is the normal end.
        {"refused at the end", 128000, true, {0, 64000, 128000}},
        // The first block is stored even when short and corrected.
        {"one short block", 10, false, {0, 10}},
        {"empty file", 0, false, {0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SServer server;
        server.content = FileBytes(c.size);
        server.endRefused = c.endRefused;
        ReaderScheme s(server);
        s.Start();
        s.Read("data.bin");
        ASSERT_TRUE(s.WaitOut(1)) << s.Diagnostics();
        ASSERT_TRUE(s.scheme.Settle());
        EXPECT_EQ(s.Requests(), Blocks("data.bin", c.offsets));
        const Texts out = s.Output();
        ASSERT_EQ(out.size(), 1u);
        EXPECT_TRUE(out[0] == "text:" + server.content)
            << "content of " << out[0].size() - 5 << " bytes";
        EXPECT_EQ(s.scheme.Reports(), Texts{});
        s.scheme.Stop();
    }
}

TEST(NodeDeviceFileReader, FailedTransfersSendOnlyTheEmptyText)
{
    const std::string name = "data.bin";
    struct Case {
        const char* name;
        SServer server;
        std::size_t requests;
    };
    auto server = [&](int errorAt, std::int16_t status) {
        SServer s;
        s.content = FileBytes(200000);
        s.errorAt = errorAt;
        s.errorStatus = status;
        return s;
    };
    auto replaced = [&](int at, CDevCommand* (*reply)()) {
        SServer s;
        s.content = FileBytes(200000);
        s.replaceAt = at;
        s.replace = [reply] { return std::vector<CDevCommand*>{reply()}; };
        return s;
    };
    SServer missing;
    missing.name = "other.bin";
    const std::vector<Case> cases = {
        {"file not found", missing, 1},
        {"file system error after three blocks", server(3, FlowCore::OBAPI_FILE_SYSTEM_ERROR), 4},
        {"path not found", server(0, FlowCore::OBAPI_PATH_NOTFOUND), 1},
        {"unknown parameter", server(0, FlowCore::OB_UNKNOWN_PARAMETER), 1},
        {"cancelled", server(1, FlowCore::SE_OPERATION_CANCELED), 2},
        {"another error on a later block", server(2, -32740), 3},
        // The first block is checked like every other.
        {"another error on the first block", server(0, -32740), 1},
        {"first block refused", server(0, FlowCore::OB_PARAMETER_INCORRECT), 1},
        {"first block announces more than it holds",
         replaced(0, [] { return FileReply("data.bin", 0, 64000, "abc", 0); }), 1},
        {"later block announces more than it holds",
         replaced(1, [] { return FileReply("data.bin", 64000, 900, "abc", 1); }), 2},
        // A last block whose offset lies past the content would write outside it.
        {"block beyond the content",
         replaced(1, [] { return FileReply("data.bin", 200000, 5, "abcde", 1); }), 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ReaderScheme s(c.server);
        s.Start();
        s.Read(name);
        ASSERT_TRUE(s.WaitOut(1)) << s.Diagnostics();
        ASSERT_TRUE(s.scheme.Settle());
        // Nothing of the failed transfer follows its empty text.
        EXPECT_EQ(s.Output(), Texts{"text:"});
        EXPECT_EQ(s.Requests().size(), c.requests);
        EXPECT_EQ(s.scheme.Reports(), Texts{});
        s.scheme.Stop();
    }
}

TEST(NodeDeviceFileReader, NothingIsRequestedBeforeTheDeviceSpeaks)
{
    SServer server;
    server.content = "abc";
    ReaderScheme s(server);
    ASSERT_EQ(s.scheme.Open(), 0);
    s.scheme.Start();
    s.Read("data.bin");
    ASSERT_TRUE(s.scheme.Settle());
    EXPECT_EQ(s.Requests(), Texts{});
    // The device node's first notice lets the waiting name start.
    s.scheme.Source("others").Send(new CDevCommand(FlowCore::OB_RESET));
    ASSERT_TRUE(s.WaitOut(1)) << s.Diagnostics();
    EXPECT_EQ(s.Output(), Texts{"text:abc"});
    s.scheme.Stop();
}

TEST(NodeDeviceFileReader, EmptyNamesCancelAndAskForNothing)
{
    SServer server;
    server.content = FileBytes(150000);
    // The second request is not answered while the transfer runs.
    server.replaceAt = 1;
    server.replace = [] { return std::vector<CDevCommand*>{}; };
    ReaderScheme s(server);
    s.Start();

    // Idle: nothing requested, nothing sent.
    s.Read("");
    ASSERT_TRUE(s.scheme.Settle());
    EXPECT_EQ(s.Requests(), Texts{});
    EXPECT_EQ(s.Output(), Texts{});

    // During a transfer: the blocks are dropped, nothing more is asked and nothing is sent.
    s.Read("data.bin");
    ASSERT_TRUE(s.scheme.PumpUntil([&] { return s.Requests().size() == 2; }));
    s.Read("");
    ASSERT_TRUE(s.scheme.Settle());
    // The late answer for the abandoned file is released.
    s.scheme.Source("others").Send(
        FileReply("data.bin", 64000, 64000, server.content.substr(64000, 64000), 0));
    ASSERT_TRUE(s.scheme.Settle());
    EXPECT_EQ(s.Requests(), Blocks("data.bin", {0, 64000}));
    EXPECT_EQ(s.Output(), Texts{});

    // The next name reads the file afresh.
    s.Read("data.bin");
    ASSERT_TRUE(s.WaitOut(1)) << s.Diagnostics();
    EXPECT_EQ(s.Requests(), Blocks("data.bin", {0, 64000, 0, 64000, 128000, 150000}));
    EXPECT_TRUE(s.Output() == Texts{"text:" + server.content});
    EXPECT_EQ(s.scheme.Reports(), Texts{});
    s.scheme.Stop();
}

TEST(NodeDeviceFileReader, RepliesForOtherClientsAreLeftAlone)
{
    SServer server;
    server.content = FileBytes(130000);
    server.chatter = true;
    ReaderScheme s(server);
    s.Start();
    // A reply for this file while no transfer runs is not this node's either.
    s.scheme.Source("others").Send(FileReply("data.bin", 0, 3, "old", 0));
    ASSERT_TRUE(s.scheme.Settle());
    s.Read("data.bin");
    ASSERT_TRUE(s.WaitOut(1)) << s.Diagnostics();
    ASSERT_TRUE(s.scheme.Settle());
    EXPECT_EQ(s.Requests(), Blocks("data.bin", {0, 64000, 128000, 130000}));
    EXPECT_TRUE(s.Output() == Texts{"text:" + server.content});
    // The other client on the same output saw every frame: three for others and one answer
    // per request.
    EXPECT_EQ(s.scheme.Sink("watch").Count(), 4 * 4);
    EXPECT_EQ(s.scheme.Reports(), Texts{});
    s.scheme.Stop();
}

TEST(NodeDeviceFileReader, FilesAreReadOneAfterAnother)
{
    SServer server;
    server.content = FileBytes(70000);
    ReaderScheme s(server);
    s.Start();
    s.Read("data.bin");
    ASSERT_TRUE(s.WaitOut(1)) << s.Diagnostics();
    s.Read("missing.bin");
    ASSERT_TRUE(s.WaitOut(2));
    s.Read("data.bin");
    ASSERT_TRUE(s.WaitOut(3));
    ASSERT_TRUE(s.scheme.Settle());
    EXPECT_TRUE(s.Output() == (Texts{"text:" + server.content, "text:", "text:" + server.content}));
    Texts expected = Blocks("data.bin", {0, 64000, 70000});
    expected.push_back("missing.bin 0 64000");
    const Texts again = Blocks("data.bin", {0, 64000, 70000});
    expected.insert(expected.end(), again.begin(), again.end());
    EXPECT_EQ(s.Requests(), expected);
    s.scheme.Stop();
}

// With `progress`: the size query first, then progress values between the blocks (at most one
// every 500 ms, so the instrument answers one block slowly to make a second value due), the
// content last.
TEST(NodeDeviceFileReader, ProgressValuesWithAndWithoutTheSize)
{
    struct Case {
        const char* name;
        bool sizeKnown;
        std::vector<double> values; // after each block
    };
    const Case cases[] = {
        {"size known", true, {0.32, 0.64, 0.96, 1.0, 1.0}},
        // Without a size the values cycle every 100000 bytes.
        {"size unknown", false, {0.64, 0.28, 0.92, 0.0, 0.0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SServer server;
        server.content = FileBytes(200000);
        server.sizeKnown = c.sizeKnown;
        server.slowAt = 3; // the third block's request (after the size query)
        ReaderScheme s(server, R"(<parameters progress="true"/>)");
        s.Start();
        s.Read("data.bin");
        ASSERT_TRUE(s.scheme.PumpUntil([&] {
            const Texts out = s.Output();
            return !out.empty() && out.back() != "progress";
        }));
        ASSERT_TRUE(s.scheme.Settle());
        Texts expected = {"data.bin 1000000000 0"};
        const Texts blocks = Blocks("data.bin", {0, 64000, 128000, 192000, 200000});
        expected.insert(expected.end(), blocks.begin(), blocks.end());
        EXPECT_EQ(s.Requests(), expected);

        const Texts out = s.Output();
        EXPECT_TRUE(out.back() == "text:" + server.content);
        const std::vector<double> progress = s.Progress();
        EXPECT_EQ(progress.size() + 1, out.size());
        // The first block's value is always sent and the slow block's is due; every value is
        // one of the blocks' values, in their order.
        ASSERT_GE(progress.size(), 2u);
        EXPECT_NEAR(progress[0], c.values[0], 1e-9);
        std::size_t next = 0;
        bool slowSeen = false;
        for (double v : progress) {
            while (next < c.values.size() && std::abs(c.values[next] - v) > 1e-9)
                ++next;
            ASSERT_LT(next, c.values.size()) << "unexpected progress " << v;
            slowSeen = slowSeen || next == 2;
            ++next;
        }
        EXPECT_TRUE(slowSeen);
        EXPECT_EQ(s.scheme.Reports(), Texts{});
        s.scheme.Stop();
    }
}

} // namespace
