#pragma once
// CDevice: the analyser's session device. Its device thread runs the parser over the command tree
// and every handler; the error queue and the status record are touched on that thread only.

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "ScpiCore/GenericDevice.h"
#include "ScpiSna/Errors.h"

namespace ScpiSna {

struct SErrorEntry {
    int code;
    std::string text;
};

// The error queue holds at most this many entries; the last is then -350 "Queue overflow".
constexpr std::size_t kErrorQueueLimit = 1000;

class CDevice : public ScpiCore::CGenericDevice {
public:
    // Registers `levels` (the product tree unless given) as the parser's tree.
    explicit CDevice(ScpiCore::CIOBuffer* ioBuffer,
                     const std::vector<ScpiCore::SScpiLevel>* levels = nullptr);
    ~CDevice() override;

    int PushError(int code, const std::string& text) override;
    std::string GetAddress() override { return m_sAddress; }
    // The Launcher bridge is not built: no resource connects.
    int Connect(const char* address, std::uint32_t timeoutMs) override;
    void ProcessMessage(const char* message, std::size_t length) override;

    std::deque<SErrorEntry> m_errors;
    SStatus m_status;

protected:
    std::string m_sAddress;
};

// Makes the device of a new session; defined once per export library (SessionFactory.cpp for the
// product).
ScpiCore::CGenericDevice* CreateSessionDevice(ScpiCore::CIOBuffer* ioBuffer);

} // namespace ScpiSna
