/*
 * Turns a table of control values into device command frames, and reads ranges, counts and header
 * fields back out of answers. The functions keep no state between calls: everything arrives
 * through the arguments, and edits go into the table the caller passes. A range command starts
 * from the table, picks its first value by range mode, and is laid out by quantity and device in a
 * frame from one shared helper. For power correction, the last frequency frame is read back with
 * the same value positions the builders write, giving one level per frequency point, so builder
 * and reader must change together.
 */
#include "FreqLogic.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "FlowCore/Interpolation.h"
#include "FlowCore/PacketTypes.h"
#include "OrbelanCommon/Utilities.h"

namespace NodeFreq {

using FlowCore::CDevCommand;
using FlowCore::CDevParameter;

namespace {

constexpr std::uint16_t kMaxBody = 0xFFFE;

// A frame of `count` values of `size` / `fraction` bytes whose count byte is `countByte`.
std::unique_ptr<CDevParameter> NewFrame(int parameter, unsigned count, std::uint8_t size,
                                        std::uint8_t fraction, std::uint8_t countByte,
                                        std::uint16_t command = FlowCore::OB_SET)
{
    auto frame = std::make_unique<CDevParameter>(static_cast<std::uint16_t>(parameter), count,
                                                 size, fraction, command);
    // The count byte is set separately because it can differ from the number of values: a K6T
    // single point carries 10 values with count byte 5, which PowerBlocks reads as two blocks.
    SetCountByte(*frame, countByte);
    return frame;
}

// The most values of `size` bytes one frame's body holds after the id.
unsigned MostValues(unsigned size)
{
    // Two bytes go to the id, leaving 65532: room for 10922 values of 6 bytes or 16383 of 4.
    return (kMaxBody - 2u) / size;
}

bool IsFrequency(int parameter)
{
    return parameter == FlowCore::P_FREQUENCY || parameter == FlowCore::P_RRS_FREQUENCY;
}

// The head of every power command: #0 0, #1 the attenuator code, #2 0, #3 0.
void PowerHead(CDevParameter& frame, int code)
{
    // Only value 1 is written, so the zeros around it must come from the new frame. K6T commands
    // overwrite values 2 and 3 afterwards, which is why this call comes first.
    frame.SetValue(1, code);
}

} // namespace

int MinimumControlCount(EQuantityType quantity)
{
    return quantity == qtPower ? 10 : 6;
}

double DefaultValue(EQuantityType quantity, int index)
{
    // Ordered as the control indices: start, stop, centre, span, points, sweep on list. Centre and
    // span must agree with start and stop, as in -15 to -5 with centre -10 and span 10.
    static const double freq[] = {0, 1e11, 5e10, 1e11, 501, 0};
    static const double power[] = {-15, -5, -10, 10, 501, 0};
    if (index < 0 || index > 5)
        return 0;
    return quantity == qtPower ? power[index] : freq[index];
}

TControls DefaultControls(EQuantityType quantity, int count)
{
    // A smaller count is raised to the minimum: asking for 3 power records yields 10. Records past
    // index 5 get the value 0.
    TControls table(static_cast<std::size_t>(std::max(count, MinimumControlCount(quantity))));
    for (std::size_t i = 0; i < table.size(); ++i)
        table[i].value = DefaultValue(quantity, static_cast<int>(i));
    return table;
}

double ValueAt(const TControls& table, int index)
{
    if (index < 0 || index >= static_cast<int>(table.size()))
        return 0;
    return table[static_cast<std::size_t>(index)].value;
}

int RangeModeForSweepType(EQuantityType quantity, int sweepType, int current)
{
    // Types 0 and 1 mirror each other: the quantity being swept gets the sweep, while the other
    // bar holds its centre as a single point.
    switch (sweepType) {
    case 0:
        return quantity == qtFreq ? rmSweep : rmSinglePoint;
    case 1:
        return quantity == qtFreq ? rmSinglePoint : rmSweep;
    case 2:
        return rmSinglePoint;
    case 3:
        return rmZeroSpan;
    default:
        return current;
    }
}

int AttenuatorCode(EDeviceType device, double item)
{
    // NaN has to leave before the cast below, since converting it to int is undefined.
    if (std::isnan(item))
        return 0;
    switch (device) {
    case dtK4T: {
        static const int codes[] = {5, 3, 4, 2};
        const int i = static_cast<int>(item);
        // Comparing with the truncated value rejects fractions: item 2 gives code 4, but 1.5
        // truncates to 1, differs from it and gives 0.
        return i >= 0 && i <= 3 && item == i ? codes[i] : 0;
    }
    case dtK6T:
        return item == 0 ? 1 : 0;
    default:
        return 0;
    }
}

double AttenuatorItem(EDeviceType device, int code)
{
    // Reverses the K4T code table, so code 4 selects item 2 again; -1 means that no item matches.
    // Both tables must be changed together.
    if (device == dtK4T) {
        switch (code) {
        case 5: return 0;
        case 3: return 1;
        case 4: return 2;
        case 2: return 3;
        default: return -1;
        }
    }
    return code == 1 ? 0 : -1;
}

std::unique_ptr<CDevParameter> BuildRangeCommand(const SCommandSource& source)
{
    // The table is dereferenced before any check, so the caller must set it; the struct's default
    // is null.
    const TControls& table = *source.table;
    const bool power = source.quantity == qtPower;
    if (power ? source.parameter != FlowCore::P_RF_OUT2 : !IsFrequency(source.parameter))
        return nullptr;
    const int code = power ? AttenuatorCode(source.device, ValueAt(table, ctAttMode)) : 0;
    double first = ValueAt(table, ctStart);
    if (source.rangeMode == rmSinglePoint || source.rangeMode == rmZeroSpan)
        first = ValueAt(table, ctCenter);

    if (source.rangeMode == rmSinglePoint) {
        if (!power) {
            auto frame = NewFrame(source.parameter, 1, 6, 0, 1);
            frame->SetValue(0, first);
            return frame;
        }
        const bool k4t = source.device == dtK4T;
        // K4T sends one block of 5 values, K6T two blocks of 5, and SQ4T a single block of 10.
        auto frame = NewFrame(FlowCore::P_RF_OUT2, k4t ? 5 : 10, 4, 2,
                              source.device == dtSQ4T ? 10 : 5);
        PowerHead(*frame, code);
        frame->SetValue(4, first);
        if (source.device == dtK6T) {
            // The second block starts at value 5, so 7 and 9 are its counterparts of 2 and 4: each
            // port gets its own attenuation and both get the same level.
            frame->SetValue(2, ValueAt(table, ctAtten));
            frame->SetValue(3, 1);
            frame->SetValue(7, ValueAt(table, ctPwrCorr));
            frame->SetValue(9, first);
        }
        return frame;
    }

    const double points = std::floor(ValueAt(table, ctPoints));
    // An empty points field counts as one point, and so does anything below 1; 501.7 has already
    // been floored to 501.
    const double n = std::isnan(points) ? 1 : std::max(points, 1.0);
    double last = first;
    double step = 0;
    if (source.rangeMode == rmSweep) {
        last = ValueAt(table, ctStop);
        // A single point would divide by zero, hence step 0. With the default frequencies, 1e11
        // over 500 intervals gives 2e8.
        step = n == 1 ? 0 : (last - first) / (n - 1);
        if (!power)
            step = PLCore::round_to(step, 0, PLCore::drmUp);
        // This parameter is sent with a rising range: 5e9 down to 1e9 in 5 points has step -1e9
        // and becomes 1e9 up to 5e9 with step 1e9.
        if (source.parameter == FlowCore::P_RRS_FREQUENCY && step < 0) {
            step = -step;
            std::swap(first, last);
        }
    }
    if (!power) {
        auto frame = NewFrame(source.parameter, 4, 6, 0, 4);
        frame->SetValue(0, first);
        // CorrectedLevels relies on this order of start, points, step and stop. The stop is sent
        // as well because a rounded step need not land on it.
        frame->SetValue(1, n);
        frame->SetValue(2, step);
        frame->SetValue(3, last);
        return frame;
    }
    const bool k4t = source.device == dtK4T;
    auto frame = NewFrame(FlowCore::P_RF_OUT2, k4t ? 8 : 16, 4, 2,
                          source.device == dtSQ4T ? 16 : 8);
    PowerHead(*frame, code);
    frame->SetValue(4, first);
    frame->SetValue(5, n);
    frame->SetValue(6, step);
    frame->SetValue(7, last);
    if (source.device == dtK6T) {
        frame->SetValue(2, ValueAt(table, ctAtten));
        frame->SetValue(3, 1);
        // The second block starts at value 8 here, so 10 is its attenuation slot, as 2 is in the
        // first.
        frame->SetValue(10, ValueAt(table, ctPwrCorr));
    }
    return frame;
}

std::unique_ptr<CDevParameter> BuildFrequencyList(int parameter,
                                                  const std::vector<double>& listMHz)
{
    // Two leading values precede the list, so at most 10920 frequencies fit; further entries are
    // dropped.
    const unsigned n = static_cast<unsigned>(std::min<std::size_t>(listMHz.size(),
                                                                   MostValues(6) - 2));
    const int id = parameter == FlowCore::P_RRS_FREQUENCY ? FlowCore::P_RRS_FREQUENCY_LIST2
                                                           : FlowCore::P_FREQUENCY_LIST2;
    auto frame = NewFrame(id, n + 2, 6, 0, 0);
    frame->SetValue(1, n);
    for (unsigned i = 0; i < n; ++i)
        frame->SetValue(2 + i, listMHz[i] * 1e6);
    return frame;
}

std::unique_ptr<CDevParameter> BuildLevelList(int attenuatorCode,
                                              const std::vector<double>& levels)
{
    // Six leading values precede the levels, which leaves room for 16377; further entries are
    // dropped.
    const unsigned n =
        static_cast<unsigned>(std::min<std::size_t>(levels.size(), MostValues(4) - 6));
    auto frame = NewFrame(FlowCore::P_RF_OUT_LIST2, n + 6, 4, 2, 4);
    PowerHead(*frame, attenuatorCode);
    frame->SetValue(5, n);
    for (unsigned i = 0; i < n; ++i)
        frame->SetValue(6 + i, levels[i]);
    return frame;
}

std::unique_ptr<CDevParameter> BuildQuery(int parameter)
{
    return NewFrame(parameter, 0, 0, 0, 0, FlowCore::OB_GET);
}

std::vector<double> CorrectedLevels(double centre, const CDevParameter* frequencies,
                                    const FlowCore::CDoubleMatrix& table)
{
    std::vector<double> levels;
    // Column 0 holds the frequencies and column 1 the corrections. With fewer than two columns the
    // result is empty.
    const FlowCore::CDoubleVector* x = table.Cols() >= 2 ? table[0] : nullptr;
    const FlowCore::CDoubleVector* y = table.Cols() >= 2 ? table[1] : nullptr;
    if (!x || !y)
        return levels;
    if (!frequencies) {
        for (std::uint32_t row = 0; row < table.Rows(); ++row)
            levels.push_back(centre - table.GetValue(1, row));
        return levels;
    }
    const unsigned count = frequencies->ValuesCount();
    const std::uint16_t id = frequencies->ParameterID();
    // Other frames, P_RRS_FREQUENCY included, fall through to a single level at their value 0.
    const bool grid = id == FlowCore::P_FREQUENCY && count >= 3;
    const bool list = id == FlowCore::P_FREQUENCY_LIST2 && count >= 2;
    unsigned n = 1;
    if (grid || list) {
        const double announced = frequencies->Value(1);
        // A grid is capped at the number of levels BuildLevelList can send, a list at the values
        // its frame really holds.
        n = grid ? static_cast<unsigned>(std::clamp(announced, 0.0, double(MostValues(4) - 6)))
                 : ListCount(announced, count, 2);
    }
    for (unsigned i = 0; i < n; ++i) {
        double f = count > 0 ? frequencies->Value(0) : 0;
        // The last point takes the exact stop when the frame has one: with 501 points that is i =
        // 500. The test uses the announced count, so a capped grid does not jump to the stop
        // early.
        if (grid)
            f = (i + 1 >= frequencies->Value(1) && count == 4)
                    ? frequencies->Value(3)
                    : frequencies->Value(0) + frequencies->Value(2) * i;
        else if (list)
            f = frequencies->Value(i + 2);
        levels.push_back(centre - FlowCore::GetInterpolationValue(*x, *y, f));
    }
    return levels;
}

void ApplySpan(TControls& table, double span, double lower, double upper)
{
    if (table.size() <= ctSpan)
        return;
    double c = table[ctCenter].value;
    const double h = span / 2;
    // With only one limit known the centre stays put. For limits 3 to 10, centre 5 and span 6
    // would start at 2, so the centre moves to 6 and the range becomes 3 to 9.
    if (!std::isnan(lower) && !std::isnan(upper)) {
        if (c - h < lower)
            c = lower + h;
        else if (c + h > upper)
            c = upper - h;
    }
    table[ctStart].value = c - h;
    table[ctStop].value = c + h;
    table[ctCenter].value = c;
    table[ctSpan].value = span;
}

void CenterAndSpanFromRange(TControls& table)
{
    if (table.size() <= ctSpan)
        return;
    const double start = table[ctStart].value;
    const double stop = table[ctStop].value;
    if (std::isnan(start) || std::isnan(stop))
        return;
    table[ctCenter].value = (start + stop) / 2;
    // A falling range still gets a positive span: 8 down to 2 gives centre 5 and span 6.
    table[ctSpan].value = std::fabs(stop - start);
}

void RangeOfAnswer(const CDevParameter& answer, double& lower, double& upper)
{
    const unsigned count = answer.ValuesCount();
    lower = count > 0 ? answer.Value(0) : 0;
    // Values 0, 501 and 2e8 give an upper limit of 1e11. With fewer than three values both limits
    // are equal.
    upper = count > 2 ? lower + (answer.Value(1) - 1) * answer.Value(2) : lower;
}

unsigned PowerBlocks(unsigned valueCount, unsigned countByte)
{
    if (countByte == 0)
        return 1;
    return valueCount / countByte;
}

unsigned ListCount(double announced, unsigned valueCount, unsigned first)
{
    // The first test keeps the unsigned subtraction below from wrapping, and the others keep NaN
    // and negative numbers away from the cast. With 10 announced, 7 values and 2 leading ones, 5
    // are read.
    if (valueCount <= first || std::isnan(announced) || announced <= 0)
        return 0;
    const double room = valueCount - first;
    return static_cast<unsigned>(std::min(std::floor(announced), room));
}

std::uint8_t CountByte(const CDevCommand& command)
{
    // A command too short to have this byte reads as 0, which PowerBlocks takes as one block.
    return command.Size() > 8 ? command.Head()[8] : 0;
}

void SetCountByte(CDevCommand& command, std::uint8_t count)
{
    if (command.Size() > 8)
        command.Head()[8] = count;
}

std::uint16_t ReservedWord(const CDevCommand& command)
{
    if (command.Size() < 12)
        return 0;
    // The low byte comes first: bytes 100 and 0 give 100, bytes 2 and 1 give 258.
    return static_cast<std::uint16_t>(command.Head()[10] | (command.Head()[11] << 8));
}

} // namespace NodeFreq
