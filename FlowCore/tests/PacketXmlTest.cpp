/*
 * Exercises the XML form of packets in both directions, along with creation of objects by class
 * name and the one-line text form. Round-trip tests send a packet through Write, which prints the
 * element and parses that text again, while reading tests start from literal XML given to Parse.
 * Tests in which objects are created from a class attribute hold a RegistryScope, because the
 * factory looks names up in a shared registry. Tests that expect complaints hold an AssertCapture
 * and compare the captured expressions with the return codes, since a reader can report a problem
 * and still return 0.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <clocale>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <locale>
#include <memory>
#include <string>
#include <typeindex>
#include <vector>

#include "TestSupport/AssertCapture.h"
#include "CommaLocale.h"
#include "FlowCore/DevCommand.h"
#include "FlowCore/Object.h"
#include "FlowCore/PacketTypes.h"
#include "PacketValues.h"
#include "OrbelanCommon/XMLLibrary.h"
#include "Platform/Translate.h"
#include "RegistryScope.h"

using namespace FlowCore;
using PLCore::CXmlDom;
using PLCore::CXmlNode;

namespace {

// A parse error is recorded as a test failure with the parser's message, but the caller still gets
// the null pointer and has to cope with it, as Write does.
std::unique_ptr<CXmlDom> Parse(const std::string& text)
{
    std::string error;
    auto dom = CXmlDom::Parse(text, &error);
    EXPECT_NE(dom, nullptr) << error;
    return dom;
}

using packettest::Values;

// Writes the packet into a fresh element "packet", prints it and parses the text again, so
// that the reader sees only what the file would hold.
struct Written {
    // Kept next to element so that the parsed document lives as long as the node taken from it.
    std::unique_ptr<CXmlDom> dom;
    CXmlNode element;
    std::string xml;
    // What SerializeData returned: 0 when the packet was written, -1 when it was refused.
    int result;
};

// The scratch document dies with this function, so the returned element comes from the second,
// parsed document. Anything lost or badly escaped in printing therefore shows up when the test
// reads the element back.
Written Write(const CBasePacket& packet)
{
    CXmlDom scratch;
    CXmlNode element = PLCore::AddElement(scratch.DocumentNode(), "packet");
    Written w;
    w.result = packet.SerializeData(element);
    w.xml = element.Xml();
    w.dom = Parse(w.xml);
    // If the printed text does not parse, Parse has already recorded the failure and the element
    // stays an empty node.
    w.element = w.dom ? w.dom->DocumentElement() : CXmlNode();
    return w;
}

} // namespace

// Covers the mapping from the class attribute to the created type, then the contents of each
// created object. The registry scope must come first, as Create finds only classes registered by
// then.
TEST(ClassFactoryXml, CreatesOneObjectPerRegisteredClass)
{
    RegistryScope registry;
    auto dom = Parse(R"(<packets>
        <p class="CStringPacket" value="текст"/>
        <p class="CDataBlock"/>
        <p class="CDevCommand"/>
        <p class="CDoubleVector" vector="1 2 3"/>
        <p class="CDoubleVectorPart" offset="4" fullsize="9" vector="5 6"/>
        <p class="CDoubleMatrix" columns="1"><column vector="7 8"/></p>
        <p class="CDoublePacket" value="2.5"/>
        <p class="CStructure"><element class="CDoublePacket" value="3"/></p>
        <p class="CNoSuchClass" value="1"/>
        <p value="1"/>
        <p class="cdoublepacket" value="1"/>
        <p class="CObject"/>
        <p class="CDevParameter"/>
    </packets>)");
    const std::vector<CXmlNode> elements = dom->DocumentElement().ChildElements("p");
    // Parallel to the elements above. Eight packet classes are created; the null entries stand for
    // an unknown name, a missing class, a name in the wrong case, and two names, CObject and
    // CDevParameter, that the packet registry does not create.
    const std::vector<const std::type_info*> expected = {
        &typeid(CStringPacket), &typeid(CDataBlock),    &typeid(CDevCommand),
        &typeid(CDoubleVector), &typeid(CDoubleVectorPart), &typeid(CDoubleMatrix),
        &typeid(CDoublePacket), &typeid(CStructure),    nullptr,
        nullptr,                nullptr,                nullptr,
        nullptr,
    };
    // The loop indexes expected with positions from elements, so a difference in length has to
    // stop the test here.
    ASSERT_EQ(elements.size(), expected.size());
    std::vector<std::unique_ptr<CSerializableObject>> objects;
    for (std::size_t i = 0; i < elements.size(); ++i) {
        std::unique_ptr<CSerializableObject> object(CClassFactory::Create(elements[i]));
        if (!expected[i]) {
            EXPECT_EQ(object, nullptr) << i;
            // An empty slot keeps the index of objects equal to the index of the element.
            objects.emplace_back();
            continue;
        }
        ASSERT_NE(object, nullptr) << i;
        // typeid demands the exact class. A dynamic_cast alone would also accept a
        // CDoubleVectorPart where a CDoubleVector is expected.
        EXPECT_EQ(std::type_index(typeid(*object)), std::type_index(*expected[i])) << i;
        objects.push_back(std::move(object));
    }

    // Each is filled from its element.
    EXPECT_STREQ(dynamic_cast<CStringPacket&>(*objects[0]).GetString(), "текст");
    // Neither of these two elements carries data: the data block comes out empty, whereas the
    // command already counts 16 bytes.
    EXPECT_EQ(dynamic_cast<CDataBlock&>(*objects[1]).Size(), 0u);
    EXPECT_EQ(dynamic_cast<CDevCommand&>(*objects[2]).Size(), 16u);
    EXPECT_EQ(Values(dynamic_cast<CDoubleVector&>(*objects[3])), (std::vector<double>{1, 2, 3}));
    auto& part = dynamic_cast<CDoubleVectorPart&>(*objects[4]);
    EXPECT_EQ(Values(part), (std::vector<double>{5, 6}));
    EXPECT_EQ(part.Offset(), 4u);
    EXPECT_EQ(part.FullSize(), 9u);
    auto& matrix = dynamic_cast<CDoubleMatrix&>(*objects[5]);
    EXPECT_EQ(matrix.Cols(), 1u);
    // The column index comes first, then the row, so (0, 1) is the second number of "7 8".
    EXPECT_EQ(matrix.GetValue(0, 1), 8.0);
    EXPECT_EQ(dynamic_cast<CDoublePacket&>(*objects[6]).GetValue(), 2.5);
    auto& structure = dynamic_cast<CStructure&>(*objects[7]);
    ASSERT_EQ(structure.Count(), 1u);
    EXPECT_EQ(dynamic_cast<CDoublePacket&>(*structure.Element(0)).GetValue(), 3.0);

    EXPECT_EQ(CClassFactory::Create(CXmlNode()), nullptr);
}

// The columns attribute without any column element makes the matrix reader return -1, but Create
// hands out the object all the same. A non-null result therefore does not prove that the data was
// read, and the announced 3 columns do not size the matrix.
TEST(ClassFactoryXml, ObjectsWhoseReadingFailsAreStillReturned)
{
    RegistryScope registry;
    auto dom = Parse(R"(<p class="CDoubleMatrix" columns="3"/>)");
    std::unique_ptr<CSerializableObject> object(CClassFactory::Create(dom->DocumentElement()));
    auto* matrix = dynamic_cast<CDoubleMatrix*>(object.get());
    ASSERT_NE(matrix, nullptr);
    EXPECT_EQ(matrix->Cols(), 0u);
}

// Deserialize compares the class attribute exactly with the object's own class name. Another
// class, different case, a trailing space or no attribute at all leaves the object untouched and
// still returns 0, so 0 does not mean that something was read.
TEST(SerializableObject, DeserializeReadsOnlyElementsOfItsOwnClass)
{
    RegistryScope registry;
    struct Case {
        const char* xml;
        int result;
        double value;
    };
    const Case cases[] = {
        {R"(<p class="CDoublePacket" value="2"/>)", 0, 2.0},
        {R"(<p class="CDoubleVector" value="2"/>)", 0, 7.0},
        {R"(<p class="cdoublepacket" value="2"/>)", 0, 7.0},
        {R"(<p class="CDoublePacket " value="2"/>)", 0, 7.0},
        {R"(<p value="2"/>)", 0, 7.0},
    };
    for (const Case& c : cases) {
        auto dom = Parse(c.xml);
        // 7 occurs in none of the elements, so finding it afterwards proves that the object was
        // left alone.
        CDoublePacket number(7.0);
        EXPECT_EQ(number.Deserialize(dom->DocumentElement()), c.result) << c.xml;
        EXPECT_EQ(number.GetValue(), c.value) << c.xml;
    }

    // The result is the data operation's: a data block has no XML form.
    auto dom = Parse(R"(<p class="CDataBlock"/>)");
    CDataBlock block(2);
    EXPECT_EQ(block.Deserialize(dom->DocumentElement()), -1);

    // Serialize writes no class.
    const Written w = Write(CDoublePacket(1.5));
    EXPECT_FALSE(w.element.HasAttribute("class"));
    CXmlDom scratch;
    CXmlNode element = PLCore::AddElement(scratch.DocumentNode(), "p");
    // The element receives the data only. Whoever wants CClassFactory::Create to rebuild the
    // object must add the class attribute, as a structure does for its elements.
    EXPECT_EQ(CDoubleVector(2).Serialize(element), 0);
    EXPECT_EQ(PLCore::GetNodeStringValue(element, "@vector"), "0 0");
    EXPECT_FALSE(element.HasAttribute("class"));
}

TEST(PacketXml, NumberAndTextRoundTrip)
{
    // The comparison below is exact, so the text must carry enough digits to give back the same
    // double. 1.0 / 3 would not survive the 13 digits that matrix columns keep.
    for (double value : {0.0, 1.5, -2.25, 1e-300, 6.02214076e23, 0.1, 1.0 / 3}) {
        const Written w = Write(CDoublePacket(value));
        EXPECT_EQ(w.result, 0);
        // A starting value outside the list shows up a reader that returns 0 without storing
        // anything.
        CDoublePacket back(99);
        EXPECT_EQ(back.DeserializeData(w.element), 0);
        EXPECT_EQ(back.GetValue(), value) << w.xml;
    }
    // Besides empty and non-ASCII text, this covers characters that need escaping in an attribute.
    // The tab must be written as a character reference, because XML attribute normalisation turns
    // a raw tab into a space.
    for (const char* text : {"", "plain", "Частота, ГГц", "<&\"'>", "a\tb"}) {
        const Written w = Write(CStringPacket(text));
        EXPECT_EQ(w.result, 0);
        CStringPacket back("old");
        EXPECT_EQ(back.DeserializeData(w.element), 0);
        EXPECT_STREQ(back.GetString(), text) << w.xml;
    }

    // Missing attributes give the defaults.
    auto dom = Parse("<p/>");
    CDoublePacket number(5);
    EXPECT_EQ(number.DeserializeData(dom->DocumentElement()), 0);
    EXPECT_EQ(number.GetValue(), 0.0);
    CStringPacket text("old");
    EXPECT_EQ(text.DeserializeData(dom->DocumentElement()), 0);
    EXPECT_STREQ(text.GetString(), "");
    // A decimal comma makes the text no number: the value becomes 0, not 1 or 1.5, and the result
    // is still 0.
    auto bad = Parse(R"(<p value="1,5"/>)");
    EXPECT_EQ(number.DeserializeData(bad->DocumentElement()), 0);
    EXPECT_EQ(number.GetValue(), 0.0);
}

TEST(PacketXml, VectorTextInTheClassicLocale)
{
    CDoubleVector v(4);
    const double values[] = {0.1, -2.5, 1e20, 3};
    for (std::uint32_t i = 0; i < 4; ++i)
        v.SetValue(i, values[i]);
    // Declared outside the block so that the text made under the comma locale can be checked after
    // that scope has ended.
    Written w;
    {
        CommaLocale comma;
        w = Write(v);
    }

    EXPECT_EQ(w.result, 0);
    // With the locale's decimal comma the first number would read "0,1", which the reader does not
    // take as 0.1.
    EXPECT_EQ(w.xml, R"(<packet vector="0.1 -2.5 1e+20 3"/>)");
    CDoubleVector back(9);
    EXPECT_EQ(back.DeserializeData(w.element), 0);
    EXPECT_EQ(Values(back), (std::vector<double>{0.1, -2.5, 1e20, 3}));

    struct Case {
        const char* xml;
        std::vector<double> values;
    };
    // Reading stops at the first word that is no number, so the 4 after "word" is lost. An empty
    // or missing attribute gives an empty vector, and runs of spaces or tabs count as one
    // separator.
    const Case cases[] = {
        {R"(<p vector="1 2 word 4"/>)", {1, 2}},
        {R"(<p vector=""/>)", {}},
        {R"(<p/>)", {}},
        {R"(<p vector="  -1e-5	2 "/>)", {-1e-5, 2}},
    };
    for (const Case& c : cases) {
        auto dom = Parse(c.xml);
        // Starts with three values so that the empty cases also prove that the old contents are
        // dropped.
        CDoubleVector read(3);
        EXPECT_EQ(read.DeserializeData(dom->DocumentElement()), 0);
        EXPECT_EQ(Values(read), c.values) << c.xml;
    }
}

TEST(PacketXml, VectorPartKeepsOffsetAndFullSize)
{
    // The arguments are the number of values, the full size and the offset: 3 values that sit at
    // position 100 of 1000.
    CDoubleVectorPart part(3, 1000, 100);
    part.SetValue(0, 1);
    part.SetValue(2, -1);
    const Written w = Write(part);
    EXPECT_EQ(w.result, 0);
    EXPECT_EQ(PLCore::GetNodeStringValue(w.element, "@offset"), "100");
    EXPECT_EQ(PLCore::GetNodeStringValue(w.element, "@fullsize"), "1000");
    CDoubleVectorPart back;
    EXPECT_EQ(back.DeserializeData(w.element), 0);
    EXPECT_EQ(back.Offset(), 100u);
    EXPECT_EQ(back.FullSize(), 1000u);
    // Element 1 was never set and comes back as 0.
    EXPECT_EQ(Values(back), (std::vector<double>{1, 0, -1}));

    // The whole unsigned range survives; integer text is read as the integer readers do.
    struct Case {
        const char* xml;
        std::uint32_t offset;
        std::uint32_t fullSize;
    };
    // Negative text wraps modulo 2^32: 4294967296 - 1294967296 = 3000000000. Leading space and a
    // plus sign are accepted and reading ends at the first non-digit, so " 12abc" gives 12 and
    // "0x10" gives 0. Text without leading digits gives 0.
    const Case cases[] = {
        {R"(<p offset="3000000000" fullsize="4294967295"/>)", 3000000000u, 4294967295u},
        {R"(<p offset="-1294967296" fullsize=" 12abc"/>)", 3000000000u, 12u},
        {R"(<p offset="x" fullsize=""/>)", 0u, 0u},
        {R"(<p offset="+7" fullsize="0x10"/>)", 7u, 0u},
    };
    for (const Case& c : cases) {
        auto dom = Parse(c.xml);
        CDoubleVectorPart read;
        EXPECT_EQ(read.DeserializeData(dom->DocumentElement()), 0);
        EXPECT_EQ(read.Offset(), c.offset) << c.xml;
        EXPECT_EQ(read.FullSize(), c.fullSize) << c.xml;
    }
    // Both numbers lie above 2147483647, where a signed 32-bit value would turn negative.
    CDoubleVectorPart big;
    big.SetOffset(4000000000u);
    big.SetFullSize(4100000000u);
    CDoubleVectorPart bigBack;
    // The temporary Written, and with it the document, lives until the end of this full
    // expression, so its element may be read here.
    EXPECT_EQ(bigBack.DeserializeData(Write(big).element), 0);
    EXPECT_EQ(bigBack.Offset(), 4000000000u);
    EXPECT_EQ(bigBack.FullSize(), 4100000000u);

    // Without the attributes: offset 0, full size as before reading.
    auto dom = Parse(R"(<p vector="1 2"/>)");
    CDoubleVectorPart plain(5, 8, 1);
    EXPECT_EQ(plain.DeserializeData(dom->DocumentElement()), 0);
    EXPECT_EQ(plain.Offset(), 0u);
    // The 5 equals the number of values held before reading, neither the full size 8 given to the
    // constructor nor the 2 values just read.
    EXPECT_EQ(plain.FullSize(), 5u);
    EXPECT_EQ(Values(plain), (std::vector<double>{1, 2}));
}

// Each cell gets a different value, for example 1.1999999 at (1, 2) and 2.0999999 at (2, 1), so
// exchanged rows and columns cannot pass unnoticed.
TEST(PacketXml, MatrixRoundTrips)
{
    CDoubleMatrix m;
    m.SetSize(3, 4);
    for (std::uint32_t c = 0; c < 3; ++c)
        for (std::uint32_t r = 0; r < 4; ++r)
            m.SetValue(c, r, c + r / 10.0 - 1e-7);
    const Written w = Write(m);
    EXPECT_EQ(w.result, 0);
    EXPECT_EQ(PLCore::GetNodeIntValue(w.element, "@columns", -1), 3);
    EXPECT_EQ(w.element.ChildElements("column").size(), 3u);

    CDoubleMatrix back;
    // Reading has to replace an existing size, not only fill an empty matrix.
    back.SetSize(1, 1);
    EXPECT_EQ(back.DeserializeData(w.element), 0);
    ASSERT_EQ(back.Cols(), 3u);
    ASSERT_EQ(back.Rows(), 4u);
    // With 13 significant digits, numbers below 10 are off by at most 5e-13, which fits the
    // tolerance of 1e-12.
    for (std::uint32_t c = 0; c < 3; ++c)
        for (std::uint32_t r = 0; r < 4; ++r)
            EXPECT_NEAR(back.GetValue(c, r), m.GetValue(c, r), 1e-12) << c << "," << r;

    // The text form keeps 13 significant digits.
    m.SetValue(0, 0, 1.0 / 3);
    CDoubleMatrix third;
    EXPECT_EQ(third.DeserializeData(Write(m).element), 0);
    // The literal has 13 threes and is compared exactly, so both more and fewer digits in the text
    // would fail.
    EXPECT_EQ(third.GetValue(0, 0), 0.3333333333333);
}

// Covers three kinds of bad input with different outcomes: a column of the wrong length is
// dropped, missing columns make the reading fail, and an empty column is only reported.
TEST(PacketXml, MatrixReadingRefusesWhatDoesNotFit)
{
    AssertCapture asserts;
    // A 5-row column in a 4-row matrix is dropped; the other columns stay.
    auto dom = Parse(R"(<m columns="3"><column vector="1 2 3 4"/><column vector="1 2 3 4 5"/>
                        <column vector="5 6 7 8"/></m>)");
    CDoubleMatrix m;
    // Dropping a column does not change the result; only the captured report tells of it.
    EXPECT_EQ(m.DeserializeData(dom->DocumentElement()), 0);
    ASSERT_EQ(m.Cols(), 2u);
    EXPECT_EQ(m.Rows(), 4u);
    // The third column moves up to index 1 because the refused one leaves no gap, and the count
    // follows the columns accepted, not the attribute's 3.
    EXPECT_EQ(m.GetValue(1, 3), 8.0);
    EXPECT_EQ(asserts.Expressions(),
              std::vector<std::string>{"Размерности столбцов матрицы различаются"});

    // Without columns the matrix stays as it was.
    asserts.Clear();
    auto none = Parse(R"(<m columns="2"><col vector="1"/></m>)");
    EXPECT_EQ(m.DeserializeData(none->DocumentElement()), -1);
    EXPECT_EQ(m.Cols(), 2u);

    // An empty column is reported.
    auto empty = Parse(R"(<m><column vector=""/></m>)");
    CDoubleMatrix e;
    EXPECT_EQ(e.DeserializeData(empty->DocumentElement()), 0);
    // A single entry since Clear: the refused reading before it returned -1 without a report.
    EXPECT_EQ(asserts.Expressions(), std::vector<std::string>{"DV->Size()!=0"});
}

// Builds one structure with elements of five classes, one of them a nested structure, and expects
// types and values back. The registry is needed on the reading side, where every element is
// created from its class name.
TEST(PacketXml, StructureKeepsItsElements)
{
    RegistryScope registry;
    CStructure s;
    // The elements are handed over as raw pointers, and the test deletes none of them.
    s.InsertElement(new CDoublePacket(2.5));
    s.InsertElement(new CStringPacket("имя"));
    // Two values from offset 8 end exactly at the full size of 10.
    auto* part = new CDoubleVectorPart(2, 10, 8);
    part->SetValue(1, 4);
    s.InsertElement(part);
    auto* matrix = new CDoubleMatrix;
    matrix->SetSize(2, 2);
    matrix->SetValue(1, 0, 3);
    s.InsertElement(matrix);
    auto* inner = new CStructure;
    inner->InsertElement(new CDoublePacket(-1));
    s.InsertElement(inner);

    AssertCapture asserts;
    const Written w = Write(s);
    EXPECT_EQ(w.result, 0);
    EXPECT_FALSE(w.element.HasAttribute("class"));
    CStructure back;
    EXPECT_EQ(back.DeserializeData(w.element), 0);
    // Neither writing nor reading complained; the capture was opened before both.
    EXPECT_TRUE(asserts.Expressions().empty());
    ASSERT_EQ(back.Count(), 5u);
    // Exact types are compared, since the part would also pass as a plain vector.
    for (std::uint32_t i = 0; i < 5; ++i)
        EXPECT_EQ(typeid(*back.Element(i)), typeid(*s.Element(i))) << i;
    EXPECT_EQ(dynamic_cast<CDoublePacket&>(*back.Element(0)).GetValue(), 2.5);
    EXPECT_STREQ(dynamic_cast<CStringPacket&>(*back.Element(1)).GetString(), "имя");
    auto& partBack = dynamic_cast<CDoubleVectorPart&>(*back.Element(2));
    EXPECT_EQ(Values(partBack), (std::vector<double>{0, 4}));
    EXPECT_EQ(partBack.Offset(), 8u);
    EXPECT_EQ(partBack.FullSize(), 10u);
    EXPECT_EQ(dynamic_cast<CDoubleMatrix&>(*back.Element(3)).GetValue(1, 0), 3.0);
    auto& innerBack = dynamic_cast<CStructure&>(*back.Element(4));
    ASSERT_EQ(innerBack.Count(), 1u);
    EXPECT_EQ(dynamic_cast<CDoublePacket&>(*innerBack.Element(0)).GetValue(), -1.0);
}

TEST(PacketXml, StructureReadingSkipsWhatIsNoPacket)
{
    RegistryScope registry;
    AssertCapture asserts;
    // The element without a class and the one with an unknown class cannot be created, so each is
    // skipped with one report. The child named "other" is passed over silently, although its class
    // is valid.
    auto dom = Parse(R"(<s>
        <element class="CDoublePacket" value="2"/>
        <element value="3"/>
        <element class="CNoSuchClass"/>
        <other class="CDoublePacket" value="4"/>
        <element class="CStringPacket" value="x"/>
    </s>)");
    CStructure s;
    // This element must be gone after reading: the count of 2 below covers only the elements
    // created from the XML.
    s.InsertElement(new CDoublePacket(0));
    EXPECT_EQ(s.DeserializeData(dom->DocumentElement()), 0);
    ASSERT_EQ(s.Count(), 2u);
    EXPECT_EQ(dynamic_cast<CDoublePacket&>(*s.Element(0)).GetValue(), 2.0);
    EXPECT_STREQ(dynamic_cast<CStringPacket&>(*s.Element(1)).GetString(), "x");
    EXPECT_EQ(asserts.Expressions(),
              (std::vector<std::string>{"element != NULL", "element != NULL"}));

    // Without elements the structure stays as it was.
    auto none = Parse("<s><other/></s>");
    EXPECT_EQ(s.DeserializeData(none->DocumentElement()), -1);
    EXPECT_EQ(s.Count(), 2u);
}

TEST(PacketXml, NullElementsAreReported)
{
    AssertCapture asserts;
    CDoublePacket number(1);
    CStringPacket text("t");
    CDoubleVector vector(1);
    CDoubleVectorPart part(1);
    CStructure structure;
    CDoubleMatrix matrix;
    const std::vector<CBasePacket*> packets = {&number, &text, &vector, &part, &structure, &matrix};
    for (CBasePacket* p : packets) {
        EXPECT_EQ(p->SerializeData(CXmlNode()), -1);
        EXPECT_EQ(p->DeserializeData(CXmlNode()), -1);
    }
    // Six packets with one writing and one reading attempt apiece make twelve identical reports.
    EXPECT_EQ(asserts.Expressions(), std::vector<std::string>(2 * packets.size(), "ANode"));
}

// The element given here is valid, so the -1 comes from the class itself, and the block keeps its
// 3 bytes.
TEST(PacketXml, PacketsWithoutXmlForm)
{
    auto dom = Parse(R"(<p value="1"/>)");
    CDataBlock block(3);
    EXPECT_EQ(block.SerializeData(dom->DocumentElement()), -1);
    EXPECT_EQ(block.DeserializeData(dom->DocumentElement()), -1);
    EXPECT_EQ(block.Size(), 3u);
}

TEST(PacketText, IsTheElementPacketWithTheData)
{
    // The temporary pointer owns the packet until the end of the full expression, so the packet is
    // alive during the call and freed afterwards.
    EXPECT_EQ(GetPacketText(std::make_unique<CDoublePacket>(1.5).get()), R"(<packet value="1.5"/>)");
    // A packet that refuses to be written still yields the empty element, while a null pointer
    // yields empty text.
    EXPECT_EQ(GetPacketText(std::make_unique<CDataBlock>(4).get()), "<packet/>");
    EXPECT_EQ(GetPacketText(std::make_unique<CStringPacket>("a&b").get()),
              R"(<packet value="a&amp;b"/>)");
    EXPECT_EQ(GetPacketText(nullptr), "");
}

// Builds a small message catalogue and checks that both packet texts and assert messages pass
// through it. It needs the msgfmt tool on the path.
TEST(PacketXml, TextsAreTranslatedInTheFrameworkDomain)
{
    namespace fs = std::filesystem;
    // The process id keeps test runs that share the temporary directory apart.
    const fs::path dir = fs::temp_directory_path() / ("flowcore_locale_" + std::to_string(::getpid()));
    fs::create_directories(dir / "en" / "LC_MESSAGES");
    {
        std::ofstream po(dir / "Plotara.po");
        // The entry with the empty msgid is the catalogue header; its charset declares the
        // Cyrillic keys as UTF-8.
        po << "msgid \"\"\nmsgstr \"Content-Type: text/plain; charset=UTF-8\\n\"\n\n"
              "msgid \"Частота\"\nmsgstr \"Frequency\"\n\n"
              "msgid \"Размерности столбцов матрицы различаются\"\nmsgstr \"Column sizes differ\"\n";
    }
    const std::string cmd = "msgfmt -o " + (dir / "en/LC_MESSAGES/Plotara.mo").string() + " " +
                            (dir / "Plotara.po").string();
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    const std::string savedDir = Platform::LocaleDir();
    ::setenv("LANGUAGE", "en", 1);
    // gettext ignores LANGUAGE while the message locale is plain "C", so another locale has to be
    // active before anything is looked up.
    ASSERT_NE(std::setlocale(LC_ALL, "C.UTF-8"), nullptr);
    Platform::SetLocaleDir(dir.string());

    auto dom = Parse(R"(<p><a value="Частота"/><b value="Время"/></p>)");
    CStringPacket text;
    text.DeserializeData(dom->DocumentElement().FirstChildElement("a"));
    // Copied into a string because the same packet is read again below.
    const std::string translated = text.GetString();
    text.DeserializeData(dom->DocumentElement().FirstChildElement("b"));
    // This text has no catalogue entry, so it comes back unchanged.
    const std::string untranslated = text.GetString();

    AssertCapture asserts;
    CDoubleMatrix m;
    m.SetSize(1, 2);
    CDoubleVector three(3);
    // Three rows do not fit a matrix with two, which raises the report whose text the catalogue
    // translates.
    m.InsertColumn(&three);
    const std::vector<std::string> reports = asserts.Expressions();

    ::unsetenv("LANGUAGE");
    // The results are already copied, so the settings and files are put back before the
    // comparisons.
    Platform::SetLocaleDir(savedDir);
    fs::remove_all(dir);

    EXPECT_EQ(translated, "Frequency");
    EXPECT_EQ(untranslated, "Время");
    EXPECT_EQ(reports, std::vector<std::string>{"Column sizes differ"});
}
