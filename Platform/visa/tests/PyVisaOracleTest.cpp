// A VISA client from outside the project (Debian's pyvisa) uses libobvisa.so against a peer.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "LoopbackPeer.h"
#include "TestSupport/Process.h"

namespace {

TEST(PyVisaOracle, QueriesTimesOutAndCloses)
{
    LoopbackPeer peer([](PeerConnection& c) {
        std::string line;
        while (c.ReceiveLine(line)) {
            if (line == "*IDN?")
                c.Send("PLOTARA,LOOPBACK,0,1.0\n");
            else if (line == "MEAS?")
                c.SendInPieces("+1.25000E+01\n", 3, 10);
            // Anything else (SILENT?) gets no answer.
        }
    });
    RefusingPort refusing;
    // A sanitized library needs its runtime loaded first into the interpreter.
    if (std::string(OBVISA_PRELOAD).size() > 0) {
        ::setenv("LD_PRELOAD", OBVISA_PRELOAD, 1);
        ::setenv("ASAN_OPTIONS", "detect_leaks=0", 1);
    }
    const RunResult result = RunProgram({"/usr/bin/python3", PLOTARA_SOURCE_DIR "/Platform/visa/tests/pyvisa_client.py",
                                         PLOTARA_BINARY_DIR "/bin/libobvisa.so", peer.resource(), refusing.resource()});
    ::unsetenv("LD_PRELOAD");
    EXPECT_EQ(result.exitCode, 0) << result.out;
    const std::string expected = "resources []\n"
                                 "info 6 SOCKET " + peer.resource() + "\n"
                                 "class TCPIPSocket\n"
                                 "idn PLOTARA,LOOPBACK,0,1.0\n"
                                 "value +1.25000E+01\n"
                                 "timeout VI_ERROR_TMO\n"
                                 "after clear PLOTARA,LOOPBACK,0,1.0\n"
                                 "closed\n"
                                 "refused VI_ERROR_RSRC_NFOUND\n";
    EXPECT_EQ(result.out, expected);
}

} // namespace
