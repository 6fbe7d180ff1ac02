#pragma once
// Where the parser's responses and errors go: the session's device (CGenericDevice).

#include <cstddef>
#include <string>

namespace ScpiCore {

class IResponseStream {
public:
    virtual ~IResponseStream() = default;
    // Puts response bytes; returns the count taken.
    virtual std::size_t Write(const void* bytes, std::size_t length) = 0;
    virtual int PushError(int code, const std::string& text) = 0;
    // Ends the response with the termination character.
    virtual void WriteTerminator() = 0;
};

} // namespace ScpiCore
