/*
 * Implements the packet values that plugins exchange: byte blocks, strings, numbers, vectors, and
 * the structures and matrices that own other packets. Packet objects take their memory from
 * PacketPool, while blocks and vectors hold their contents in separate heap arrays. CopyPacket
 * duplicates a packet through the virtual Copy of its type, and containers copy their elements
 * that way, so a copy shares no element with its source. Insertion hands a packet over only when
 * it returns 0, and extraction hands it back to the caller. The XML halves of these classes rely
 * on the text conversion and the insertion rules kept here.
 */
#include "FlowCore/PacketTypes.h"
#include "FlowCore/Translate.h"

#include <algorithm>
#include <charconv>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <locale.h>
#include <new>
#include <stdexcept>

#include "FlowCore/DevCommand.h"
#include "OrbelanCommon/Diagnostics.h"
#include "Platform/Translate.h"
#include "PacketAssert.h"
#include "PacketPool.h"

namespace FlowCore {

// ---- CBasePacket -----------------------------------------------------------------------------

CBasePacket::CBasePacket() = default;

// A type that does not override this pair has no XML form, and -1 tells the caller so.
int CBasePacket::SerializeData(PLCore::CXmlNode element) const
{
    return -1;
}

int CBasePacket::DeserializeData(PLCore::CXmlNode element)
{
    return -1;
}

CBasePacket::~CBasePacket() = default;

void* CBasePacket::operator new(std::size_t size)
{
    return PacketPool::Allocate(size);
}

// The pool needs the same size that Allocate got. When a packet is deleted through a base pointer,
// the language passes the size of the real type only if the destructor is virtual.
void CBasePacket::operator delete(void* block, std::size_t size) noexcept
{
    PacketPool::Free(block, size);
}

std::size_t PacketPoolKeptBlocks()
{
    return PacketPool::KeptBlocks();
}

// The caller owns the result. A copy that is not a packet is reported, deleted and turned into
// null, so callers must be ready for null.
CBasePacket* CBasePacket::CopyPacket() const
{
    CReplicableObject* copy = Copy();
    auto* packet = dynamic_cast<CBasePacket*>(copy);
    if (!packet) {
        PLCore::Assert("pkt", kPacketUnit, "CBasePacket::CopyPacket");
        delete copy;
    }
    return packet;
}

// ---- CDataBlock ------------------------------------------------------------------------------

CDataBlock::CDataBlock(std::uint32_t size)
{
    SetBlockSize(size);
}

CDataBlock::CDataBlock(const CDataBlock* source)
{
    if (source)
        AssignBytes(source->Block(), source->Size());
}

CDataBlock::~CDataBlock() = default;

CDataBlock* CDataBlock::Copy() const
{
    return new CDataBlock(this);
}

// Keeps the contents when the size is unchanged; any other size drops them and gives zeroed bytes.
// Size 0 leaves no block at all, so Block() is null then.
int CDataBlock::SetBlockSize(std::uint32_t size)
{
    if (size == m_size)
        return 0;
    m_block.reset();
    // Zeroed before the allocation, so that a throwing new leaves an empty block and not a size
    // without memory.
    m_size = 0;
    if (size > 0) {
        m_block.reset(new std::uint8_t[size]());
        m_size = size;
    }
    return 0;
}

// Null bytes or size 0 empty the block. The source may overlap this block only while the size
// stays the same, because another size frees the old memory before the copy.
void CDataBlock::AssignBytes(const std::uint8_t* bytes, std::uint32_t size)
{
    if (size == 0 || !bytes) {
        SetBlockSize(0);
        return;
    }
    if (size != m_size)
        SetBlockSize(size);
    std::memmove(m_block.get(), bytes, size);
}

// ---- CStringPacket ---------------------------------------------------------------------------

CStringPacket::CStringPacket(const char* text)
{
    SetString(text);
}

// Makes sure a NUL lies inside the block, since GetString hands out the raw bytes. The two bytes
// "ab" become three, an empty source becomes a single NUL, and bytes that already hold a NUL
// anywhere stay as they are.
CStringPacket::CStringPacket(const CDataBlock* source) : CDataBlock(source)
{
    const std::uint8_t* bytes = Block();
    if (!bytes || !std::memchr(bytes, 0, Size())) {
        // Keep the bytes and add the terminating NUL they lack.
        std::vector<std::uint8_t> text(bytes, bytes + Size());
        text.push_back(0);
        AssignBytes(text.data(), static_cast<std::uint32_t>(text.size()));
    }
}

CStringPacket* CStringPacket::Copy() const
{
    return new CStringPacket(this);
}

// The terminating NUL counts towards the size: "abc" makes a block of 4 bytes, and null is stored
// like "" as 1 byte.
void CStringPacket::SetString(const char* text)
{
    if (!text)
        text = "";
    const std::size_t length = std::strlen(text);
    AssignBytes(reinterpret_cast<const std::uint8_t*>(text),
                static_cast<std::uint32_t>(length + 1));
}

// The pointer leads into the packet's own block and is valid only until the block is replaced or
// the packet deleted.
const char* CStringPacket::GetString() const
{
    const std::uint8_t* bytes = Block();
    return bytes ? reinterpret_cast<const char*>(bytes) : "";
}

// ---- CDoublePacket ---------------------------------------------------------------------------

CDoublePacket::CDoublePacket(double value) : m_value(value) {}

CDoublePacket* CDoublePacket::Copy() const
{
    return new CDoublePacket(m_value);
}

double CDoublePacket::GetValue() const
{
    return m_value;
}

void CDoublePacket::SetValue(double value)
{
    m_value = value;
}

// ---- CDoubleVector ---------------------------------------------------------------------------

CDoubleVector::CDoubleVector(std::uint32_t size)
{
    resize(size);
}

CDoubleVector::~CDoubleVector() = default;

CDoubleVector* CDoubleVector::Copy() const
{
    auto* copy = new CDoubleVector();
    copy->CopyValuesFrom(*this);
    return copy;
}

std::uint32_t CDoubleVector::Size() const
{
    return m_size;
}

double* CDoubleVector::Data() const
{
    return m_data.get();
}

// Old values are dropped even when the size is the same; the new ones are all zero. Pointers from
// Data() are invalid afterwards.
void CDoubleVector::resize(std::uint32_t size)
{
    // Empty first, so that a failed allocation leaves an empty vector.
    m_data.reset();
    m_size = 0;
    if (size > 0) {
        m_data.reset(new (std::nothrow) double[size]());
        if (!m_data)
            throw std::bad_alloc();
        m_size = size;
    }
}

// `other` must be a different object, because resize discards this vector's values before they are
// copied.
void CDoubleVector::CopyValuesFrom(const CDoubleVector& other)
{
    resize(other.m_size);
    if (m_size)
        std::copy(other.m_data.get(), other.m_data.get() + m_size, m_data.get());
}

std::string CDoubleVector::VectorToText(const double* values, std::uint32_t count)
{
    std::string text;
    char buffer[64];
    for (std::uint32_t i = 0; i < count; ++i) {
        if (i)
            text.push_back(' ');
        const auto result = std::to_chars(buffer, buffer + sizeof buffer, values[i],
                                          std::chars_format::general, 13);
        text.append(buffer, result.ptr);
    }
    return text;
}

namespace {

// Created once on first use and kept for the life of the process. With it strtod_l expects a
// decimal point even where the process locale uses a comma.
locale_t ClassicLocale()
{
    static const locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    return locale;
}

} // namespace

// Reads numbers until one cannot be parsed and drops the rest without a report: "1 2.5 x 3" gives
// 1 and 2.5. White space between items is skipped by strtod_l itself.
std::vector<double> CDoubleVector::TextToVector(const std::string& text)
{
    std::vector<double> values;
    const char* at = text.c_str();
    for (;;) {
        char* end = nullptr;
        const double value = strtod_l(at, &end, ClassicLocale());
        if (end == at)
            break;   // the end of the text, or an item that is not a number
        values.push_back(value);
        at = end;
    }
    return values;
}

// ---- CDoubleVectorPart -----------------------------------------------------------------------

CDoubleVectorPart::CDoubleVectorPart(std::uint32_t size, std::uint32_t fullSize,
                                     std::uint32_t offset)
    : CDoubleVector(size), m_fullSize(fullSize ? fullSize : size), m_offset(offset)
{
    // Summed in 64 bits, since offset 4294967295 plus size 1 would wrap to 0 in 32 bits and pass.
    // A full size of 0 has already been replaced by the part's own size.
    if (std::uint64_t(m_offset) + size > m_fullSize)
        PLCore::Assert("Offset+VecSize<=FullSize", kPacketUnit,
                       "CDoubleVectorPart::CDoubleVectorPart");
}

// CopyValuesFrom carries only the values, so each further field of the part has to be copied here
// by hand.
CDoubleVectorPart* CDoubleVectorPart::Copy() const
{
    auto* copy = new CDoubleVectorPart();
    copy->CopyValuesFrom(*this);
    copy->m_fullSize = m_fullSize;
    copy->m_offset = m_offset;
    return copy;
}

std::uint32_t CDoubleVectorPart::FullSize() const
{
    return m_fullSize;
}

std::uint32_t CDoubleVectorPart::Offset() const
{
    return m_offset;
}

void CDoubleVectorPart::SetFullSize(std::uint32_t fullSize)
{
    m_fullSize = fullSize;
}

void CDoubleVectorPart::SetOffset(std::uint32_t offset)
{
    m_offset = offset;
}

// ---- CStructure ------------------------------------------------------------------------------

CStructure::CStructure() = default;

CStructure::~CStructure()
{
    Clear();
}

// Deep copy: each element is duplicated with its own type. An element whose copy comes back null
// is reported by InsertElement and left out.
CStructure* CStructure::Copy() const
{
    auto* copy = new CStructure();
    for (const CBasePacket* element : m_elements)
        copy->InsertElement(element->CopyPacket(), -1);
    return copy;
}

// Takes ownership only when it returns 0; after -1 the element still belongs to the caller. In a
// matrix, an element that is not a vector becomes null in the cast and is refused by InsertColumn.
int CStructure::InsertElement(CBasePacket* element, int position)
{
    if (!element) {
        PLCore::Assert("element != NULL", kPacketUnit, "CStructure::InsertElement");
        return -1;
    }
    // A matrix holds only columns of its own length, however they are handed in.
    if (auto* matrix = dynamic_cast<CDoubleMatrix*>(this))
        return matrix->InsertColumn(dynamic_cast<CDoubleVector*>(element), position);
    return InsertOwned(element, position);
}

// Stores without checking type or length, so callers must have done that. With 3 elements,
// positions 0 to 3 insert, -1 appends, and 4 is reported and then appended as well.
int CStructure::InsertOwned(CBasePacket* element, int position)
{
    // The count is cast to a signed type because an unsigned comparison would turn -1 into a huge
    // position.
    if (position < -1 || position > static_cast<long long>(m_elements.size())) {
        PLCore::Assert("position <= Count()", kPacketUnit, "CStructure::InsertElement");
        position = -1;
    }
    if (position == -1)
        m_elements.push_back(element);
    else
        m_elements.insert(m_elements.begin() + position, element);
    return 0;
}

// The structure keeps ownership of the result. A bad index is reported and gives null, whereas
// ExtractElement throws.
CBasePacket* CStructure::Element(std::uint32_t index) const
{
    if (index >= m_elements.size()) {
        PLCore::Assert("index < elements.size()", kPacketUnit, "CStructure::Element");
        return nullptr;
    }
    return m_elements[index];
}

// Ownership passes to the caller, and later elements move down by one index.
CBasePacket* CStructure::ExtractElement(std::uint32_t index)
{
    if (!Element(index))
        throw std::out_of_range("vector");
    CBasePacket* element = m_elements[index];
    m_elements.erase(m_elements.begin() + index);
    return element;
}

int CStructure::DeleteElement(std::uint32_t index)
{
    delete ExtractElement(index);
    return 0;
}

std::uint32_t CStructure::Count() const
{
    return static_cast<std::uint32_t>(m_elements.size());
}

void CStructure::Clear()
{
    // Each pointer leaves the list before its packet is deleted, so the list never holds a dead
    // one.
    while (!m_elements.empty()) {
        CBasePacket* last = m_elements.back();
        m_elements.pop_back();
        delete last;
    }
}

// ---- CDoubleMatrix ---------------------------------------------------------------------------

CDoubleMatrix::CDoubleMatrix() = default;

CDoubleMatrix::~CDoubleMatrix() = default;

// Columns keep their own type, so a CDoubleVectorPart stays one. A copy that is not a vector, or
// that InsertColumn refuses, is deleted here because nobody else owns it.
CDoubleMatrix* CDoubleMatrix::Copy() const
{
    auto* copy = new CDoubleMatrix();
    for (std::uint32_t i = 0; i < Cols(); ++i) {
        CBasePacket* column = Element(i)->CopyPacket();
        auto* vec = dynamic_cast<CDoubleVector*>(column);
        if (!vec) {
            PLCore::Assert("vec != NULL", kPacketUnit, "CDoubleMatrix::Copy");
            delete column;
            continue;
        }
        if (copy->InsertColumn(vec, -1) != 0)
            delete vec;
    }
    return copy;
}

// The first column fixes the number of rows: after one of length 3, a column of length 4 is
// refused with -1 and stays with the caller.
int CDoubleMatrix::InsertColumn(CDoubleVector* column, int position)
{
    if (!column) {
        PLCore::Assert("column != NULL", kPacketUnit, "CDoubleMatrix::InsertColumn");
        return -1;
    }
    if (Cols() > 0 && column->Size() != Rows()) {
        const std::string text = Tr("Размерности столбцов матрицы различаются");
        PLCore::Assert(text.c_str(), kPacketUnit, "CDoubleMatrix::InsertColumn");
        return -1;
    }
    return InsertOwned(column, position);
}

// The static cast relies on InsertElement and InsertColumn letting in nothing but vectors. A bad
// index gives null.
CDoubleVector* CDoubleMatrix::operator[](std::uint32_t index)
{
    return static_cast<CDoubleVector*>(Element(index));
}

const CDoubleVector* CDoubleMatrix::operator[](std::uint32_t index) const
{
    return static_cast<const CDoubleVector*>(Element(index));
}

CDoubleVector* CDoubleMatrix::RemoveColumn(std::uint32_t index)
{
    return static_cast<CDoubleVector*>(ExtractElement(index));
}

int CDoubleMatrix::DeleteColumn(std::uint32_t index)
{
    return DeleteElement(index);
}

std::uint32_t CDoubleMatrix::Cols() const
{
    return Count();
}

// Taken from the first column, so a matrix without columns has 0 rows whatever SetSize was given.
std::uint32_t CDoubleMatrix::Rows() const
{
    return Count() ? (*this)[0]->Size() : 0;
}

// Unchanged dimensions keep the values; any other call deletes all columns and starts from zeros,
// so growing from 2 to 3 columns preserves nothing.
int CDoubleMatrix::SetSize(std::uint32_t cols, std::uint32_t rows)
{
    if (cols == Cols() && rows == Rows())
        return 0;
    Clear();
    for (std::uint32_t i = 0; i < cols; ++i)
        InsertOwned(new CDoubleVector(rows), -1);
    return 0;
}

double CDoubleMatrix::GetValue(std::uint32_t col, std::uint32_t row) const
{
    const CDoubleVector* column = (*this)[col];
    return column ? column->GetValue(row) : 0.0;
}

// A bad column is reported by Element and nothing is written; the result is 0 in that case too.
int CDoubleMatrix::SetValue(std::uint32_t col, std::uint32_t row, double value)
{
    if (CDoubleVector* column = (*this)[col])
        column->SetValue(row, value);
    return 0;
}

// ---- free functions --------------------------------------------------------------------------

void RegisterPacketTypes()
{
    // CStructure::DeserializeData creates its elements through this factory.
    CClassFactory::RegisterClassA(MetaClassOf<CStringPacket>());
    CClassFactory::RegisterClassA(MetaClassOf<CDataBlock>());
    CClassFactory::RegisterClassA(MetaClassOf<CDevCommand>());
    CClassFactory::RegisterClassA(MetaClassOf<CDoubleVector>());
    CClassFactory::RegisterClassA(MetaClassOf<CDoubleVectorPart>());
    CClassFactory::RegisterClassA(MetaClassOf<CDoubleMatrix>());
    CClassFactory::RegisterClassA(MetaClassOf<CDoublePacket>());
    CClassFactory::RegisterClassA(MetaClassOf<CStructure>());
}

int GlobalPacketsCount()
{
    return 0;
}

CBasePacket* GlobalPacketsPacket(int)
{
    return nullptr;
}

const char* GlobalPacketsModule(int)
{
    return "";
}

} // namespace FlowCore
