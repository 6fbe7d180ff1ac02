#pragma once
// The instrument end of a node scheme for suites that run against bin/emulator: the emulator on
// a free loopback port, the VISA node "visa" given its address by the source "addr", and the
// device node "dev" talking to it through the capturing node "cap" on its "devcmd" output; the
// VISA node's "error" output goes to the sink "err". Suites add their own nodes and wires to
// `scheme` before StartAndConnect. The suite's build defines EMULATOR_PROGRAM and OBVISA_LIBRARY.

#include <cstdint>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "FlowCore/DeviceNames.h"
#include "FlowCore/PacketTypes.h"
#include "TestSupport/DeviceFrames.h"
#include "TestSupport/EmulatorClient.h"
#include "TestSupport/NodeScheme.h"
#include "TestSupport/TempFolder.h"

namespace devicetest {

struct EmulatorInstrument {
    // `libraries`: node libraries besides NodeDevice and NodeVISA; `emulatorArguments` follow the
    // port on the emulator's command line; `deviceFirst` puts the device node before the VISA
    // node in the scheme (the nodes are stopped in the reverse order); `classes`: node classes
    // of the suite besides the capturing node.
    explicit EmulatorInstrument(std::vector<std::string> libraries = {},
                                const std::string& deviceParameters = {},
                                std::vector<std::string> emulatorArguments = {},
                                bool deviceFirst = false,
                                std::vector<nodetest::SNodeClass> classes = {})
        : emulator(EMULATOR_PROGRAM, Arguments(port, std::move(emulatorArguments)),
                   temp.path() + "/emulator.log"),
          scheme(Libraries(std::move(libraries)), Classes(std::move(classes), this))
    {
        ::setenv("PLOTARA_VISA_LIBRARY", OBVISA_LIBRARY, 1);
        scheme.Node("addr", "TTestSource");
        if (deviceFirst)
            scheme.Node("dev", "TNodeDevice", deviceParameters).Node("visa", "TNodeVISA");
        else
            scheme.Node("visa", "TNodeVISA").Node("dev", "TNodeDevice", deviceParameters);
        scheme.Node("cap", "TCapture")
            .Node("err", "TTestSink")
            .Wire("addr.out", "visa.address")
            .Wire("dev.devcmd", "cap.in")
            .Wire("cap.out", "visa.command")
            .Wire("visa.command", "dev.devcmd")
            .Wire("visa.error", "err.in");
    }

    // Opens and starts the scheme and gives the VISA node the emulator's address (or port
    // `via` on 127.0.0.1, where a relay to the emulator listens); false when the emulator does
    // not listen or the scheme does not open.
    bool StartAndConnect(std::uint16_t via = 0)
    {
        if (!emulator.WaitListening(port) || !Answers() || scheme.Open() != 0)
            return false;
        scheme.Start();
        scheme.Source("addr").Send(new FlowCore::CStringPacket(
            ("TCPIP::127.0.0.1::" + std::to_string(via ? via : port) + "::SOCKET").c_str()));
        return true;
    }

    // Whether the emulator answers an OB_RESET on a connection of its own (within 30 s): the
    // VISA node's connection reset waits only a second, longer than a fresh emulator may take
    // on a loaded machine.
    bool Answers()
    {
        EmuTest::Client probe;
        EmuTest::Frame reset;
        reset.command = FlowCore::OB_RESET;
        return probe.Connect(port) && probe.Exchange(reset, 30000).has_value();
    }

    static std::vector<std::string> Arguments(std::uint16_t port, std::vector<std::string> more)
    {
        std::vector<std::string> all = {"-p", std::to_string(port)};
        all.insert(all.end(), more.begin(), more.end());
        return all;
    }
    static std::vector<nodetest::SNodeClass> Classes(std::vector<nodetest::SNodeClass> classes,
                                                     EmulatorInstrument* self)
    {
        classes.push_back({"TCapture", [self] {
                               self->capture = new TCapture();
                               return self->capture;
                           }});
        return classes;
    }
    static std::vector<std::string> Libraries(std::vector<std::string> more)
    {
        more.insert(more.begin(), {"NodeDevice", "NodeVISA"});
        return more;
    }

    std::uint16_t port = EmuTest::FreePort();
    TempFolder temp;
    EmuTest::Program emulator;
    TCapture* capture = nullptr;
    nodetest::NodeScheme scheme;
};

} // namespace devicetest
