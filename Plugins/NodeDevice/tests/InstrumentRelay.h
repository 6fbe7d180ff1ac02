#pragma once
// A TCP relay between the VISA node and the emulator for the device node's suites: it passes
// the bytes of one connection at a time both ways, records the frames the instrument was sent
// and the frames it answered, and can hold an OB_RUN reply back for a while, so that a test
// finds a reply in flight. Every wait is bounded.

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "TestSupport/DeviceFrames.h"
#include "TestSupport/EmulatorClient.h"

namespace devicetest {

class InstrumentRelay {
public:
    explicit InstrumentRelay(std::uint16_t instrumentPort)
        : m_instrumentPort(instrumentPort), m_listener(EmuTest::ListenOnLoopback(m_port))
    {
        m_thread = std::thread([this] { Run(); });
    }
    ~InstrumentRelay()
    {
        m_stop = true;
        m_thread.join();
        ::close(m_listener);
    }
    InstrumentRelay(const InstrumentRelay&) = delete;
    InstrumentRelay& operator=(const InstrumentRelay&) = delete;

    std::uint16_t Port() const { return m_port; }

    // The frames sent to the instrument and the frames it sent, in order, as Summary gives them.
    Texts Requests() const
    {
        std::lock_guard lock(m_mutex);
        return m_requests;
    }
    Texts Replies() const
    {
        std::lock_guard lock(m_mutex);
        return m_replies;
    }

    // The next OB_RUN reply of the instrument, and what follows it, reach the client `ms` later.
    void HoldNextRunReply(int ms)
    {
        std::lock_guard lock(m_mutex);
        m_holdMs = ms;
    }
    // Waits (at most 10 s) until a held reply waits in the relay.
    bool WaitHolding()
    {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::seconds(10), [&] { return m_holding; });
    }
    // Waits (at most 10 s) until `done` holds for the requests recorded.
    bool WaitForRequests(const std::function<bool(const Texts&)>& done)
    {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::seconds(10), [&] { return done(m_requests); });
    }

private:
    static bool SendAll(EmuTest::Client& to, const std::string& bytes)
    {
        return to.SendBytes(std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
    }

    // Cuts the whole frames off the front of `pending`.
    static std::vector<std::string> Frames(std::string& pending)
    {
        std::vector<std::string> frames;
        while (pending.size() >= 16) {
            const std::size_t total = 16u + (static_cast<std::uint8_t>(pending[6]) |
                                             (static_cast<std::uint8_t>(pending[7]) << 8));
            if (pending.size() < total)
                break;
            frames.push_back(pending.substr(0, total));
            pending.erase(0, total);
        }
        return frames;
    }

    static std::unique_ptr<CDevCommand> Decode(const std::string& bytes)
    {
        auto frame = std::make_unique<CDevCommand>();
        frame->SetBlockSize(static_cast<std::uint32_t>(bytes.size()));
        std::memcpy(frame->Block(), bytes.data(), bytes.size());
        return frame;
    }

    void Run()
    {
        while (!m_stop) {
            pollfd p{m_listener, POLLIN, 0};
            if (::poll(&p, 1, 20) <= 0)
                continue;
            EmuTest::Client client(::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC));
            EmuTest::Client instrument;
            if (client.Fd() >= 0 && instrument.Connect(m_instrumentPort))
                Serve(client, instrument);
        }
    }

    // Passes the bytes of one connection until either side closes or the relay stops.
    void Serve(EmuTest::Client& client, EmuTest::Client& instrument)
    {
        std::string fromClient, fromInstrument, held;
        std::chrono::steady_clock::time_point release;
        char buffer[65536];
        while (!m_stop) {
            pollfd p[2] = {{client.Fd(), POLLIN, 0}, {instrument.Fd(), POLLIN, 0}};
            if (::poll(p, 2, 5) < 0)
                return;
            if (p[0].revents) {
                const ssize_t n = ::recv(client.Fd(), buffer, sizeof buffer, 0);
                if (n <= 0 ||
                    !SendAll(instrument, std::string(buffer, static_cast<std::size_t>(n))))
                    return;
                fromClient.append(buffer, static_cast<std::size_t>(n));
                for (const std::string& frame : Frames(fromClient))
                    Record(m_requests, frame);
            }
            if (p[1].revents) {
                const ssize_t n = ::recv(instrument.Fd(), buffer, sizeof buffer, 0);
                if (n <= 0)
                    return;
                fromInstrument.append(buffer, static_cast<std::size_t>(n));
                for (const std::string& frame : Frames(fromInstrument)) {
                    Record(m_replies, frame);
                    std::lock_guard lock(m_mutex);
                    if (!m_holding && m_holdMs > 0 &&
                        Decode(frame)->Command() == FlowCore::OB_RUN) {
                        m_holding = true;
                        release =
                            std::chrono::steady_clock::now() + std::chrono::milliseconds(m_holdMs);
                        m_holdMs = 0;
                        m_changed.notify_all();
                    }
                    if (m_holding)
                        held += frame;
                    else if (!SendAll(client, frame))
                        return;
                }
            }
            std::lock_guard lock(m_mutex);
            if (m_holding && std::chrono::steady_clock::now() >= release) {
                m_holding = false;
                if (!SendAll(client, held))
                    return;
                held.clear();
            }
        }
    }

    void Record(Texts& texts, const std::string& frame)
    {
        {
            std::lock_guard lock(m_mutex);
            texts.push_back(Summary(*Decode(frame)));
        }
        m_changed.notify_all();
    }

    std::uint16_t m_instrumentPort;
    std::uint16_t m_port = 0;
    int m_listener;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    Texts m_requests, m_replies;
    int m_holdMs = 0;
    bool m_holding = false;
};

} // namespace devicetest
