// Feeds the diagram node's intake with matrices, vector slices and setting texts made from the
// input, against real channels of a headless diagram control. Whatever the packets hold, no
// channel may read past a packet; a range error or a number that does not convert is the
// node's "exception while adding data" report and ends only that packet.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>

#include "../ChannelIntake.h"
#include "DiagramKit/DiagramControl.h"
#include "DiagramKit/Measurement.h"
#include "FlowCore/PacketTypes.h"

namespace {

// Reads the input a piece at a time; past its end everything is 0.
class Reader {
public:
    Reader(const std::uint8_t* data, std::size_t size) : m_data(data), m_size(size) {}
    bool More() const { return m_at < m_size; }
    std::uint8_t Byte() { return m_at < m_size ? m_data[m_at++] : 0; }
    // The leading byte picks the encoding: below 200 the next byte is a whole number from -128 to
    // 127, otherwise eight bytes, high byte first, become the bits of a double, so infinities and
    // NaN occur too.
    double Number()
    {
        const std::uint8_t kind = Byte();
        if (kind < 200)
            return static_cast<double>(static_cast<std::int8_t>(Byte()));
        std::uint64_t bits = 0;
        for (int i = 0; i < 8; ++i)
            bits = (bits << 8) | Byte();
        double value;
        static_assert(sizeof value == sizeof bits);
        __builtin_memcpy(&value, &bits, sizeof value);
        return value;
    }
    std::string Text()
    {
        // At most 39 characters; the loop also stops where the input ends, so no zero characters
        // are appended after it.
        const std::size_t length = Byte() % 40;
        std::string text;
        for (std::size_t i = 0; i < length && More(); ++i)
            text += static_cast<char>(Byte());
        return text;
    }

private:
    const std::uint8_t* m_data;
    std::size_t m_size;
    std::size_t m_at = 0;
};

const char* const kKeys[] = {"info",  "hide_stimulus", "stimulus", "response", "stimulus_range",
                             "full_span", "indicator", ".DEVICEINFO", "reset", "gain", ""};

// The caller owns the result. Size (0-16), full size and offset (0-32) are drawn independently, so
// a slice may claim a place outside its sweep, such as 16 values at offset 32 of 0.
FlowCore::CDoubleVector* Column(Reader& in)
{
    const std::uint32_t size = in.Byte() % 17;
    FlowCore::CDoubleVector* column = nullptr;
    if (in.Byte() % 2) {
        const std::uint32_t fullSize = in.Byte() % 33;
        const std::uint32_t offset = in.Byte() % 33;
        column = new FlowCore::CDoubleVectorPart(size, fullSize, offset);
    } else {
        column = new FlowCore::CDoubleVector(size);
    }
    for (std::uint32_t i = 0; i < size; ++i)
        column->SetValue(i, in.Number());
    return column;
}

std::string Setting(Reader& in)
{
    const std::uint8_t pick = in.Byte();
    std::string text = kKeys[pick % (sizeof kKeys / sizeof kKeys[0])];
    // With the top bit set, free text replaces the listed key; a separator byte divisible by 8
    // leaves out the "=".
    if (pick & 0x80)
        text = in.Text();
    return text + (in.Byte() % 8 ? "=" : "") + in.Text();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    Reader in(data, size);
    DiagramKit::CDiagramControl control(400, 300);
    const int channels = in.Byte() % 4;
    std::vector<DiagramKit::CMeasurement*> measurements;
    for (int i = 0; i < channels; ++i)
        measurements.push_back(control.CreateMeasurement());
    NodeDiagram::CChannelIntake intake([](const char*, const std::string&, const char*, bool) {},
                                       [&control](const std::string& key, const std::string& value) {
                                           control.SetDiagramString(key, value);
                                       });
    // Three channel inputs are declared even when fewer channels exist, so a packet can arrive for
    // a channel that is not there.
    intake.Reset(measurements, 3);
    // Each round consumes at least one byte; the limit of 64 bounds the time one input can take.
    for (int packets = 0; in.More() && packets < 64; ++packets) {
        const std::size_t input = in.Byte() % 4;
        std::unique_ptr<FlowCore::CBasePacket> packet;
        if (in.Byte() % 3 == 0) {
            packet = std::make_unique<FlowCore::CStringPacket>(Setting(in).c_str());
        } else {
            // Exactly one of structure and matrix is set from here on; texts can be mixed in
            // between the columns of a structure only.
            auto structure = in.Byte() % 2 ? std::make_unique<FlowCore::CStructure>()
                                           : std::unique_ptr<FlowCore::CStructure>();
            auto matrix = structure ? nullptr : std::make_unique<FlowCore::CDoubleMatrix>();
            const int elements = in.Byte() % 6;
            for (int e = 0; e < elements; ++e) {
                if (structure && in.Byte() % 4 == 0) {
                    structure->InsertElement(new FlowCore::CStringPacket(Setting(in).c_str()));
                    continue;
                }
                FlowCore::CDoubleVector* column = Column(in);
                // A non-zero result of InsertColumn leaves the column with this loop, which must
                // then free it.
                if (structure)
                    structure->InsertElement(column);
                else if (matrix->InsertColumn(column) != 0)
                    delete column;
            }
            if (structure)
                packet = std::move(structure);
            else
                packet = std::move(matrix);
        }
        // Just the two exception types the node reports are swallowed; another type leaves the
        // function and counts as a failure. The packet stays owned by the loop in either case.
        try {
            intake.Handle(input, packet.get());
        } catch (const std::out_of_range&) {
        } catch (const std::invalid_argument&) {
        }
    }
    // The intake still holds pointers to these channels, so no packet may be handled after this.
    control.DestroyMeasurements();
    return 0;
}
