// Sessions of the test copy from several threads: each session's device thread on its own, a
// session held at its bound of unread responses, open and close loops, close during a read.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "PlatformVisa/Visa.h"
#include "TestExports.h"

namespace {

using Clock = std::chrono::steady_clock;

ViSession Open()
{
    // ASSERT macros need a function that returns void, so a failed open is only recorded here and
    // the caller goes on with whatever handle is in s.
    ViSession s = 0;
    EXPECT_EQ(viOpen(0, "TCPIP0::127.0.0.1::SNA::5025::SOCKET", 0, 0, &s), VI_SUCCESS);
    return s;
}

void Write(ViSession s, const std::string& text)
{
    ViUInt32 n = 0;
    // A failing ASSERT leaves only this helper; the calling test continues with its next
    // statement.
    ASSERT_EQ(viWrite(s, reinterpret_cast<ViConstBuf>(text.data()), ViUInt32(text.size()), &n),
              VI_SUCCESS);
    ASSERT_EQ(n, text.size());
}

// Reads one whole response; the status of the last piece goes to `status`.
std::string ReadResponse(ViSession s, ViStatus* status = nullptr, std::size_t piece = 65536)
{
    std::string out;
    std::vector<unsigned char> buffer(piece);
    for (;;) {
        ViUInt32 n = 0;
        const ViStatus st = viRead(s, buffer.data(), ViUInt32(buffer.size()), &n);
        out.append(reinterpret_cast<char*>(buffer.data()), n);
        // VI_SUCCESS_MAX_CNT means the buffer filled up before the response ended, so reading goes
        // on. A response of 65539 bytes comes as pieces of 65536 and 3. Every other status, errors
        // included, ends the loop and returns what was gathered.
        if (st != VI_SUCCESS_MAX_CNT) {
            if (status)
                *status = st;
            return out;
        }
    }
}

std::string Log()
{
    // Room for 4 MiB. Reading empties the recorder's log, so a caller that needs the full history
    // has to append each result to the earlier ones.
    std::string text(1 << 22, '\0');
    const unsigned n = scpiTestLog(text.data(), unsigned(text.size()));
    // A size above the buffer's means that nothing was copied; the result is then an empty string,
    // not a block of zero bytes.
    text.resize(n <= text.size() ? n : 0);
    return text;
}

std::size_t CountLines(const std::string& log, const std::string& prefix)
{
    std::size_t count = 0;
    for (std::size_t at = log.find(prefix); at != std::string::npos; at = log.find(prefix, at + 1))
        if (at == 0 || log[at - 1] == '\n')
            ++count;
    return count;
}

class SessionThreads : public ::testing::Test {
protected:
    void SetUp() override { scpiTestReset(); }
    void TearDown() override
    {
        scpiTestReset();
        // Each test has to close the sessions it opens, the ones used by its threads included.
        EXPECT_EQ(scpiTestSessionCount(), 0u);
    }
};

TEST_F(SessionThreads, EightSessionsFinishWhileANinthIsHeldAtItsBound)
{
    // The recorder replaces {count} with the running number of the response, which lets the
    // reading loop at the end check the order.
    const std::string big = "{count}," + std::string(64 * 1024, 'x');
    scpiTestScript("CALCulate<n>:DATA", big.data(), unsigned(big.size()), 0);
    // The script has no line end, yet the clients read "ORB,K4T\n": the newline is added on the
    // way out.
    scpiTestScript("*IDN", "ORB,K4T", 7, 0);
    const ViSession ninth = Open();
    viSetAttribute(ninth, VI_ATTR_TMO_VALUE, 20000);
    // 2000 answers of about 64 KiB come to some 125 MiB, nearly twice the 64 MiB bound, so the
    // device thread has to stop part of the way through.
    constexpr int kBig = 2000;
    for (int i = 0; i < kBig; ++i)
        Write(ninth, "CALC:DATA? FDATA\n");

    std::atomic<int> done{0};
    std::vector<std::thread> clients;
    for (int t = 0; t < 8; ++t)
        clients.emplace_back([&done] {
            const ViSession s = Open();
            viSetAttribute(s, VI_ATTR_TMO_VALUE, 20000);
            bool ok = true;
            for (int i = 0; i < 100 && ok; ++i) {
                Write(s, "*IDN?\n");
                ok = ReadResponse(s) == "ORB,K4T\n";
            }
            EXPECT_TRUE(ok);
            EXPECT_EQ(viClose(s), VI_SUCCESS);
            ++done;
        });
    for (std::thread& t : clients)
        t.join();
    EXPECT_EQ(done.load(), 8);

    // The ninth's device thread answers up to its bound of unread responses, then stops.
    const std::size_t atBound = ((64u << 20) + big.size() - 1) / big.size();
    std::string log = Log();
    std::size_t answered = CountLines(log, "CALCulate<n>:DATA q");
    const auto deadline = Clock::now() + std::chrono::seconds(120);
    while (answered < atBound && Clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        // Each Log() returns only the new lines, so they are appended and the whole text is
        // counted again.
        log += Log();
        answered = CountLines(log, "CALCulate<n>:DATA q");
    }
    // The extra second gives a device thread that does not stop at its bound time to run past it;
    // without the pause the upper limit below would prove little.
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    log += Log();
    answered = CountLines(log, "CALCulate<n>:DATA q");
    EXPECT_GE(answered, atBound);
    EXPECT_LE(answered, atBound + 1);
    // Eight clients with 100 queries each, all answered while the ninth session was held.
    EXPECT_EQ(CountLines(log, "*IDN q"), 800u);

    // Once it reads, every response arrives, in order.
    for (int i = 1; i <= kBig; ++i) {
        ViStatus st = 0;
        const std::string r = ReadResponse(ninth, &st);
        ASSERT_EQ(st, VI_SUCCESS_TERM_CHAR) << i;
        ASSERT_EQ(r.substr(0, r.find(',')), std::to_string(i));
        // The 7 characters of "{count}" give way to the digits of i, and a newline is added: for i
        // = 1000 that is 65544 - 7 + 4 + 1 = 65542 bytes.
        ASSERT_EQ(r.size(), big.size() - 7 + std::to_string(i).size() + 1);
    }
    EXPECT_EQ(viClose(ninth), VI_SUCCESS);
}

TEST_F(SessionThreads, OpenCloseLoopsFromSeveralThreads)
{
    scpiTestLogging(0);
    scpiTestScript("*IDN", "ID", 2, 0);
    std::vector<std::thread> threads;
    std::atomic<int> failures{0};
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&failures] {
            for (int i = 0; i < 40; ++i) {
                const ViSession s = Open();
                Write(s, "*IDN?\n");
                if (ReadResponse(s) != "ID\n")
                    ++failures;
                // The second close must find the handle invalid. That holds only if the handle is
                // not given at once to a session that another thread is opening.
                if (viClose(s) != VI_SUCCESS || viClose(s) != VI_ERROR_INV_OBJECT)
                    ++failures;
            }
        });
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(failures.load(), 0);
}

TEST_F(SessionThreads, CloseDuringAReadWakesTheReader)
{
    const ViSession s = Open();
    viSetAttribute(s, VI_ATTR_TMO_VALUE, 10000);
    Write(s, "*RST\n"); // no answer
    std::atomic<ViStatus> status{0};
    std::atomic<long long> waited{0};
    std::thread reader([&] {
        unsigned char buffer[16];
        ViUInt32 n = 0;
        const auto start = Clock::now();
        status = viRead(s, buffer, sizeof buffer, &n);
        waited = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
    });
    // Gives the reader time to enter viRead, so that the close meets a read in progress.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(viClose(s), VI_SUCCESS);
    reader.join();
    EXPECT_EQ(status.load(), VI_ERROR_INV_OBJECT);
    // Half of the session's 10000 ms time-out, so a read that merely timed out would fail here.
    EXPECT_LT(waited.load(), 5000);
}

// A read that starts after every response was read waits for the next one: the ready signal of
// the responses already taken does not end it at once with VI_ERROR_TMO.
TEST_F(SessionThreads, AReadAfterTheLastResponseWaitsForTheNext)
{
    const ViSession s = Open();
    viSetAttribute(s, VI_ATTR_TMO_VALUE, 60000);
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        // This first exchange leaves no unread response behind, which is the state the following
        // read has to start from.
        Write(s, "SYST:ERR:COUN?\n");
        EXPECT_EQ(ReadResponse(s), "0\n");
        std::atomic<bool> reading{false};
        ViStatus status = 0;
        std::string answer;
        std::thread reader([&] {
            reading = true;
            answer = ReadResponse(s, &status);
        });
        while (!reading)
            std::this_thread::yield();
        // The reader is (very likely) waiting by now; a late one passes as well.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        Write(s, "SYST:ERR:COUN?\n");
        reader.join();
        EXPECT_EQ(status, VI_SUCCESS_TERM_CHAR);
        EXPECT_EQ(answer, "0\n");
    }
    EXPECT_EQ(viClose(s), VI_SUCCESS);
}

TEST_F(SessionThreads, CloseOfASessionWithALongTimeoutReturnsAtOnce)
{
    const ViSession s = Open();
    ASSERT_EQ(viSetAttribute(s, VI_ATTR_TMO_VALUE, 5000), VI_SUCCESS);
    // Let the device thread enter its wait with the long time-out.
    Write(s, "*RST\n");
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const auto start = Clock::now();
    EXPECT_EQ(viClose(s), VI_SUCCESS);
    const auto spent =
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
    // Far below the 5000 ms time-out, so a close that sat out the device thread's wait would fail.
    EXPECT_LT(spent, 900);
}

TEST_F(SessionThreads, AFullInputRingMakesTheWriterWaitThenTimeOut)
{
    // The device thread is held at its bound by unread answers, so the input ring fills up.
    const std::string big(1 << 20, 'y');
    // With answers of 1 MiB, 64 of them reach the 64 MiB bound.
    scpiTestScript("CALCulate<n>:DATA", big.data(), unsigned(big.size()), 0);
    scpiTestLogging(0);
    const ViSession s = Open();
    viSetAttribute(s, VI_ATTR_TMO_VALUE, 300);
    // The padding makes each query 4017 bytes long, so the ring fills after far fewer writes than
    // with the bare command.
    const std::string query = "CALC:DATA? FDATA" + std::string(4000, ' ') + "\n";
    ViStatus st = VI_SUCCESS;
    ViUInt32 n = 0;
    int written = 0;
    // The count only keeps the loop from running forever if no write ever times out; the check
    // after it then fails with VI_SUCCESS.
    while (st == VI_SUCCESS && written < 20000) {
        st = viWrite(s, reinterpret_cast<ViConstBuf>(query.data()), ViUInt32(query.size()), &n);
        ++written;
    }
    EXPECT_EQ(st, VI_ERROR_TMO);
    // A write that times out reports how much it placed, which must be less than the whole query.
    EXPECT_LT(n, query.size());
    EXPECT_EQ(viClose(s), VI_SUCCESS);
}

} // namespace
