// The VISA node's device parameter adaptations against a scripted instrument: frequency forms,
// list chunks, RF output forms, the external reference, impulse set-up and sync switching.
#include <cmath>
#include <cstring>

#include "QueueScheme.h"

namespace {

using namespace visatest;

// ---------------------------------------------------------------- values in raw frames

unsigned ElementSize(const Bytes& r) { return static_cast<std::uint8_t>(r[9]) >> 4; }
// Byte 9 packs two numbers: 0x42 means four-byte values whose lowest two bytes are the fraction.
unsigned FractBytes(const Bytes& r) { return static_cast<std::uint8_t>(r[9]) & 0x0F; }
// The value-count byte when the body is exactly that many values (padded to even), else the
// whole values the body holds.
unsigned Count(const Bytes& r)
{
    const unsigned size = ElementSize(r);
    if (size == 0 || r.size() < 18)
        return 0;
    const unsigned byHead = static_cast<std::uint8_t>(r[8]);
    // The body is the two id bytes plus the values, rounded up to even: three one-byte values make
    // 2 + 3 = 5, padded to 6. Checking the head's count first matters for one-byte values, where
    // the division below would count the padding as a value.
    if (((2 + byHead * size + 1) & ~1u) == r.size() - 16)
        return byHead;
    return static_cast<unsigned>((r.size() - 18) / size);
}
// Values are little-endian, signed fixed-point numbers. With size 4 and two fraction bytes, -10 is
// stored as -655360 and divided by 65536 here.
double Val(const Bytes& r, unsigned i)
{
    const unsigned size = ElementSize(r);
    std::int64_t v = 0;
    for (unsigned b = 0; b < size; ++b)
        v |= static_cast<std::int64_t>(static_cast<std::uint8_t>(r[18 + i * size + b])) << (8 * b);
    // Sign extension for the narrower sizes. Eight-byte values already fill the integer, and
    // shifting by 64 bits would be undefined.
    if (size < 8 && (v >> (8 * size - 1)) & 1)
        v -= std::int64_t(1) << (8 * size);
    return static_cast<double>(v) / std::pow(2.0, 8.0 * FractBytes(r));
}
// The inverse of Val, rounding to the nearest step the form can hold. It overwrites bytes in
// place, so the frame must already have room for value i.
void SetVal(Bytes& r, unsigned i, double value)
{
    const unsigned size = ElementSize(r);
    auto v = static_cast<std::int64_t>(std::llround(value * std::pow(2.0, 8.0 * FractBytes(r))));
    for (unsigned b = 0; b < size; ++b)
        r[18 + i * size + b] = static_cast<char>((v >> (8 * b)) & 0xFF);
}
bool IsSet(const Bytes& r, std::uint16_t id)
{
    return fake::Command(r) == FlowCore::OB_SET && fake::Id(r) == id;
}
// A reply of `count` values of the request's form, with the request's first values.
Bytes Shaped(const Bytes& request, unsigned count, std::int16_t status)
{
    // The two id bytes and as many values as asked for; substr stops at the end of a shorter
    // request and the resize fills the missing values with zeros.
    Bytes body = request.substr(16, 2 + count * ElementSize(request));
    body.resize(2 + count * ElementSize(request), '\0');
    Bytes reply = fake::Frame(fake::Command(request), status, body, static_cast<std::uint8_t>(count),
                              static_cast<std::uint8_t>(request[9]));
    // Frame leaves bytes 10 to 15 zero. Copying them keeps the tag that Param puts in byte 12, so
    // the reply still belongs to its request.
    std::copy(request.begin() + 10, request.begin() + 16, reply.begin() + 10);   // reserved, id
    return reply;
}

// A client parameter frame tagged with `tag`; `countByte` the head's value-count byte.
FlowCore::CDevParameter* Param(std::uint16_t id, std::uint16_t command, unsigned size, unsigned fract,
                               std::vector<double> values, std::uint32_t tag, int countByte = -1)
{
    auto* p = new FlowCore::CDevParameter(id, static_cast<std::uint32_t>(values.size()),
                                          static_cast<std::uint8_t>(size), static_cast<std::uint8_t>(fract),
                                          command);
    for (unsigned i = 0; i < values.size(); ++i)
        p->SetValue(i, values[i]);
    // A negative countByte keeps what the constructor wrote. The list tests pass 0 because 2002
    // values do not fit one byte, and there the byte says how many values precede the list.
    if (countByte >= 0)
        p->Block()[8] = static_cast<std::uint8_t>(countByte);
    // Just the low byte of the tag is stored, so tags within a test must stay below 256 to be told
    // apart.
    p->Block()[12] = static_cast<std::uint8_t>(tag);
    return p;
}

// A frame that is not a parameter frame gives an empty vector, so comparing it with the expected
// values fails cleanly instead of crashing.
std::vector<double> Values(const FlowCore::CDevCommand& f)
{
    auto* p = dynamic_cast<const FlowCore::CDevParameter*>(&f);
    std::vector<double> v;
    if (p)
        for (unsigned i = 0; i < p->ValuesCount(); ++i)
            v.push_back(p->Value(i));
    return v;
}

// The parameter frames (`id`, OB_SET) the instrument received.
std::vector<Bytes> SetsOf(const fake::Instrument& instrument, std::uint16_t id)
{
    std::vector<Bytes> out;
    for (const Bytes& r : instrument.Requests())
        if (IsSet(r, id))
            out.push_back(r);
    return out;
}

// A list is a start index, a point count and the points. Point j holds j + 1, so the first point
// of a chunk tells where in the list it was cut.
std::vector<double> List(unsigned points)
{
    std::vector<double> v{0, static_cast<double>(points)};
    for (unsigned j = 0; j < points; ++j)
        v.push_back(j + 1);
    return v;
}

// ---------------------------------------------------------------- frequency

TEST(NodeVISAFrequency, EightValuesIgnoredGoAsTheFirstRangeAndComeBackWhole)
{
    fake::Instrument instrument(SlowConnect([](const Bytes& r) {
        if (IsSet(r, 0) && Count(r) == 8)
            return fake::Echo(r, FlowCore::OB_PARAMETER_IGNORED);
        return fake::Echo(r, 0);
    }));
    QueueScheme s(instrument.Address());
    // Two ranges of start, points, step and stop: 100 + 10 * 10 = 200 and 300 + 20 * 5 = 400.
    const std::vector<double> sent{100, 11, 10, 200, 300, 21, 5, 400};
    s.Start({Param(0, FlowCore::OB_SET, 4, 0, sent, 1), Param(0, FlowCore::OB_SET, 4, 0, sent, 2)});
    ASSERT_TRUE(s.WaitForAnswers(2));
    const auto answers = s.Answers();
    for (const auto& a : answers) {
        EXPECT_EQ(Values(*a), sent);
        EXPECT_EQ(a->Block()[8], 8);
        EXPECT_EQ(a->Status(), 0);
    }
    // The probe, the first range; then the second packet straight as its first range.
    std::vector<unsigned> counts;
    for (const Bytes& r : SetsOf(instrument, 0))
        counts.push_back(Count(r));
    // Three frames for two packets, not four: the refusal of eight values is remembered, so the
    // second packet skips the probe.
    EXPECT_EQ(counts, (std::vector<unsigned>{8, 4, 4}));
    s.scheme.Stop();
}

TEST(NodeVISAFrequency, ThreeValueReplyIsWidenedWithTheStopComputed)
{
    fake::Instrument instrument(SlowConnect([](const Bytes& r) {
        return IsSet(r, 0) ? Shaped(r, 3, 0) : fake::Echo(r, 0);
    }));
    QueueScheme s(instrument.Address());
    s.Start({Param(0, FlowCore::OB_SET, 4, 0, {100, 11, 10, 999}, 1)});
    // The message is built on failure alone and lists the boxes and events the scheme showed,
    // which tell why no answer came.
    ASSERT_TRUE(s.WaitForAnswers(1)) << [&] {
        std::string all;
        for (const auto& b : s.scheme.Boxes())
            all += b.text + "\n";
        for (const auto& e : s.scheme.Events())
            all += e + "\n";
        return all;
    }();
    const auto answers = s.Answers();
    // The stop is worked out from the other three values, 100 + (11 - 1) * 10 = 200, and replaces
    // the 999 the client sent. The instrument answered 0, yet the client gets
    // OB_PARAMETER_IGNORED.
    EXPECT_EQ(Values(*answers[0]), (std::vector<double>{100, 11, 10, 200}));
    EXPECT_EQ(answers[0]->Status(), FlowCore::OB_PARAMETER_IGNORED);
    s.scheme.Stop();
}

// ---------------------------------------------------------------- lists

TEST(NodeVISAList, LongListsGoInChunksOfWhatFitsAFrame)
{
    const struct {
        unsigned points;
        unsigned frames;
        bool offsets;   // chunks carry their offset as start index
    } cases[] = {{2000, 17, true}, {6000, 49, false}, {100, 1, true}};
    // A frame holds 123 eight-byte points: 16 head bytes, 2 id bytes and 125 values make 1018, and
    // one point more would make 1026, above 1024. So 2000 points need 17 frames, the last with 32,
    // and 6000 need 49.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.points);
        fake::Instrument instrument(SlowConnect([](const Bytes& r) { return fake::Echo(r, 0); }));
        QueueScheme s(instrument.Address());
        s.Start({Param(2, FlowCore::OB_SET, 8, 0, List(c.points), 1, 0)});
        ASSERT_TRUE(s.WaitForAnswers(1));
        const auto chunks = SetsOf(instrument, 2);
        ASSERT_EQ(chunks.size(), c.frames);
        unsigned offset = 0;
        for (const Bytes& chunk : chunks) {
            const unsigned k = static_cast<unsigned>(Val(chunk, 1));
            EXPECT_EQ(k, std::min(123u, c.points - offset));
            EXPECT_EQ(Val(chunk, 0), c.offsets ? offset : 0);
            // The point values run on from chunk to chunk even when the start index stays 0, so a
            // gap or a repeat shows here.
            EXPECT_EQ(Val(chunk, 2), offset + 1);
            EXPECT_LE(chunk.size(), 1024u);
            offset += k;
        }
        EXPECT_EQ(offset, c.points);
        const auto answers = s.Answers();
        EXPECT_EQ(answers[0]->Status(), 0);
        EXPECT_EQ(Values(*answers[0]), List(c.points));
        s.scheme.Stop();
    }
}

TEST(NodeVISAList, FullListStopsAtTheOffsetTheInstrumentReached)
{
    fake::Instrument instrument(SlowConnect([](const Bytes& r) {
        // 246 is two full chunks of 123. The third chunk is answered with a count of 0, meaning
        // none of its points were taken, and sending must end there.
        if (IsSet(r, 2) && Val(r, 0) >= 246) {
            Bytes reply = fake::Echo(r, FlowCore::OB_PARAMETER_CORRECTED);
            SetVal(reply, 1, 0);
            return reply;
        }
        return fake::Echo(r, 0);
    }));
    QueueScheme s(instrument.Address());
    s.Start({Param(2, FlowCore::OB_SET, 8, 0, List(2000), 1, 0)});
    ASSERT_TRUE(s.WaitForAnswers(1));
    EXPECT_EQ(SetsOf(instrument, 2).size(), 3u);
    // The answer's count becomes the number of points taken, not the 2000 asked for.
    EXPECT_EQ(Values(*s.Answers()[0])[1], 246);
    const std::string text = "Максимальная длина списка частот, поддерживаемая данным прибором, равна 246 (точек).";
    // The box need not be there yet when the answer arrives, so the scheme is pumped until it
    // shows.
    EXPECT_TRUE(s.scheme.PumpUntil([&] {
        for (const auto& box : s.scheme.Boxes())
            if (box.text == text)
                return true;
        return false;
    }));
    s.scheme.Stop();
}

TEST(NodeVISAList, CountsAboveTheChunkAreClampedToIt)
{
    // The instrument claims to have taken more points than it was sent.
    fake::Instrument instrument(SlowConnect([](const Bytes& r) {
        Bytes reply = fake::Echo(r, IsSet(r, 2) ? FlowCore::OB_PARAMETER_CORRECTED : 0);
        if (IsSet(r, 2))
            SetVal(reply, 1, 1000);
        // Taken at its word, a count of 1000 would move the offset past points never sent. Limited
        // to 123 per chunk, all 17 chunks still go out and the whole list comes back.
        return reply;
    }));
    QueueScheme s(instrument.Address());
    s.Start({Param(2, FlowCore::OB_SET, 8, 0, List(2000), 1, 0)});
    ASSERT_TRUE(s.WaitForAnswers(1));
    EXPECT_EQ(SetsOf(instrument, 2).size(), 17u);
    EXPECT_EQ(Values(*s.Answers()[0]), List(2000));
    EXPECT_EQ(s.scheme.Reports(), Texts{});
    s.scheme.Stop();
}

TEST(NodeVISAList, ListsWithoutRoomForAPointAreRefusedUnsent)
{
    const struct {
        unsigned size;
        // With 250 four-byte or 124 eight-byte values ahead of the list, head, id, start index and
        // count already make 1026 bytes, over the 1024 limit before any point. A size of 0 leaves
        // no width to divide by.
        unsigned leading;
    } cases[] = {{4, 250}, {0, 0}, {8, 124}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.size);
        fake::Instrument instrument(SlowConnect([](const Bytes& r) { return fake::Echo(r, 0); }));
        QueueScheme s(instrument.Address());
        std::vector<double> values(c.leading, 0);
        for (double v : List(3))
            values.push_back(v);
        // The head's count byte carries the number of leading values, which places the list behind
        // them.
        s.Start({Param(2, FlowCore::OB_SET, c.size, 0, values, 1, static_cast<int>(c.leading))});
        ASSERT_TRUE(s.WaitForAnswers(1));
        EXPECT_EQ(s.Answers()[0]->Status(), FlowCore::OB_PARAMETER_INCORRECT);
        EXPECT_EQ(SetsOf(instrument, 2).size(), 0u);
        s.scheme.Stop();
    }
}

// ---------------------------------------------------------------- other parameters

TEST(NodeVISARFOut, RefusedNewFormFallsBackToTheOldOne)
{
    fake::Instrument instrument(SlowConnect([](const Bytes& r) {
        return fake::Echo(r, IsSet(r, 79) ? FlowCore::OB_UNKNOWN_PARAMETER : 0);
    }));
    QueueScheme s(instrument.Address());
    const std::vector<double> record{-10, 1, 2, 3, -5, 11, 0.5, 0};
    s.Start({Param(79, FlowCore::OB_SET, 4, 2, record, 1), Param(79, FlowCore::OB_SET, 4, 2, record, 2)});
    ASSERT_TRUE(s.WaitForAnswers(2));
    // The old form has no place for values 1 to 3, so they come back as 0. The last value is
    // computed as start plus (points - 1) times step: -5 + 10 * 0.5 = 0.
    const std::vector<double> expected{-10, 0, 0, 0, -5, 11, 0.5, -5 + 10 * 0.5};
    for (const auto& a : s.Answers()) {
        EXPECT_EQ(Values(*a), expected);
        EXPECT_EQ(a->Status(), 0);
    }
    // One refused new form, then the old form for each packet.
    EXPECT_EQ(SetsOf(instrument, 79).size(), 1u);
    const auto old = SetsOf(instrument, 12);
    ASSERT_EQ(old.size(), 2u);
    // The old form takes values 0, 4, 5 and 6 of the record, in that order.
    EXPECT_EQ(Count(old[0]), 4u);
    EXPECT_EQ(Val(old[0], 0), -10);
    EXPECT_EQ(Val(old[0], 1), -5);
    EXPECT_EQ(Val(old[0], 2), 11);
    EXPECT_EQ(Val(old[0], 3), 0.5);
    s.scheme.Stop();
}

TEST(NodeVISAExtRef, TwoValuesIgnoredGoAsOne)
{
    fake::Instrument instrument(SlowConnect([](const Bytes& r) {
        return fake::Echo(r, IsSet(r, 17) && Count(r) == 2 ? FlowCore::OB_PARAMETER_IGNORED : 0);
    }));
    QueueScheme s(instrument.Address());
    s.Start({Param(17, FlowCore::OB_SET, 1, 0, {1, 7}, 1), Param(17, FlowCore::OB_SET, 1, 0, {1, 9}, 2)});
    ASSERT_TRUE(s.WaitForAnswers(2));
    const auto answers = s.Answers();
    // The instrument was sent just the first value, but each client gets its own second value
    // back, 7 and 9, with status 0.
    EXPECT_EQ(Values(*answers[0]), (std::vector<double>{1, 7}));
    EXPECT_EQ(Values(*answers[1]), (std::vector<double>{1, 9}));
    EXPECT_EQ(answers[0]->Status(), 0);
    std::vector<unsigned> counts;
    for (const Bytes& r : SetsOf(instrument, 17))
        counts.push_back(Count(r));
    // Two values are tried once; after the refusal the second packet goes straight out with one.
    EXPECT_EQ(counts, (std::vector<unsigned>{2, 1, 1}));
    s.scheme.Stop();
}

TEST(NodeVISAImpulse, ReadingTheSetUpIsRefusedWithoutAnExchange)
{
    fake::Instrument instrument(SlowConnect([](const Bytes& r) { return fake::Echo(r, 0); }));
    QueueScheme s(instrument.Address());
    s.Start({Param(220, FlowCore::OB_GET, 4, 0, {0, 0, 0, 0, 0, 0}, 1)});
    ASSERT_TRUE(s.WaitForAnswers(1));
    // The node answers by itself: the scripted echo would have given status 0.
    EXPECT_EQ(s.Answers()[0]->Status(), FlowCore::OB_UNKNOWN_PARAMETER);
    EXPECT_EQ(instrument.Requests().size(), 1u);   // the connection's reset alone
    s.scheme.Stop();
}

TEST(NodeVISASync, TwoRangesSwitchTheSyncOutputOncePerChange)
{
    fake::Instrument instrument(SlowConnect([](const Bytes& r) {
        if (IsSet(r, 0) && Count(r) == 8)
            return fake::Echo(r, FlowCore::OB_PARAMETER_IGNORED);
        return fake::Echo(r, 0);
    }));
    QueueScheme s(instrument.Address());
    const std::vector<double> apart{100, 11, 10, 200, 300, 21, 5, 400};
    // Both ranges run from 100 to 200 and differ in points and step, which counts as starting
    // together.
    const std::vector<double> together{100, 11, 10, 200, 100, 21, 5, 200};
    std::vector<double> sync(10, 0);
    sync[0] = 1;
    s.Start({Param(0, FlowCore::OB_SET, 4, 0, apart, 1),   // learns that 8 values are not taken
             Param(8, FlowCore::OB_SET, 1, 0, sync, 2, 5), Param(0, FlowCore::OB_SET, 4, 0, apart, 3),
             Param(0, FlowCore::OB_SET, 4, 0, apart, 4), Param(0, FlowCore::OB_SET, 4, 0, together, 5),
             Param(0, FlowCore::OB_SET, 4, 0, together, 6)});
    ASSERT_TRUE(s.WaitForAnswers(6));
    std::vector<std::string> syncs;
    for (const Bytes& r : SetsOf(instrument, 8))
        syncs.push_back(std::to_string(Tag(r)) + ":" + std::to_string(static_cast<int>(Val(r, 0))));
    // The client's own, then off once for the ranges apart and on once when they start together.
    EXPECT_EQ(syncs, (std::vector<std::string>{"2:1", "2:0", "2:1"}));
    s.scheme.Stop();
}

} // namespace
