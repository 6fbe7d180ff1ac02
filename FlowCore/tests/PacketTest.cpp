/*
 * Checks what the packet classes hold, how they copy and who owns their parts, from text and byte
 * blocks through vectors to nested structures and matrices, and finally the pool that reuses
 * packet memory. The recurring method is to copy a packet, change the original and look at the
 * copy, which exposes shared storage. Where bad arguments are tried, an AssertCapture collects the
 * reported expressions, and the test compares them together with the return value. Insertion
 * follows one ownership rule throughout: result 0 means the container owns the packet, -1 means
 * the caller still does.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <locale>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "TestSupport/AssertCapture.h"
#include "CommaLocale.h"
#include "FlowCore/PacketTypes.h"
#include "PacketValues.h"

using namespace FlowCore;

namespace {

using packettest::Values;

// Returns a vector the caller owns, until it is put into a structure or matrix that accepts it.
CDoubleVector* MakeVector(std::initializer_list<double> values)
{
    auto* v = new CDoubleVector(static_cast<std::uint32_t>(values.size()));
    std::uint32_t i = 0;
    for (double x : values)
        v->SetValue(i++, x);
    return v;
}

// Records its own destruction.
class CTracedPacket : public CDoublePacket {
public:
    // The log is only pointed to, so it must outlive each packet that writes to it.
    CTracedPacket(double value, std::vector<double>* log) : CDoublePacket(value), m_log(log) {}
    // GetValue() still works here because the CDoublePacket part is destroyed after this body. The
    // log therefore lists values in order of destruction.
    ~CTracedPacket() override { m_log->push_back(GetValue()); }

private:
    std::vector<double>* m_log;
};

} // namespace

TEST(StringPacket, HoldsTheTextWithItsTerminator)
{
    struct Case {
        const char* text;
        const char* expected;
    };
    const Case cases[] = {{nullptr, ""}, {"", ""}, {"abc", "abc"}, {"Частота", "Частота"}};
    for (const Case& c : cases) {
        CStringPacket packet(c.text);
        EXPECT_STREQ(packet.GetString(), c.expected);
        // Size() counts bytes with the terminator, not letters: "abc" gives 4. In UTF-8 the seven
        // Cyrillic letters take 14 bytes, so that case gives 15.
        EXPECT_EQ(packet.Size(), std::strlen(c.expected) + 1);
        EXPECT_EQ(packet.Block()[packet.Size() - 1], 0);
    }
    CStringPacket fromNull(nullptr);
    EXPECT_STREQ(fromNull.GetString(), "");
    EXPECT_EQ(fromNull.Size(), 1u);

    CStringPacket packet("long text");
    // Setting a shorter text also shrinks the block, here from 10 bytes to 3, so nothing of the
    // old text remains behind the new terminator.
    packet.SetString("ab");
    EXPECT_STREQ(packet.GetString(), "ab");
    EXPECT_EQ(packet.Size(), 3u);
    packet.SetString(nullptr);
    EXPECT_EQ(packet.Size(), 1u);
    EXPECT_STREQ(packet.GetString(), "");
}

TEST(StringPacket, FromADataBlockKeepsTheBytesAndEndsWithANul)
{
    CDataBlock terminated(4);
    std::memcpy(terminated.Block(), "ab\0c", 4);
    // The block already contains a NUL, so nothing is appended. All 4 bytes are kept, including
    // the 'c' behind the NUL, while GetString() ends after "ab".
    CStringPacket copy(&terminated);
    EXPECT_EQ(copy.Size(), 4u);
    EXPECT_STREQ(copy.GetString(), "ab");

    // Bytes without a NUL get one appended rather than reading past the block.
    CDataBlock raw(3);
    std::memcpy(raw.Block(), "xyz", 3);
    CStringPacket fromRaw(&raw);
    EXPECT_EQ(fromRaw.Size(), 4u);
    EXPECT_STREQ(fromRaw.GetString(), "xyz");

    CDataBlock empty;
    CStringPacket fromEmpty(&empty);
    EXPECT_EQ(fromEmpty.Size(), 1u);
    EXPECT_STREQ(fromEmpty.GetString(), "");

    std::unique_ptr<CStringPacket> clone(fromRaw.Copy());
    // The text alone could not show whether the clone shares its buffer, so the addresses are
    // compared too.
    EXPECT_NE(clone->Block(), fromRaw.Block());
    EXPECT_STREQ(clone->GetString(), "xyz");
}

TEST(DataBlock, SetBlockSizeKeepsBytesOnlyForTheSameSize)
{
    CDataBlock block(4);
    ASSERT_NE(block.Block(), nullptr);
    EXPECT_EQ(std::vector<std::uint8_t>(block.Block(), block.Block() + 4),
              std::vector<std::uint8_t>(4, 0));
    std::memcpy(block.Block(), "\x01\x02\x03\x04", 4);
    const std::uint8_t* before = block.Block();
    // Asking for the current size changes nothing: the buffer stays at its address and keeps its
    // bytes, so pointers from Block() remain usable.
    EXPECT_EQ(block.SetBlockSize(4), 0);
    EXPECT_EQ(block.Block(), before);
    EXPECT_EQ(block.Block()[3], 4);

    // A different size starts over with zeros. Even the first four bytes, which would fit, are not
    // carried over.
    EXPECT_EQ(block.SetBlockSize(6), 0);
    EXPECT_EQ(block.Size(), 6u);
    EXPECT_EQ(std::vector<std::uint8_t>(block.Block(), block.Block() + 6),
              std::vector<std::uint8_t>(6, 0));
    EXPECT_EQ(block.SetBlockSize(0), 0);
    EXPECT_EQ(block.Size(), 0u);
    // Size 0 leaves no buffer at all, so code that reads through Block() must check the size
    // first.
    EXPECT_EQ(block.Block(), nullptr);
}

TEST(DataBlock, CopiesAreIndependent)
{
    CDataBlock block(3);
    std::memcpy(block.Block(), "abc", 3);
    std::unique_ptr<CBasePacket> copy(block.CopyPacket());
    auto* copied = dynamic_cast<CDataBlock*>(copy.get());
    ASSERT_NE(copied, nullptr);
    // dynamic_cast would also accept a subclass such as CStringPacket; typeid requires the copy to
    // be exactly a CDataBlock.
    EXPECT_EQ(typeid(*copied), typeid(CDataBlock));
    block.Block()[0] = 'X';
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(copied->Block()), 3), "abc");

    CDataBlock fromNull(static_cast<const CDataBlock*>(nullptr));
    EXPECT_EQ(fromNull.Size(), 0u);
}

TEST(DoublePacket, ValueAndCopy)
{
    CDoublePacket number(-4.25);
    std::unique_ptr<CBasePacket> copy(number.CopyPacket());
    // Changed only after copying, so a copy that referred back to the original would now show 1.0
    // instead of -4.25.
    number.SetValue(1.0);
    EXPECT_EQ(dynamic_cast<CDoublePacket&>(*copy).GetValue(), -4.25);
    EXPECT_EQ(number.GetValue(), 1.0);
}

TEST(DoubleVector, ResizeDiscardsTheValues)
{
    std::unique_ptr<CDoubleVector> v(MakeVector({1, 2, 3}));
    // Shrinking from {1, 2, 3} to two elements gives {0, 0}, not {1, 2}. Callers that need the old
    // values must save them before resize().
    v->resize(2);
    EXPECT_EQ(Values(*v), (std::vector<double>{0, 0}));
    v->resize(0);
    EXPECT_EQ(v->Size(), 0u);
    EXPECT_EQ(v->Data(), nullptr);
    CDoubleVector zeros(4);
    EXPECT_EQ(Values(zeros), (std::vector<double>{0, 0, 0, 0}));
}

TEST(DoubleVector, CopiesAreDeepAndKeepTheClass)
{
    std::unique_ptr<CDoubleVector> v(MakeVector({1.5, -2}));
    std::unique_ptr<CBasePacket> copy(v->CopyPacket());
    v->SetValue(0, 99);
    auto& copied = dynamic_cast<CDoubleVector&>(*copy);
    EXPECT_EQ(typeid(copied), typeid(CDoubleVector));
    EXPECT_EQ(Values(copied), (std::vector<double>{1.5, -2}));

    // Two values that stand at positions 4 and 5 of a full vector of 10; the arguments are size,
    // full size and offset.
    CDoubleVectorPart part(2, 10, 4);
    part.SetValue(1, 7);
    // Copied through the base interface, the part must keep its full size and offset and not
    // shrink to a plain vector.
    std::unique_ptr<CBasePacket> partCopy(part.CopyPacket());
    auto& p = dynamic_cast<CDoubleVectorPart&>(*partCopy);
    EXPECT_EQ(Values(p), (std::vector<double>{0, 7}));
    EXPECT_EQ(p.FullSize(), 10u);
    EXPECT_EQ(p.Offset(), 4u);
}

TEST(DoubleVector, TextUsesThirteenSignificantDigitsAndThePoint)
{
    // The global C++ locale must not leak into the stored form.
    CommaLocale comma;
    struct Case {
        std::vector<double> values;
        const char* text;
    };
    // At 13 digits, 1234567890123 is still written in full, while the 14-digit 12345678901234
    // switches to an exponent and loses its last digit. Small numbers switch between 0.0001 and
    // 1e-05, and negative zero keeps its sign.
    const Case cases[] = {
        {{0.1, -2.5, 1e20, 3}, "0.1 -2.5 1e+20 3"},
        {{}, ""},
        {{1.0 / 3}, "0.3333333333333"},
        {{1234567890123.0, 12345678901234.0}, "1234567890123 1.234567890123e+13"},
        {{0.0001, 0.00001}, "0.0001 1e-05"},
        {{-0.0, 100}, "-0 100"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CDoubleVector::VectorToText(c.values.data(),
                                              static_cast<std::uint32_t>(c.values.size())),
                  c.text);
}

TEST(DoubleVector, TextReadsNumbersUpToTheFirstNonNumber)
{
    CommaLocale comma;
    struct Case {
        const char* text;
        std::vector<double> values;
    };
    // Reading stops for good at the first thing that is no number: "1 2 word 4" gives two values
    // and the 4 is not reached. A number directly followed by other characters still counts, so
    // "7x 8" gives 7. No error is reported, so the number of values is the only sign of an early
    // stop.
    const Case cases[] = {
        {"0.1 -2.5 1e+20 3", {0.1, -2.5, 1e20, 3}},
        {"1 2 word 4", {1, 2}},
        {"  \t1\n\r\n2  ", {1, 2}},
        {"", {}},
        {"1,5 2", {1}},   // a comma is no decimal point: "1" then ",5" stops
        {"+4 .5 -.25", {4, 0.5, -0.25}},
        {"7x 8", {7}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CDoubleVector::TextToVector(c.text), c.values) << c.text;

    // Values survive the text form to 13 significant digits.
    const double values[] = {0.1, 1.0 / 3, 1e-300, 6.02214076e23, -123.456, 5e-324,
                             std::numeric_limits<double>::max()};
    // The set includes extremes. The largest double is written as 1.797693134862e+308, which is
    // rounded down and so can be read back without overflow.
    const std::string text = CDoubleVector::VectorToText(values, 7);
    const std::vector<double> back = CDoubleVector::TextToVector(text);
    ASSERT_EQ(back.size(), 7u) << text;
    // The tolerance is relative to each value. For 5e-324 the product underflows to 0, so that
    // value has to come back exactly.
    for (int i = 0; i < 7; ++i)
        EXPECT_NEAR(back[i], values[i], std::abs(values[i]) * 1e-12) << text;
}

TEST(DoubleVectorPart, FullSizeDefaultsToTheSizeAndTheWindowIsChecked)
{
    AssertCapture asserts;
    // A full size of 0 is replaced by the part's own size, here 10, so a part can describe a whole
    // vector without repeating its length.
    CDoubleVectorPart whole(10, 0, 0);
    EXPECT_EQ(whole.FullSize(), 10u);
    EXPECT_EQ(whole.Size(), 10u);
    // Offset 5 plus 10 values is exactly 15, the largest window that passes without a report.
    CDoubleVectorPart fits(10, 15, 5);
    EXPECT_TRUE(asserts.Expressions().empty());

    // Here 10 + 10 = 20 exceeds 15. The constructor reports this but neither throws nor adjusts
    // the values.
    CDoubleVectorPart beyond(10, 15, 10);
    EXPECT_EQ(asserts.Expressions(), std::vector<std::string>{"Offset+VecSize<=FullSize"});
    EXPECT_EQ(beyond.Size(), 10u);   // kept as built
    EXPECT_EQ(beyond.Offset(), 10u);
    EXPECT_EQ(beyond.FullSize(), 15u);

    asserts.Clear();
    // In 32 bits, 0xFFFFFFFF + 2 would wrap to 1 and seem to fit. The check has to hold without
    // that wrap.
    CDoubleVectorPart huge(2, 0xFFFFFFFFu, 0xFFFFFFFFu);   // the sum must not wrap around
    EXPECT_EQ(asserts.Expressions(), std::vector<std::string>{"Offset+VecSize<=FullSize"});

    beyond.SetOffset(3);
    beyond.SetFullSize(1);   // accessors do not check
    EXPECT_EQ(beyond.Offset(), 3u);
    EXPECT_EQ(beyond.FullSize(), 1u);
}

TEST(Structure, InsertsAtPositionsAndOwnsItsElements)
{
    AssertCapture asserts;
    // Declared outside the inner block so that it outlives the structure and its packets, which
    // write to it as they are destroyed.
    std::vector<double> deleted;
    {
        CStructure s;
        // The list grows as 1, then 1 3, then 1 2 3, then 0 1 2 3, so in the end each value equals
        // its index. Position -1 appends just like leaving the argument out.
        EXPECT_EQ(s.InsertElement(new CTracedPacket(1, &deleted)), 0);
        EXPECT_EQ(s.InsertElement(new CTracedPacket(3, &deleted), -1), 0);
        EXPECT_EQ(s.InsertElement(new CTracedPacket(2, &deleted), 1), 0);
        EXPECT_EQ(s.InsertElement(new CTracedPacket(0, &deleted), 0), 0);
        ASSERT_EQ(s.Count(), 4u);
        for (std::uint32_t i = 0; i < 4; ++i)
            EXPECT_EQ(dynamic_cast<CDoublePacket*>(s.Element(i))->GetValue(), i);

        EXPECT_EQ(s.InsertElement(nullptr), -1);
        EXPECT_EQ(s.Count(), 4u);

        // Extraction passes ownership to the caller without destroying the packet, so the log
        // stays empty. The structure is left with 0 2 3.
        std::unique_ptr<CBasePacket> taken(s.ExtractElement(1));
        EXPECT_EQ(dynamic_cast<CDoublePacket&>(*taken).GetValue(), 1);
        EXPECT_TRUE(deleted.empty());
        // The positions have closed up after the extraction; deleting index 0 destroys value 0 at
        // once and leaves 2 and 3.
        EXPECT_EQ(s.DeleteElement(0), 0);
        EXPECT_EQ(deleted, std::vector<double>{0});
        EXPECT_EQ(s.Count(), 2u);
    }
    // `taken` goes first (declared last); then the structure deletes what it holds, last first.
    EXPECT_EQ(deleted, (std::vector<double>{0, 1, 3, 2}));
    EXPECT_EQ(asserts.Expressions(), std::vector<std::string>{"element != NULL"});
}

TEST(Structure, PositionsOutsideTheListAppendAfterTheReport)
{
    AssertCapture asserts;
    CStructure s;
    s.InsertElement(new CDoublePacket(1));
    // A bad position is reported, yet the packet is accepted and the result is 0, so the caller
    // must not delete it. Of the negative positions, -7 is reported while -1 is the regular way to
    // append.
    EXPECT_EQ(s.InsertElement(new CDoublePacket(2), 5), 0);
    EXPECT_EQ(s.InsertElement(new CDoublePacket(3), -7), 0);
    ASSERT_EQ(s.Count(), 3u);
    EXPECT_EQ(dynamic_cast<CDoublePacket*>(s.Element(2))->GetValue(), 3);
    EXPECT_EQ(asserts.Expressions().size(), 2u);
    // Count() is a valid position.
    EXPECT_EQ(s.InsertElement(new CDoublePacket(4), 3), 0);
    EXPECT_EQ(asserts.Expressions().size(), 2u);
}

TEST(Structure, BadIndexesAreReported)
{
    AssertCapture asserts;
    CStructure s;
    s.InsertElement(new CDoublePacket(1));
    // The three accessors differ on a bad index: Element() reports and returns null, whereas
    // ExtractElement() and DeleteElement() report and then throw.
    EXPECT_EQ(s.Element(1), nullptr);
    EXPECT_EQ(asserts.Expressions(), std::vector<std::string>{"index < elements.size()"});
    asserts.Clear();
    EXPECT_THROW(s.ExtractElement(1), std::out_of_range);
    EXPECT_THROW(s.DeleteElement(7), std::out_of_range);
    EXPECT_EQ(asserts.Expressions(),
              (std::vector<std::string>{"index < elements.size()", "index < elements.size()"}));
    // The failed calls must not have removed the one valid element.
    EXPECT_EQ(s.Count(), 1u);
}

TEST(Structure, CopyIsDeep)
{
    CStructure s;
    s.InsertElement(new CDoublePacket(1));
    s.InsertElement(new CStringPacket("two"));
    // The raw pointer stays usable after insertion, as the structure stores this very object. It
    // is used further down to change the original's nested vector.
    auto* inner = new CStructure;
    inner->InsertElement(MakeVector({3, 4}));
    s.InsertElement(inner);

    std::unique_ptr<CBasePacket> copy(s.CopyPacket());
    auto& c = dynamic_cast<CStructure&>(*copy);
    ASSERT_EQ(c.Count(), 3u);
    for (std::uint32_t i = 0; i < 3; ++i) {
        EXPECT_NE(c.Element(i), s.Element(i));
        // Elements must be copied with their own classes, hence the comparison of dynamic types
        // for each pair.
        EXPECT_EQ(typeid(*c.Element(i)), typeid(*s.Element(i)));
    }
    // Changes a value two levels down, so a copy that duplicated only the outer list would show 99
    // in place of 3.
    dynamic_cast<CDoubleVector*>(inner->Element(0))->SetValue(0, 99);
    auto& innerCopy = dynamic_cast<CStructure&>(*c.Element(2));
    EXPECT_EQ(Values(dynamic_cast<CDoubleVector&>(*innerCopy.Element(0))),
              (std::vector<double>{3, 4}));
    EXPECT_STREQ(dynamic_cast<CStringPacket&>(*c.Element(1)).GetString(), "two");
}

TEST(DoubleMatrix, SetSizeKeepsValuesOnlyWhenTheSizeMatches)
{
    CDoubleMatrix m;
    EXPECT_EQ(m.Rows(), 0u);
    EXPECT_EQ(m.SetSize(3, 4), 0);
    ASSERT_EQ(m.Cols(), 3u);
    ASSERT_EQ(m.Rows(), 4u);
    m.SetValue(2, 3, 5.5);
    EXPECT_EQ(m.SetSize(3, 4), 0);
    EXPECT_EQ(m.GetValue(2, 3), 5.5);
    EXPECT_EQ(m[2]->GetValue(3), 5.5);   // column first, row second
    // Only the number of columns differs, yet all values are dropped, including the 5.5 at column
    // 2, row 3.
    EXPECT_EQ(m.SetSize(4, 4), 0);
    ASSERT_EQ(m.Cols(), 4u);
    for (std::uint32_t c = 0; c < 4; ++c)
        for (std::uint32_t r = 0; r < 4; ++r)
            EXPECT_EQ(m.GetValue(c, r), 0.0);
    EXPECT_EQ(m.SetSize(0, 0), 0);
    EXPECT_EQ(m.Cols(), 0u);
}

TEST(DoubleMatrix, ColumnsOfAnotherLengthAreRefused)
{
    AssertCapture asserts;
    CDoubleMatrix m;
    m.SetSize(2, 4);
    m.SetValue(1, 0, 8);
    // Held by a smart pointer because the refused insertion below leaves ownership with the test;
    // release() gives it up only when a matrix accepts it.
    std::unique_ptr<CDoubleVector> five(new CDoubleVector(5));
    EXPECT_EQ(m.InsertColumn(five.get()), -1);   // stays ours
    EXPECT_EQ(m.Cols(), 2u);
    EXPECT_EQ(m.Rows(), 4u);
    EXPECT_EQ(m.GetValue(1, 0), 8);
    EXPECT_EQ(m.InsertColumn(nullptr), -1);
    EXPECT_EQ(asserts.Expressions(),
              (std::vector<std::string>{"Размерности столбцов матрицы различаются", "column != NULL"}));

    // A part of the right length is a column too, inserted where asked.
    auto* part = new CDoubleVectorPart(4, 8, 4);
    part->SetValue(0, 1.25);
    // Inserting at 0 moves the existing columns right, so the 8 set in column 1 is found in column
    // 2 afterwards.
    EXPECT_EQ(m.InsertColumn(part, 0), 0);
    EXPECT_EQ(m.Cols(), 3u);
    EXPECT_EQ(m.GetValue(0, 0), 1.25);
    EXPECT_EQ(m.GetValue(2, 0), 8);

    // Any length goes into an empty matrix.
    CDoubleMatrix empty;
    EXPECT_EQ(empty.InsertColumn(five.release()), 0);
    EXPECT_EQ(empty.Rows(), 5u);
}

TEST(DoubleMatrix, InsertThroughTheStructureTakesOnlyColumnsOfTheRightLength)
{
    AssertCapture asserts;
    CDoubleMatrix m;
    m.SetSize(2, 3);
    m.SetValue(1, 2, 7);
    // InsertElement() is called through the base class to show that the column rules hold there
    // too, so code that knows only CStructure cannot break the equal length of the columns.
    CStructure& structure = m;

    // Anything but a vector, and a vector of another length, is refused and stays the caller's.
    std::unique_ptr<CBasePacket> text(new CStringPacket("x"));
    std::unique_ptr<CBasePacket> number(new CDoublePacket(1));
    std::unique_ptr<CBasePacket> longer(new CDoubleVector(4));
    EXPECT_EQ(structure.InsertElement(text.get()), -1);
    EXPECT_EQ(structure.InsertElement(number.get(), 0), -1);
    EXPECT_EQ(structure.InsertElement(longer.get()), -1);
    EXPECT_EQ(structure.InsertElement(nullptr), -1);
    // A packet that is no vector is reported as a missing column, while a null pointer is caught
    // earlier and reported as a missing element.
    EXPECT_EQ(asserts.Expressions(),
              (std::vector<std::string>{"column != NULL", "column != NULL",
                                        "Размерности столбцов матрицы различаются",
                                        "element != NULL"}));
    EXPECT_EQ(m.Cols(), 2u);
    EXPECT_EQ(m.Rows(), 3u);
    EXPECT_EQ(m.GetValue(1, 2), 7);

    // A vector of the right length is a column, inserted where asked.
    CDoubleVector* column = MakeVector({1, 2, 3});
    EXPECT_EQ(structure.InsertElement(column, 0), 0);
    EXPECT_EQ(m.Cols(), 3u);
    // The matrix stores the passed object and not a copy, so from here on it also deletes it.
    EXPECT_EQ(m[0], column);
    EXPECT_EQ(m.GetValue(0, 2), 3);
    EXPECT_EQ(m.GetValue(2, 2), 7);

    // An empty matrix takes a vector of any length, and then only that length.
    CDoubleMatrix empty;
    CStructure& fresh = empty;
    EXPECT_EQ(fresh.InsertElement(MakeVector({4, 5})), 0);
    EXPECT_EQ(empty.Rows(), 2u);
    // The first column fixed the length at 2, so this vector of 4 is refused again and stays with
    // its smart pointer.
    EXPECT_EQ(fresh.InsertElement(longer.get()), -1);
    EXPECT_EQ(empty.Cols(), 1u);
}

TEST(DoubleMatrix, RemoveAndDeleteColumns)
{
    CDoubleMatrix m;
    m.SetSize(3, 2);
    m.SetValue(1, 1, 4);
    // RemoveColumn() hands the column to the caller with its values intact, while DeleteColumn()
    // destroys it. Neither changes the number of rows.
    std::unique_ptr<CDoubleVector> column(m.RemoveColumn(1));
    EXPECT_EQ(column->GetValue(1), 4);
    EXPECT_EQ(m.Cols(), 2u);
    EXPECT_EQ(m.DeleteColumn(0), 0);
    EXPECT_EQ(m.Cols(), 1u);
    EXPECT_EQ(m.Rows(), 2u);
}

TEST(DoubleMatrix, CopyAndTheMatrixInterface)
{
    CDoubleMatrix m;
    PLCore::ICustomMatrix<double>& matrix = m;
    // The order is columns, then rows. The fill value c * 10 + r differs for each cell, for
    // example 12 at column 1, row 2, so swapped indexes would not go unnoticed.
    matrix.SetSize(2, 3);
    for (std::uint32_t c = 0; c < 2; ++c)
        for (std::uint32_t r = 0; r < 3; ++r)
            matrix.SetValue(c, r, c * 10 + r);
    std::unique_ptr<CBasePacket> copy(m.CopyPacket());
    auto& c = dynamic_cast<CDoubleMatrix&>(*copy);
    m.SetValue(0, 0, -1);
    ASSERT_EQ(c.Cols(), 2u);
    ASSERT_EQ(c.Rows(), 3u);
    for (std::uint32_t col = 0; col < 2; ++col)
        for (std::uint32_t r = 0; r < 3; ++r)
            EXPECT_EQ(c.GetValue(col, r), col * 10 + r);
}

TEST(GlobalPackets, NoRegistryOfLivePackets)
{
    CDoublePacket alive(1);
    // The count is 0 although a packet is alive at this moment, and index 0 gives null and an
    // empty string rather than an error.
    EXPECT_EQ(GlobalPacketsCount(), 0);
    EXPECT_EQ(GlobalPacketsPacket(0), nullptr);
    EXPECT_STREQ(GlobalPacketsModule(0), "");
}

TEST(PacketPool, DeletedPacketsServeTheNextOnesOfTheirSize)
{
    auto* first = new CDoublePacket(1.0);
    // Converted to void* before the delete, since the packet pointer must not be converted once
    // the object is gone.
    void* const where = first;
    delete first;
    auto* second = new CDoublePacket(2.0);
    EXPECT_EQ(static_cast<void*>(second), where) << "the block was not kept for the next packet";
    EXPECT_EQ(second->GetValue(), 2.0);
    EXPECT_TRUE(second->Allocated());

    // Copies for three readers, deleted and made again: the same blocks, no heap allocation.
    std::vector<CBasePacket*> copies;
    for (int i = 0; i < 3; ++i)
        copies.push_back(second->CopyPacket());
    // Stores addresses of the CBasePacket part; the search below uses the same pointer type, so
    // equal blocks compare equal.
    std::vector<void*> blocks(copies.begin(), copies.end());
    for (CBasePacket* copy : copies)
        delete copy;
    const std::size_t kept = PacketPoolKeptBlocks();
    // A lower bound, because blocks from earlier deletions on this thread may be kept as well. The
    // exact check further down uses the difference: three new packets take three blocks out.
    EXPECT_GE(kept, 3u);
    for (int i = 0; i < 3; ++i) {
        CBasePacket* copy = second->CopyPacket();
        EXPECT_NE(std::find(blocks.begin(), blocks.end(), static_cast<void*>(copy)), blocks.end());
        EXPECT_EQ(dynamic_cast<CDoublePacket*>(copy)->GetValue(), 2.0);
        copies[i] = copy;
    }
    EXPECT_EQ(PacketPoolKeptBlocks(), kept - 3);
    for (CBasePacket* copy : copies)
        delete copy;
    delete second;
}

TEST(PacketPool, KeepsABoundedNumberAndGivesTheRestBack)
{
    std::vector<CBasePacket*> many;
    // 5000 is well above the limit of 1024 checked below, so the pool has to let go of part of the
    // blocks.
    for (int i = 0; i < 5000; ++i)
        many.push_back(new CDoublePacket(i));
    for (CBasePacket* p : many)
        delete p;
    EXPECT_LE(PacketPoolKeptBlocks(), 1024u) << "a thread keeps a bounded number of blocks";

    // Packets deleted on a thread that then ends leave nothing behind (the leak checker of the
    // sanitizer build looks at the end).
    std::thread worker([] {
        std::vector<CBasePacket*> local;
        for (int i = 0; i < 100; ++i)
            local.push_back(new CDoubleVector(4));
        for (CBasePacket* p : local)
            delete p;
        // Asked on the worker itself, because the count belongs to the calling thread; the main
        // thread would see its own blocks.
        EXPECT_GT(PacketPoolKeptBlocks(), 0u);
    });
    // The join waits until the worker has ended, and its kept blocks have to be released by then.
    worker.join();
}
