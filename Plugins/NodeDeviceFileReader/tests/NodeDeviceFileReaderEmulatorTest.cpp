// The device file reader against the instrument emulator (started on a free loopback port)
// through the device node and the real VISA node: the emulator's virtual file "type.txt".
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "FlowCore/PacketTypes.h"
#include "Platform/Text.h"
#include "TestSupport/DeviceFrames.h"
#include "TestSupport/EmulatorInstrument.h"

#ifdef EMULATOR_PROGRAM

namespace {

using namespace devicetest;
using nodetest::NodeScheme;

// The instrument; names -> rd.filename; rd.command -> dev.command -> rd.command; rd.string -> out.
struct EmulatorScheme : EmulatorInstrument {
    explicit EmulatorScheme(std::vector<std::string> arguments = {})
        : EmulatorInstrument({"NodeDeviceFileReader"}, {}, std::move(arguments))
    {
        scheme.Node("names", "TTestSource")
            .Node("rd", "TNodeDeviceFileReader", R"(<parameters progress="true"/>)")
            .Node("out", "TTestSink")
            .Wire("names.out", "rd.filename")
            .Wire("rd.command", "dev.command")
            .Wire("dev.command", "rd.command")
            .Wire("rd.string", "out.in");
    }
    bool Start() { return StartAndConnect(); }
    // The text that ends the transfer (progress values before it are skipped); nullopt when
    // none came.
    std::optional<std::string> Content()
    {
        if (!scheme.PumpUntil([&] { return Text().has_value(); }, std::chrono::seconds(30)))
            return std::nullopt;
        return Text();
    }
    std::optional<std::string> Text()
    {
        for (const auto& p : scheme.Sink("out").Copies())
            if (auto* text = dynamic_cast<FlowCore::CStringPacket*>(p.get()))
                return std::string(reinterpret_cast<const char*>(text->Block()),
                                   text->Size() ? text->Size() - 1 : 0);
        return std::nullopt;
    }
};

TEST(NodeDeviceFileReaderEmulator, TypeFileHoldsTheDeviceType)
{
    EmulatorScheme s;
    ASSERT_TRUE(s.Start());
    s.scheme.Source("names").Send(new FlowCore::CStringPacket("type.txt"));
    const std::optional<std::string> content = s.Content();
    ASSERT_TRUE(content.has_value());
    // The file's bytes as the instrument stores them (windows-1251).
    EXPECT_EQ(*content, Platform::Utf8ToCp1251("Эмулятор\r\n"));
    EXPECT_EQ(s.scheme.Reports(), Texts{});
    s.scheme.Stop();
}

TEST(NodeDeviceFileReaderEmulator, LongTypeTextIsReadInBlocksAndMissingFilesFail)
{
    // A device-type text longer than one block.
    std::string type(70000, 'k');
    for (std::size_t i = 0; i < type.size(); i += 100)
        type[i] = static_cast<char>('0' + i / 100 % 10);
    EmulatorScheme s({"-i", type});
    ASSERT_TRUE(s.Start());
    s.scheme.Source("names").Send(new FlowCore::CStringPacket("type.txt"));
    const std::optional<std::string> content = s.Content();
    ASSERT_TRUE(content.has_value());
    EXPECT_TRUE(*content == type) << content->size() << " bytes";
    // Two blocks: the progress values come from the size the emulator reports.
    const std::vector<std::unique_ptr<FlowCore::CBasePacket>> first = s.scheme.Sink("out").Copies();
    ASSERT_GE(first.size(), 2u);
    auto* progress = dynamic_cast<FlowCore::CDoublePacket*>(first[0].get());
    ASSERT_NE(progress, nullptr);
    EXPECT_NEAR(progress->GetValue(), 64000.0 / 70000.0, 1e-9);

    s.scheme.Sink("out").Clear();
    s.scheme.Source("names").Send(new FlowCore::CStringPacket("nothing.dat"));
    ASSERT_TRUE(s.scheme.WaitForPackets("out", 1));
    EXPECT_EQ(s.scheme.Packets("out"), Texts{"CStringPacket "});
    EXPECT_EQ(s.scheme.Reports(), Texts{});
    s.scheme.Stop();
}

} // namespace

#endif
