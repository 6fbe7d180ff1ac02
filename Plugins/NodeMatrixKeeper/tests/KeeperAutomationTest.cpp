// The keeper's automation object in this process, reached through the scheme's Plugin property.
#include <filesystem>

#include "KeeperFixture.h"

namespace keepertest {
namespace {

using namespace Platform;

// Calls the keeper's dispatch object by member id and checks both the returned code and what
// reached the sinks. Tests start a scheme of their own, take the object through KeeperObject and
// call Settle before looking at sink packets, because a packet can still wait in the keeper's
// slots when the call returns. Refused arguments must leave the kept table and the sent packets as
// they were. An object held past the end of the run must answer with an error code.
TEST_F(KeeperFixture, SetDataGivesATwoColumnTable)
{
    MakeScheme("<parameters/>");
    Start();
    Ptr<IDispatch> object = KeeperObject();
    ASSERT_TRUE(object);
    ASSERT_EQ(Call(*object, kSetData,
                   {Variant(std::vector<double>{1, 2, 3}), Variant(std::vector<double>{4, 5, 6})}),
              S_OK);
    ASSERT_TRUE(scheme->Settle());
    Variant rows;
    ASSERT_EQ(Call(*object, kRowCount, {}, &rows, InvokeKind::Get), S_OK);
    EXPECT_EQ(rows.intValue(), 3);
    // Each array becomes one column, so two arrays of three give 2 columns and 3 rows. The list
    // has a single entry, so nothing was sent before SetData.
    EXPECT_EQ(Matrices(), (std::vector<Columns>{Columns{{1, 2, 3}, {4, 5, 6}}}));
    // The table did not come from a file, so the name sent with it is empty and the text ends
    // after the packet type and a space.
    EXPECT_EQ(scheme->Packets("f"), Texts{"CStringPacket "});

    ASSERT_EQ(Call(*object, kSetArray, {Variant(std::vector<double>{7, 8})}), S_OK);
    ASSERT_TRUE(scheme->Settle());
    // SetArray replaces the whole table, not its first column: the 2 x 3 table becomes one column
    // of two rows.
    EXPECT_EQ(LastMatrix(), (Columns{{7, 8}}));
    // By name too, letter case ignored.
    DISPID id = 0;
    ASSERT_EQ(object->GetIDsOfNames(IDispatch::iid, "rowcount", &id), S_OK);
    EXPECT_EQ(id, kRowCount);
}

TEST_F(KeeperFixture, LoadOfAMissingFileFailsWithoutABoxAndSaveNeedsAName)
{
    MakeScheme("<parameters/>");
    Start();
    Ptr<IDispatch> object = KeeperObject();
    ASSERT_TRUE(object);
    EXPECT_EQ(Call(*object, kLoad, {Variant(File("missing.txt"))}), E_FAIL);
    EXPECT_EQ(Call(*object, kSave, {Variant(std::string())}), E_INVALIDARG);
    EXPECT_TRUE(scheme->Boxes().empty());
    ASSERT_EQ(Call(*object, kSetArray, {Variant(std::vector<double>{1, 2})}), S_OK);
    EXPECT_EQ(Call(*object, kSave, {Variant(File("saved.txt"))}), S_OK);
    EXPECT_EQ(Call(*object, kLoad, {Variant(File("saved.txt"))}), S_OK);
    ASSERT_TRUE(scheme->Settle());
    // SetArray has already sent a name of its own, so only the last packet belongs to the load. It
    // carries the bare file name although the full path was passed.
    EXPECT_EQ(scheme->Packets("f").back(), "CStringPacket saved.txt");
}

// Fault: arrays of different lengths were read past the shorter one, and arguments that are
// not arrays of doubles were not handled.
TEST_F(KeeperFixture, ArgumentsThatAreNotEqualArraysOfDoublesAreRefused)
{
    MakeScheme("<parameters/>");
    Start();
    Ptr<IDispatch> object = KeeperObject();
    ASSERT_TRUE(object);
    ASSERT_EQ(Call(*object, kSetData,
                   {Variant(std::vector<double>{1, 2}), Variant(std::vector<double>{3, 4})}),
              S_OK);
    ASSERT_TRUE(scheme->Settle());
    const std::vector<double> three{1, 2, 3};
    const std::vector<double> one{1};
    struct Case {
        const char* label;
        std::vector<Variant> setData;
    };
    const Case cases[] = {
        {"LongerFirst", {Variant(three), Variant(one)}},
        {"LongerSecond", {Variant(one), Variant(three)}},
        {"NumberNotArray", {Variant(1.5), Variant(three)}},
        {"TextNotArray", {Variant(three), Variant(std::string("1 2 3"))}},
        {"ArrayOfVariants", {Variant(std::vector<Variant>{Variant(1.0)}), Variant(one)}},
        {"Empty", {Variant(), Variant(three)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(Call(*object, kSetData, c.setData), E_INVALIDARG);
        // SetArray gets the second argument when the first is an array of doubles, otherwise the
        // first. LongerFirst therefore passes {1} and LongerSecond {1, 2, 3}, and both succeed;
        // TextNotArray passes the text, and the remaining cases pass their unsuitable first
        // argument.
        EXPECT_EQ(Call(*object, kSetArray, {c.setData[0].type() == VarType::DoubleArray
                                                ? c.setData[1]
                                                : c.setData[0]}),
                  c.setData[0].type() == VarType::DoubleArray &&
                          c.setData[1].type() == VarType::DoubleArray
                      ? S_OK
                      : E_INVALIDARG);
    }
    // Only the two array-only cases replaced the table (with the second argument).
    ASSERT_TRUE(scheme->Settle());
    // LongerSecond is the last case that succeeds, so its {1, 2, 3} must survive the four refused
    // cases after it.
    EXPECT_EQ(LastMatrix(), (Columns{{1, 2, 3}}));
    EXPECT_EQ(scheme->Reports(), Texts{});
}

TEST_F(KeeperFixture, TableStaysWhenSetDataIsRefused)
{
    MakeScheme("<parameters/>");
    Start();
    Ptr<IDispatch> object = KeeperObject();
    ASSERT_EQ(Call(*object, kSetData,
                   {Variant(std::vector<double>{1, 2}), Variant(std::vector<double>{3, 4})}),
              S_OK);
    EXPECT_EQ(Call(*object, kSetData,
                   {Variant(std::vector<double>{1, 2, 3}), Variant(std::vector<double>{9})}),
              E_INVALIDARG);
    // The count is read before Settle: the kept table changes within the call itself, while
    // delivery to the sinks may come later.
    Variant rows;
    ASSERT_EQ(Call(*object, kRowCount, {}, &rows, InvokeKind::Get), S_OK);
    EXPECT_EQ(rows.intValue(), 2);
    ASSERT_TRUE(scheme->Settle());
    // One packet, from the accepted call; a refused SetData must not send the old table again.
    EXPECT_EQ(scheme->Sink("m").Count(), 1);
}

TEST_F(KeeperFixture, ObjectAnswersEPointerAfterTheSchemeStopped)
{
    MakeScheme("<parameters/>");
    Start();
    Ptr<IDispatch> object = KeeperObject();
    ASSERT_TRUE(object);
    // The test still holds a reference, so the object outlives the run; stopping only clears its
    // link to the node.
    scheme->Stop();
    Variant rows;
    EXPECT_EQ(Call(*object, kRowCount, {}, &rows, InvokeKind::Get), E_POINTER);
    EXPECT_EQ(Call(*object, kLoad, {Variant(File("x.txt"))}), E_POINTER);
    EXPECT_EQ(Call(*object, kSave, {Variant(File("x.txt"))}), E_POINTER);
    EXPECT_EQ(Call(*object, kSetArray, {Variant(std::vector<double>{1})}), E_POINTER);
    // These arguments are valid, so the code can come only from the missing node and not from the
    // argument check.
    EXPECT_EQ(Call(*object, kSetData, {Variant(std::vector<double>{1}), Variant(std::vector<double>{1})}),
              E_POINTER);
}

} // namespace
} // namespace keepertest
