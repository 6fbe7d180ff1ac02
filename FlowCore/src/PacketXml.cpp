// XML forms of the packets. Each packet writes its data into an element the caller supplies and
// names; no packet writes its own `class` attribute.

#include <cctype>
#include <charconv>
#include <cstdint>
#include <limits>
#include <string>

#include "FlowCore/PacketTypes.h"
#include "FlowCore/Translate.h"
#include "OrbelanCommon/XMLLibrary.h"
#include "PacketAssert.h"
#include "Platform/Translate.h"

namespace FlowCore {

using PLCore::CXmlNode;

namespace {

// Guards the readers and writers below: a null element is reported under the caller's name, and
// the caller then returns -1 before it touches its data.
bool CheckNode(CXmlNode element, const char* function)
{
    if (element.IsNull()) {
        PLCore::Assert("ANode", kPacketUnit, function);
        return false;
    }
    return true;
}

// An unsigned 32-bit count written in decimal. Read as the integer readers do (leading white
// space, a sign, digits up to the first other character, no digits giving 0; an empty or
// missing value gives the default), but over the whole unsigned range; a negative number stands
// for its 32-bit complement.
std::uint32_t ReadCount(CXmlNode element, const char* xpath, std::uint32_t defaultValue)
{
    const std::string text = PLCore::GetNodeStringValue(element, xpath, "");
    if (text.empty())
        return defaultValue;
    const char* at = text.c_str();
    const char* end = at + text.size();
    // from_chars accepts neither white space nor a plus sign, nor a minus for an unsigned type, so
    // both are consumed by hand. The cast matters because isspace is undefined for negative char
    // values.
    while (at < end && std::isspace(static_cast<unsigned char>(*at)))
        ++at;
    bool negative = false;
    if (at < end && (*at == '+' || *at == '-'))
        negative = *at++ == '-';
    std::uint64_t value = 0;
    // Without digits from_chars leaves the 0 in place. It also leaves the value alone on overflow,
    // so the largest number has to be set here; it ends as 4294967295 when no minus precedes it.
    if (std::from_chars(at, end, value).ec == std::errc::result_out_of_range)
        value = std::numeric_limits<std::uint64_t>::max();
    // The cast keeps the low 32 bits: "-1" becomes 0 - 1 in 64 bits and then 4294967295.
    return static_cast<std::uint32_t>(negative ? 0 - value : value);
}

} // namespace

// ---- CStringPacket ---------------------------------------------------------------------------

int CStringPacket::SerializeData(CXmlNode element) const
{
    if (!CheckNode(element, "CStringPacket::SerializeData"))
        return -1;
    // GetString ends at the first NUL, so bytes of the block behind it are not written.
    PLCore::AddAttribute(element, "value", GetString());
    return 0;
}

int CStringPacket::DeserializeData(CXmlNode element)
{
    if (!CheckNode(element, "CStringPacket::DeserializeData"))
        return -1;
    const std::string text = PLCore::GetNodeStringValue(element, "@value", "");
    // The text passes through Tr on reading but is written as held, so whatever Tr made of it is
    // what a later SerializeData stores. A missing attribute gives an empty string.
    SetString(Tr(text).c_str());
    return 0;
}

// ---- CDoublePacket ---------------------------------------------------------------------------

int CDoublePacket::SerializeData(CXmlNode element) const
{
    if (!CheckNode(element, "CDoublePacket::SerializeData"))
        return -1;
    PLCore::AddAttribute(element, "value", m_value);
    return 0;
}

int CDoublePacket::DeserializeData(CXmlNode element)
{
    if (!CheckNode(element, "CDoublePacket::DeserializeData"))
        return -1;
    m_value = PLCore::GetNodeDoubleValue(element, "@value", 0.0);
    return 0;
}

// ---- CDoubleVector ---------------------------------------------------------------------------

int CDoubleVector::SerializeData(CXmlNode element) const
{
    if (!CheckNode(element, "CDoubleVector::SerializeData"))
        return -1;
    // An empty vector still writes the attribute, with empty text, which reads back as an empty
    // vector.
    PLCore::AddAttribute(element, "vector", VectorToText(m_data.get(), m_size));
    return 0;
}

int CDoubleVector::DeserializeData(CXmlNode element)
{
    if (!CheckNode(element, "CDoubleVector::DeserializeData"))
        return -1;
    // Parsing ends at the first item that is not a number, so the vector may come out shorter than
    // the text suggests. A missing attribute empties it.
    const std::vector<double> values =
        TextToVector(PLCore::GetNodeStringValue(element, "@vector", ""));
    resize(static_cast<std::uint32_t>(values.size()));
    for (std::uint32_t i = 0; i < m_size; ++i)
        m_data[i] = values[i];
    return 0;
}

// ---- CDoubleVectorPart -----------------------------------------------------------------------

int CDoubleVectorPart::SerializeData(CXmlNode element) const
{
    if (!CheckNode(element, "CDoubleVectorPart::SerializeData"))
        return -1;
    // Written as text because the values are unsigned: as an int, 4294967295 would appear as -1.
    // ReadCount is the counterpart that takes the whole range back.
    PLCore::AddAttribute(element, "offset", std::to_string(m_offset));
    PLCore::AddAttribute(element, "fullsize", std::to_string(m_fullSize));
    return CDoubleVector::SerializeData(element);
}

int CDoubleVectorPart::DeserializeData(CXmlNode element)
{
    if (!CheckNode(element, "CDoubleVectorPart::DeserializeData"))
        return -1;
    m_offset = ReadCount(element, "@offset", 0);
    m_fullSize = ReadCount(element, "@fullsize", Size());
    return CDoubleVector::DeserializeData(element);
}

// ---- CStructure ------------------------------------------------------------------------------

int CStructure::SerializeData(CXmlNode element) const
{
    // The result of an element is ignored, so a packet type without an XML form leaves a child
    // with only its class. Nested structures are written by the same call, one level deeper.
    if (!CheckNode(element, "CStructure::SerializeData"))
        return -1;
    for (const CBasePacket* packet : m_elements) {
        CXmlNode child = PLCore::AddElement(element, "element");
        // The class tells the reader what to create.
        PLCore::AddAttribute(child, "class", packet->ClassName());
        packet->SerializeData(child);
    }
    return 0;
}

int CStructure::DeserializeData(CXmlNode element)
{
    if (!CheckNode(element, "CStructure::DeserializeData"))
        return -1;
    // Checked before Clear, so an element without children returns -1 and leaves the held packets
    // untouched. The XML of an empty structure therefore reads back as -1.
    const std::vector<CXmlNode> children = element.ChildElements("element");
    if (children.empty())
        return -1;
    Clear();
    for (const CXmlNode& child : children) {
        CSerializableObject* object = CClassFactory::Create(child);
        auto* packet = dynamic_cast<CBasePacket*>(object);
        // An object of another kind is deleted here, because InsertElement sees only the null
        // pointer and could not free it.
        if (!packet)
            delete object;
        InsertElement(packet, -1);   // reports a null packet
    }
    return 0;
}

// ---- CDoubleMatrix ---------------------------------------------------------------------------

int CDoubleMatrix::SerializeData(CXmlNode element) const
{
    if (!CheckNode(element, "CDoubleMatrix::SerializeData"))
        return -1;
    // For information only: DeserializeData counts the "column" children and does not read this
    // attribute.
    PLCore::AddAttribute(element, "columns", static_cast<int>(Cols()));
    for (std::uint32_t i = 0; i < Cols(); ++i) {
        CXmlNode child = PLCore::AddElement(element, "column");
        const CDoubleVector* column = (*this)[i];
        // Writes the values alone instead of calling the column's own SerializeData, so a
        // CDoubleVectorPart loses its offset and full size and comes back as a plain vector.
        PLCore::AddAttribute(child, "vector",
                             CDoubleVector::VectorToText(column->Data(), column->Size()));
    }
    return 0;
}

// Replaces all columns, but only once at least one "column" child is found; otherwise it returns
// -1 and the matrix stays as it was.
int CDoubleMatrix::DeserializeData(CXmlNode element)
{
    if (!CheckNode(element, "CDoubleMatrix::DeserializeData"))
        return -1;
    const std::vector<CXmlNode> children = element.ChildElements("column");
    if (children.empty())
        return -1;
    Clear();
    for (const CXmlNode& child : children) {
        auto* column = new CDoubleVector();
        column->CDoubleVector::DeserializeData(child);
        // An empty column is reported but still offered to InsertColumn, which takes it if it
        // comes first or the others are empty too.
        if (column->Size() == 0)
            PLCore::Assert("DV->Size()!=0", kPacketUnit, "CDoubleMatrix::DeserializeData");
        // Lengths 3, 3 and 2 leave a matrix of two columns, and the result is still 0.
        if (InsertColumn(column, -1) != 0)
            delete column;   // refused: another length than the first column
    }
    return 0;
}

// ---- free functions --------------------------------------------------------------------------

std::string GetPacketText(const CBasePacket* packet)
{
    // A null packet gives empty text. A packet without an XML form gives a bare "packet" element,
    // since the result of SerializeData is not looked at.
    if (!packet)
        return {};
    PLCore::CXmlDom document;
    CXmlNode element = PLCore::AddElement(document.DocumentNode(), "packet");
    packet->SerializeData(element);
    return element.Xml();
}

} // namespace FlowCore
