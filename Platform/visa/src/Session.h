#pragma once
// Sessions of the library: resource manager sessions and instrument (socket) sessions, kept in
// one table by handle.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "PlatformVisa/Visa.h"
#include "ResourceName.h"

namespace ObVisa {

// One open session. A session is used by one thread at a time; different sessions may be used
// from different threads at once. Closing a session shuts its socket down, which wakes a call
// still waiting on it; the descriptor itself is closed when the last user lets go.
class Session {
public:
    enum class Kind { ResourceManager, Socket };

    Session(Kind kind, ViSession owner) : m_kind(kind), m_owner(owner) {}
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    Kind kind() const { return m_kind; }
    ViSession owner() const { return m_owner; }

    // Connects to the resource within `timeoutMs` (VI_TMO_INFINITE: no limit of our own).
    ViStatus Connect(const ResourceName& name, ViAccessMode mode, ViUInt32 timeoutMs);
    // Stops every call waiting on the socket; later calls fail.
    void Shutdown();

    ViStatus Read(ViByte* buffer, ViUInt32 count, ViUInt32& done);
    ViStatus Write(const ViByte* buffer, ViUInt32 count, ViUInt32& done);
    ViStatus Clear();
    ViStatus SetBuffer(ViUInt16 mask, ViUInt32 size);

    ViStatus GetAttribute(ViAttr attribute, void* value) const;
    ViStatus SetAttribute(ViAttr attribute, ViAttrState value);

private:
    // Applies `timeoutMs` as the socket's receive or send time-out, when it is not set already.
    void ApplySocketTimeout(int option, ViUInt32 timeoutMs, ViUInt32& applied);
    // Moves bytes kept from an earlier read into `buffer`; true when that ends the read.
    bool TakePending(ViByte* buffer, ViUInt32 count, ViUInt32& done, ViStatus& status);
    // Looks for the term character in the bytes just received at `buffer[from, done)`; bytes
    // after it are kept for the next read. True when found.
    bool EndAtTermChar(ViByte* buffer, ViUInt32 from, ViUInt32& done);

    const Kind m_kind;
    const ViSession m_owner;
    int m_fd = -1;
    bool m_lost = false;
    ResourceName m_name;
    std::string m_address;
    ViAccessMode m_lockState = VI_NO_LOCK;

    std::vector<ViByte> m_pending;
    std::size_t m_pendingPos = 0;

    ViUInt32 m_timeout = 2000;
    ViUInt8 m_termChar = 0x0A;
    bool m_termCharEnabled = false;
    bool m_suppressEnd = true;
    bool m_sendEnd = true;
    bool m_noDelay = true;
    bool m_keepAlive = false;
    ViUInt32 m_readBufferSize = 4096;
    ViUInt32 m_writeBufferSize = 4096;
    ViUInt32 m_appliedReceiveTimeout = 0xFFFFFFFEu;  // none applied yet
    ViUInt32 m_appliedSendTimeout = 0xFFFFFFFEu;
};

// The table of open sessions.
class SessionTable {
public:
    static SessionTable& Instance();

    ViSession Add(std::shared_ptr<Session> session);
    std::shared_ptr<Session> Find(ViObject handle) const;
    // Removes the session and, for a resource manager, every session it opened; shuts them down.
    bool Close(ViObject handle);

private:
    SessionTable() = default;
    struct Impl;
    Impl& impl() const;
};

// The library's own text for a status; null for an unknown status.
const char* StatusText(ViStatus status);

} // namespace ObVisa
