#pragma once
// Wire format of the automation socket. Every integer is little-endian.
//
// A message is a frame: u32 length, then `length` bytes of body, 1 <= length <= kMaxFrameSize.
// The body is the message type (u8) and its fields:
//
//   1 HELLO     u32 magic 0x55414C50, u16 version (1)  the client's first message; the server
//                                                       answers with the same
//   2 CREATE    u32 call, guid clsid, guid iid          -> REPLY, result: the new object
//   3 QUERY     u32 call, u64 object, guid iid          -> REPLY
//   4 NAMES     u32 call, u64 object, guid iid, string name      -> REPLY, result: Int DISPID
//   5 CALL      u32 call, u64 object, guid iid, i32 dispid, u8 kind, args -> REPLY
//   6 ADVISE    u32 call, u64 object, guid events, ref sink      -> REPLY, result: Int cookie
//   7 UNADVISE  u32 call, u64 object, guid events, u32 cookie    -> REPLY
//   8 REPLY     u32 call, i32 hresult, value result, u32 n, n x (u32 argument index, value),
//               u8 has error, [guid iid, string source, string description]
//   9 EVENT     u64 object, i32 dispid, u8 kind, args            one-way, server to client
//  10 RELEASE   u64 object, u64 count                            one-way, either way
//
// Messages 2 to 7 go from client to server; `call` numbers the request and its REPLY.
// `object` is a handle of an object of the receiver. kind: 1 method, 2 property get, 4 put.
//
//   guid    u32 data1, u16 data2, u16 data3, 8 bytes data4
//   string  u32 byte count, the UTF-8 bytes
//   args    u32 n, n x (u8 flags (bit 0: by reference), value); a reply gives the new values of
//           the by-reference arguments
//   value   u8 type, then by type: 0 Empty: nothing; 1 Bool: i16; 2 Int: i32; 3 Double: IEEE 754
//           binary64; 4 String: string; 5 Object: ref; 6 array of double: u32 n, n x binary64;
//           7 array of values: u32 n, n x value (nested at most kMaxNesting deep; at most
//           kMaxValues values in one message)
//   ref     u8 owner: 0 null; 1 an object of the sender, 2 an object of the receiver; then u64
//           handle unless null
//
// References are counted: every time a side sends one of its own objects (owner 1) the count of
// references the peer holds on it grows by one; the peer gives them back with RELEASE when its
// proxy dies, as many as it received. A side drops an object when the count reaches 0 and all
// of them when the connection closes. Anything else (an unknown type or handle, a message in the
// wrong direction, fields missing or left over, an over-size frame) is malformed and closes the
// connection.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "Platform/AutomationRemote.h"

namespace Platform {

namespace wire {
inline constexpr std::uint32_t kMagic = 0x55414C50;
inline constexpr std::uint16_t kVersion = 1;
inline constexpr std::uint32_t kMaxFrameSize = 16u << 20;
inline constexpr int kMaxNesting = 32;
inline constexpr std::uint32_t kMaxValues = 1u << 20;

enum class Msg : std::uint8_t {
    Hello = 1,
    Create = 2,
    Query = 3,
    Names = 4,
    Call = 5,
    Advise = 6,
    Unadvise = 7,
    Reply = 8,
    Event = 9,
    Release = 10,
};

// Splits a byte stream into frame bodies. Bytes come either through append() or straight from
// the socket into room() and commit(); the buffer is kept from frame to frame (a frame above
// 1 MiB gives its memory back once taken), so a stream of frames of one size needs no new memory.
class PLATFORM_API FrameReader {
public:
    // Adds received bytes; false once the stream is malformed (a frame length of 0 or above
    // kMaxFrameSize), and from then on.
    bool append(const void* data, std::size_t size);
    // Where the next received bytes go: at least `atLeast` bytes, and at least what the frame
    // being received still lacks (up to 4 MiB), so that its bytes are read into place with no
    // copy after.
    // `size` is the room given. Frames taken as views are no longer valid then.
    char* room(std::size_t atLeast, std::size_t& size);
    // `size` bytes were written at room(); the same result as append().
    bool commit(std::size_t size);
    // Takes the next complete frame body.
    bool next(std::string& body);
    // The same without a copy: `body` stays valid until the next room() or append().
    bool nextView(std::string_view& body);
    bool bad() const { return m_bad; }

private:
    bool checkLength();

    std::string m_buffer;  // bytes [m_start, m_end) are received and not yet taken
    std::size_t m_start = 0;
    std::size_t m_end = 0;
    bool m_bad = false;
};
} // namespace wire

// The server's side of one connection without its socket: what the server does with the bytes a
// client sends. Each message runs on the UI thread (UiDispatcher::send), frames the server
// sends go to `output`. The socket server is made of these; fuzzing drives one directly.
class PLATFORM_API ServerSession {
public:
    using Factory = std::function<HRESULT(const Guid& clsid, Ptr<IDispatch>& object)>;
    using Output = std::function<bool(std::string_view frame)>;

    ServerSession(Factory factory, Output output);
    // close()
    ~ServerSession();
    ServerSession(const ServerSession&) = delete;
    ServerSession& operator=(const ServerSession&) = delete;

    // Bytes from the client; false when the connection must close (malformed or over-size
    // message, or closed before).
    bool receive(const void* data, std::size_t size);
    // Disconnects the client's event sinks and releases every object held for it.
    void close();
    std::size_t exportedObjectCount() const;

private:
    std::shared_ptr<detail::ServerLink> m_link;
    wire::FrameReader m_frames;
};

} // namespace Platform
