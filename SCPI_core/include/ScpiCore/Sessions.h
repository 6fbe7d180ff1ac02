#pragma once
// The process-wide session list and the six VISA operations with real behaviour, for an export
// layer to call. The list's lock is held only while a handle is looked up, added or removed; a
// call keeps its session alive (shared ownership) until it returns, so viClose in another thread
// never frees a session under a running call.

#include <cstdint>
#include <functional>
#include <memory>

#include "ScpiCore/GenericDevice.h"

namespace ScpiCore {

// Makes the device of a new session (the export layer's CDevice).
using DeviceFactory = CGenericDevice* (*)(CIOBuffer* ioBuffer);

// Result of OpenSession and viOpen: a VISA status; `*session` is written on every path past the
// resource-name check (0 on failure).
std::int32_t OpenResource(const char* name, std::uint32_t openTimeout, std::uint32_t* session,
                          DeviceFactory factory);
// Creates the session on `address` (the resource name less "::SNA").
std::int32_t OpenSession(const char* address, std::uint32_t openTimeout, std::uint32_t* session,
                         DeviceFactory factory);
std::int32_t CloseSession(std::uint32_t session);
std::int32_t ReadSession(std::uint32_t session, unsigned char* buffer, std::uint32_t count,
                         std::uint32_t* returned);
std::int32_t WriteSession(std::uint32_t session, const unsigned char* bytes, std::uint32_t count,
                          std::uint32_t* returned);
std::int32_t GetSessionAttribute(std::uint32_t session, std::uint32_t attribute, void* state);
std::int32_t SetSessionAttribute(std::uint32_t session, std::uint32_t attribute,
                                 std::uint64_t state);

// The address a resource name stands for, or false when the name is refused: shorter than 5
// characters, without "::SNA", or an address longer than 255 characters. "::SNA" is cut where it
// is a whole element (followed by "::" or the end of the name), else at its first occurrence.
bool ResourceAddress(const char* name, std::string* address);

// Number of open sessions (for tests).
std::size_t SessionCount();

} // namespace ScpiCore
