// Feeds each input to one emulated instrument as the bytes a client sent on its connection:
// frame reception (partial, oversized and truncated frames), every command and parameter
// handler, virtual files and RUN answers in every run mode. Answers are checked as they go
// out: every header is followed by exactly as many body bytes as its length field says.

#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "Emulator/DeviceEmulator.h"

namespace {

std::string g_model;

class FuzzDevice : public Emulator::CDeviceEmulator {
public:
    using CDeviceEmulator::CDeviceEmulator;

protected:
    bool SendBytes(const std::uint8_t* data, std::size_t n) override
    {
        // A header with a body length L is followed by exactly L body bytes (a RUN's after
        // its wait) before anything else goes out.
        if (m_expectBody == 0) {
            if (n != Emulator::DevCommand::kHeaderSize)
                std::abort();
            m_expectBody = static_cast<std::size_t>(data[6] | (data[7] << 8));
        } else {
            if (n != m_expectBody)
                std::abort();
            m_expectBody = 0;
        }
        return true;
    }
    bool WaitForBody(long) override { return true; }

private:
    std::size_t m_expectBody = 0;
};

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // A small two-port model on the generator's grid, so each input is quick.
    g_model = (std::filesystem::temp_directory_path() / "emulator_frame_fuzzer.s2p").string();
    std::ofstream out(g_model);
    out << "# Hz S RI R 50\n";
    for (int k = 0; k < 40; ++k)
        out << 1e7 + k * 5e8 << " 0.5 0.1 0.01 -0.2 0.01 -0.2 0.4 0.3\n";
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    int fds[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0)
        return 0;
    int buffer = 1 << 20;
    ::setsockopt(fds[1], SOL_SOCKET, SO_SNDBUF, &buffer, sizeof buffer);
    ::setsockopt(fds[0], SOL_SOCKET, SO_RCVBUF, &buffer, sizeof buffer);
    std::size_t sent = 0;
    while (sent < size) {
        const ssize_t r = ::send(fds[1], data + sent, size - sent, MSG_DONTWAIT | MSG_NOSIGNAL);
        if (r <= 0)
            break; // what does not fit is dropped, as by a peer that went away
        sent += static_cast<std::size_t>(r);
    }
    ::shutdown(fds[1], SHUT_WR);
    {
        FuzzDevice device(fds[0], "Fuzz device\r\n", PLOTARA_FUZZ_DATA_DIR);
        device.SetDebugMode(true);
        device.SetNoise(size % 2 == 0);
        if (size > 0 && data[0] & 1)
            device.LoadModel(g_model, Emulator::mkSParameters);
        device.ThreadCycle();
    }
    ::close(fds[1]);
    return 0;
}
