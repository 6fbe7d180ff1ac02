/*
 * Converts automation values, object references and argument lists to bytes and back. Each value
 * is a type byte followed by its payload, and arrays recurse into their elements. The write and
 * read functions follow the same field order, so a change to the layout has to be made in both,
 * and in EncodedSize() too. Object references go through the ObjectCodec, which swaps pointers for
 * handles. Writers rely on Sendable() having passed, while readers check each count against the
 * bytes left before using it.
 */
#include "WireCodec.h"

namespace Platform::wire {

namespace {
// Frames up to this size keep their buffer for the thread's next frame; a larger one gives its
// memory back when done.
constexpr std::size_t kKeptFrameBuffer = 1u << 20;

// `busy` is set while an Out on this thread is using `bytes`; a second Out then falls back to its
// own string.
struct FrameBuffer {
    std::string bytes;
    bool busy = false;
};
thread_local FrameBuffer t_frame;
} // namespace

Out::Out(Msg type)
{
    if (!t_frame.busy) {
        t_frame.busy = true;
        m_shared = true;
        m_b = &t_frame.bytes;
        // clear() empties the string but keeps its capacity, which is what saves the allocation
        // for the next frame.
        m_b->clear();
    } else {
        m_b = &m_own;
    }
    // Leaves room for the length, which finish() stores once the body is complete; bodySize()
    // subtracts these four bytes.
    m_b->resize(4);
    u8(static_cast<std::uint8_t>(type));
}

Out::~Out()
{
    // An Out with its own string must not clear `busy`, because the outer frame is still using the
    // shared buffer.
    if (!m_shared)
        return;
    // Swapping with an empty string frees the memory; clear() would keep the capacity.
    if (t_frame.bytes.capacity() > kKeptFrameBuffer)
        std::string().swap(t_frame.bytes);
    t_frame.busy = false;
}

// For example, an array holding an Int and the string "ab" takes 5 + 5 + 7 = 17 bytes. A null
// object is counted as 10 although it needs only 2.
std::size_t EncodedSize(const Variant& v)
{
    switch (v.type()) {
    case VarType::Empty:
    case VarType::ByRef: return 1;
    case VarType::Bool: return 1 + 2;
    case VarType::Int: return 1 + 4;
    case VarType::Double: return 1 + 8;
    case VarType::String: return 1 + 4 + v.stringValue().size();
    case VarType::Object: return 1 + 1 + 8;
    case VarType::DoubleArray: return 1 + 4 + 8 * v.doubles().size();
    case VarType::VariantArray: {
        std::size_t n = 1 + 4;
        for (const Variant& e : v.variants())
            n += EncodedSize(e);
        return n;
    }
    }
    return 1;
}

bool Sendable(const Variant& v, int depth)
{
    // The same limit as in ReadValue(), so a value that passes here is not refused by the reader
    // for its depth.
    if (depth > kMaxNesting)
        return false;
    switch (v.type()) {
    case VarType::ByRef:
        return false;
    case VarType::VariantArray:
        for (const Variant& e : v.variants())
            if (!Sendable(e, depth + 1))
                return false;
        return true;
    default:
        return true;
    }
}

void WriteRef(Out& out, const Ptr<IDispatch>& object, ObjectCodec& codec)
{
    if (!object) {
        out.u8(0);
        return;
    }
    std::uint8_t owner = 0;
    std::uint64_t handle = 0;
    codec.put(object, owner, handle);
    out.u8(owner);
    out.u64(handle);
}

void WriteValue(Out& out, const Variant& v, ObjectCodec& codec)
{
    out.u8(static_cast<std::uint8_t>(v.type()));
    switch (v.type()) {
    case VarType::Empty:
    // A ByRef would leave a bare type byte that ReadValue() rejects, hence the need for Sendable()
    // beforehand.
    case VarType::ByRef:
        break;
    case VarType::Bool: out.i16(v.boolValue()); break;
    case VarType::Int: out.i32(v.intValue()); break;
    case VarType::Double: out.f64(v.doubleValue()); break;
    case VarType::String: out.str(v.stringValue()); break;
    case VarType::Object: WriteRef(out, v.objectValue(), codec); break;
    case VarType::DoubleArray:
        out.u32(static_cast<std::uint32_t>(v.doubles().size()));
        out.f64s(v.doubles().data(), v.doubles().size());
        break;
    case VarType::VariantArray:
        out.u32(static_cast<std::uint32_t>(v.variants().size()));
        for (const Variant& e : v.variants())
            WriteValue(out, e, codec);
        break;
    }
}

bool WriteArgs(Out& out, const std::vector<Variant>& args, ObjectCodec& codec)
{
    // Every argument is checked before the first byte goes out, so a refusal also leaves the codec
    // without handles to take back.
    for (const Variant& a : args) {
        if (a.type() == VarType::ByRef ? !a.refTarget() || !Sendable(a.deref()) : !Sendable(a))
            return false;
    }
    out.u32(static_cast<std::uint32_t>(args.size()));
    for (const Variant& a : args) {
        // The flag is a separate byte ahead of the value: a reference to an Int travels as 1 + 1 +
        // 4 = 6 bytes.
        const bool byRef = a.type() == VarType::ByRef;
        out.u8(byRef ? 1 : 0);
        WriteValue(out, a.deref(), codec);
    }
    return true;
}

bool ReadRef(In& in, Ptr<IDispatch>& object, ObjectCodec& codec)
{
    std::uint8_t owner = 0;
    if (!in.u8(owner))
        return false;
    if (owner == 0) {
        object.reset();
        return true;
    }
    std::uint64_t handle = 0;
    if ((owner != 1 && owner != 2) || !in.u64(handle))
        return false;
    return codec.get(owner, handle, object);
}

bool ReadValue(In& in, Variant& v, ObjectCodec& codec, int depth)
{
    if (depth > kMaxNesting)
        return false;
    std::uint8_t t = 0;
    // Nested elements are counted as well, so the bound covers the whole message and not just one
    // array.
    if (!in.takeValue() || !in.u8(t))
        return false;
    switch (static_cast<VarType>(t)) {
    case VarType::Empty:
        v = Variant();
        return true;
    case VarType::Bool: {
        std::int16_t b;
        if (!in.i16(b))
            return false;
        v = Variant::fromVariantBool(b);
        return true;
    }
    case VarType::Int: {
        std::int32_t i;
        if (!in.i32(i))
            return false;
        v = Variant(i);
        return true;
    }
    case VarType::Double: {
        double d;
        if (!in.f64(d))
            return false;
        v = Variant(d);
        return true;
    }
    case VarType::String: {
        std::string s;
        if (!in.str(s))
            return false;
        v = Variant(std::move(s));
        return true;
    }
    case VarType::Object: {
        Ptr<IDispatch> o;
        if (!ReadRef(in, o, codec))
            return false;
        v = Variant(std::move(o));
        return true;
    }
    case VarType::DoubleArray: {
        std::uint32_t n;
        // Dividing avoids overflow in 8 * n. With 20 bytes left, 20 / 8 = 2, so a count of 3 is
        // refused before any memory is taken.
        if (!in.u32(n) || n > in.remaining() / 8)
            return false;
        std::vector<double> values;
        in.f64s(values, n);
        v = Variant(std::move(values));
        return true;
    }
    case VarType::VariantArray: {
        std::uint32_t n;
        if (!in.u32(n) || n > in.remaining())  // every value takes at least one byte
            return false;
        // Grows as elements are decoded, so a large count in a short message does not reserve
        // memory for all of them up front.
        std::vector<Variant> values;
        for (std::uint32_t i = 0; i < n; ++i) {
            Variant e;
            if (!ReadValue(in, e, codec, depth + 1))
                return false;
            values.push_back(std::move(e));
        }
        v = Variant(std::move(values));
        return true;
    }
    case VarType::ByRef:
        break;
    }
    return false;
}

bool ReadArgs(In& in, std::vector<Variant>& values, std::vector<bool>& byRef, ObjectCodec& codec)
{
    std::uint32_t n;
    if (!in.u32(n) || n > in.remaining() / 2)  // a flag and a type byte each
        return false;
    values.clear();
    byRef.clear();
    for (std::uint32_t i = 0; i < n; ++i) {
        std::uint8_t flags;
        Variant v;
        if (!in.u8(flags) || flags > 1 || !ReadValue(in, v, codec))
            return false;
        // Both vectors grow together, so an index valid in one is valid in the other, as
        // ServerLink::onCall() needs. After a failure they may hold only the first arguments.
        values.push_back(std::move(v));
        byRef.push_back(flags == 1);
    }
    return true;
}

} // namespace Platform::wire
