#pragma once
// The packets nodes exchange through link points. Packets are heap objects owned by whoever
// holds the pointer; every packet is deleted through its virtual destructor.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "FlowCore/Export.h"
#include "FlowCore/Object.h"
#include "OrbelanCommon/Matrix.h"

namespace FlowCore {

// Base of every packet: copyable, with an XML form, with an alive marker. Abstract.
class FLOWCORE_API CBasePacket : public CSerializableObject,
                                 public CReplicableObject,
                                 public CAllocationChecker {
public:
    CBasePacket();
    // No XML form: -1.
    int SerializeData(PLCore::CXmlNode element) const override;
    int DeserializeData(PLCore::CXmlNode element) override;
    ~CBasePacket() override;
    // Copy() as a packet; null (reported) when the copy is not a packet. The caller owns it.
    virtual CBasePacket* CopyPacket() const;

    // Packet objects come from a per-thread pool of small blocks: a packet made where another
    // was deleted costs no heap allocation.
    static void* operator new(std::size_t size);
    static void operator delete(void* block, std::size_t size) noexcept;
    // Placement forms stay as they are.
    static void* operator new(std::size_t, void* where) noexcept { return where; }
    static void operator delete(void*, void*) noexcept {}
};

// Blocks the calling thread keeps for packet objects (inspection).
FLOWCORE_API std::size_t PacketPoolKeptBlocks();

// A packet owning one byte block.
class FLOWCORE_API CDataBlock : public CBasePacket {
    PL_CLASS_NAME(CDataBlock)
public:
    // A block of `size` bytes, all zero.
    explicit CDataBlock(std::uint32_t size = 0);
    // A copy of `source`'s bytes (an empty block for null).
    explicit CDataBlock(const CDataBlock* source);
    CDataBlock(const CDataBlock&) = delete;
    CDataBlock& operator=(const CDataBlock&) = delete;
    ~CDataBlock() override;

    CDataBlock* Copy() const override;

    // A different size replaces the block by a new one of zeros (the old bytes are lost); the
    // same size keeps the bytes.
    int SetBlockSize(std::uint32_t size);
    // The block's address; null while the size is 0.
    std::uint8_t* Block() { return m_block.get(); }
    const std::uint8_t* Block() const { return m_block.get(); }
    std::uint32_t Size() const { return m_size; }

protected:
    // Replaces the block by a copy of `size` bytes at `bytes`.
    void AssignBytes(const std::uint8_t* bytes, std::uint32_t size);

private:
    std::unique_ptr<std::uint8_t[]> m_block;
    std::uint32_t m_size = 0;
};

// A text packet: the block holds the text and its terminating NUL, never less than the NUL.
class FLOWCORE_API CStringPacket : public CDataBlock {
    PL_CLASS_NAME(CStringPacket)
public:
    // The text copied with its NUL; null gives the empty text.
    explicit CStringPacket(const char* text = nullptr);
    explicit CStringPacket(std::nullptr_t) : CStringPacket(static_cast<const char*>(nullptr)) {}
    // A copy of `source`'s bytes; a NUL is appended when they hold none.
    explicit CStringPacket(const CDataBlock* source);

    // Attribute `value`: the text.
    int SerializeData(PLCore::CXmlNode element) const override;
    // Attribute `value` (empty when missing), translated in the framework's text domain.
    int DeserializeData(PLCore::CXmlNode element) override;
    CStringPacket* Copy() const override;

    void SetString(const char* text);
    // The text; "" when the block is empty.
    const char* GetString() const;
};

// A number.
class FLOWCORE_API CDoublePacket : public CBasePacket {
    PL_CLASS_NAME(CDoublePacket)
public:
    explicit CDoublePacket(double value = 0.0);

    // Attribute `value`.
    int SerializeData(PLCore::CXmlNode element) const override;
    // Attribute `value`, 0.0 when missing or not a number.
    int DeserializeData(PLCore::CXmlNode element) override;
    CDoublePacket* Copy() const override;

    virtual double GetValue() const;
    virtual void SetValue(double value);

private:
    double m_value;
};

// A vector of numbers, kept in one contiguous block.
class FLOWCORE_API CDoubleVector : public CBasePacket {
    PL_CLASS_NAME(CDoubleVector)
public:
    // `size` elements, all 0.0. Throws std::bad_alloc when the storage cannot be had.
    explicit CDoubleVector(std::uint32_t size = 0);
    CDoubleVector(const CDoubleVector&) = delete;
    CDoubleVector& operator=(const CDoubleVector&) = delete;
    ~CDoubleVector() override;

    // Attribute `vector`: the values in the classic locale, see VectorToText.
    int SerializeData(PLCore::CXmlNode element) const override;
    // Attribute `vector`; a missing attribute gives an empty vector.
    int DeserializeData(PLCore::CXmlNode element) override;
    CDoubleVector* Copy() const override;

    virtual std::uint32_t Size() const;
    // The first element (the rest follow it); null when empty.
    virtual double* Data() const;

    // Discards the values: `size` elements, all 0.0 (no storage for 0). Throws std::bad_alloc,
    // leaving the vector empty, when the storage cannot be had (also in sanitizer builds that
    // let the allocator answer null).
    void resize(std::uint32_t size);
    // No range check: callers keep `index` below Size().
    double GetValue(std::uint32_t index) const { return m_data[index]; }
    void SetValue(std::uint32_t index, double value) { m_data[index] = value; }

    // The vector text: each value as "%.13g" in the classic locale, single spaces between.
    static std::string VectorToText(const double* values, std::uint32_t count);
    // White-space separated numbers in the classic locale, up to the end or the first item that
    // is not a number.
    static std::vector<double> TextToVector(const std::string& text);

protected:
    void CopyValuesFrom(const CDoubleVector& other);

private:
    std::unique_ptr<double[]> m_data;
    std::uint32_t m_size = 0;
};

// A vector that is a window of a longer vector: `Offset` is the index of its first value in the
// whole, `FullSize` the length of the whole.
class FLOWCORE_API CDoubleVectorPart : public CDoubleVector {
    PL_CLASS_NAME(CDoubleVectorPart)
public:
    // `size` zeros; a full size of 0 stands for `size`. Offset + size above the full size is
    // reported (the object is kept as built).
    explicit CDoubleVectorPart(std::uint32_t size = 0, std::uint32_t fullSize = 0,
                               std::uint32_t offset = 0);

    // Attributes `offset`, `fullsize`, then the vector's `vector`.
    int SerializeData(PLCore::CXmlNode element) const override;
    // `offset` (default 0), `fullsize` (default: the element count before reading), the vector.
    int DeserializeData(PLCore::CXmlNode element) override;
    CDoubleVectorPart* Copy() const override;

    virtual std::uint32_t FullSize() const;
    virtual std::uint32_t Offset() const;
    virtual void SetFullSize(std::uint32_t fullSize);
    virtual void SetOffset(std::uint32_t offset);

private:
    std::uint32_t m_fullSize;
    std::uint32_t m_offset;
};

// An ordered list of owned packets of any classes.
class FLOWCORE_API CStructure : public CBasePacket {
    PL_CLASS_NAME(CStructure)
public:
    CStructure();
    CStructure(const CStructure&) = delete;
    CStructure& operator=(const CStructure&) = delete;
    ~CStructure() override;

    // One child `element` per element, each holding the element's class and XML form.
    int SerializeData(PLCore::CXmlNode element) const override;
    // The children named `element`, each created by the class factory from its `class`; -1 and
    // no change when there are none.
    int DeserializeData(PLCore::CXmlNode element) override;
    // A deep copy.
    CStructure* Copy() const override;

    // Takes ownership of `element` and inserts it before `position` (-1: at the end). Null is
    // refused (-1). A position outside 0..Count() is reported and appends. A matrix takes only
    // columns (CDoubleMatrix::InsertColumn); what it refuses stays the caller's.
    int InsertElement(CBasePacket* element, int position = -1);
    // The element, still owned by the structure; null (reported) for an index not below Count().
    CBasePacket* Element(std::uint32_t index) const;
    // Removes the element and hands it to the caller. A bad index is reported and then throws
    // std::out_of_range.
    CBasePacket* ExtractElement(std::uint32_t index);
    int DeleteElement(std::uint32_t index);
    std::uint32_t Count() const;
    // Deletes every element, last first.
    void Clear();

protected:
    // Inserts a non-null element without further checks.
    int InsertOwned(CBasePacket* element, int position);

private:
    std::vector<CBasePacket*> m_elements;
};

// Columns of numbers, each a CDoubleVector, all of one length. Column index first, row second.
class FLOWCORE_API CDoubleMatrix : public CStructure, public PLCore::ICustomMatrix<double> {
    PL_CLASS_NAME(CDoubleMatrix)
public:
    CDoubleMatrix();
    ~CDoubleMatrix() override;

    // Attribute `columns`, then one child `column` per column holding its vector form.
    int SerializeData(PLCore::CXmlNode element) const override;
    // The children named `column`, each a column; -1 and no change when there are none.
    int DeserializeData(PLCore::CXmlNode element) override;
    CDoubleMatrix* Copy() const override;

    // Takes ownership of `column` and inserts it before `position` (-1: at the end). A null
    // column, or one whose size differs from Rows() in a matrix with columns, is refused with -1
    // and stays the caller's.
    int InsertColumn(CDoubleVector* column, int position = -1);
    // The column, owned by the matrix; null (reported) for a bad index.
    CDoubleVector* operator[](std::uint32_t index);
    const CDoubleVector* operator[](std::uint32_t index) const;
    // Detaches the column and hands it to the caller.
    CDoubleVector* RemoveColumn(std::uint32_t index);
    int DeleteColumn(std::uint32_t index);

    std::uint32_t Cols() const override;
    // The length of column 0; 0 without columns.
    std::uint32_t Rows() const override;
    // Unchanged when both sizes match; otherwise `cols` new columns of `rows` zeros.
    int SetSize(std::uint32_t cols, std::uint32_t rows) override;
    // Indexes are not checked beyond the column's existence.
    double GetValue(std::uint32_t col, std::uint32_t row) const override;
    int SetValue(std::uint32_t col, std::uint32_t row, double value) override;

private:
    // Columns go in through InsertColumn.
    using CStructure::InsertElement;
};

// Registers the packet classes in the class factory; called once at start-up.
FLOWCORE_API void RegisterPacketTypes();

// The packet's XML form as text: an element "packet" filled by its SerializeData.
FLOWCORE_API std::string GetPacketText(const CBasePacket* packet);

// No registry of live packets is kept: the count is 0, the packet null, the module empty.
FLOWCORE_API int GlobalPacketsCount();
FLOWCORE_API CBasePacket* GlobalPacketsPacket(int index);
FLOWCORE_API const char* GlobalPacketsModule(int index);

} // namespace FlowCore
