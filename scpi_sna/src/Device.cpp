#include "ScpiSna/Device.h"

#include "PlatformVisa/Visa.h"
#include "ScpiCore/Parser.h"
#include "ScpiSna/Tree.h"

namespace ScpiSna {

CDevice::CDevice(ScpiCore::CIOBuffer* ioBuffer, const std::vector<ScpiCore::SScpiLevel>* levels)
    : CGenericDevice(ioBuffer)
{
    ScpiCore::RegisterLevels(levels ? levels : &SnaTree().Levels());
}

CDevice::~CDevice()
{
    StopThread();
}

int CDevice::PushError(int code, const std::string& text)
{
    if (m_errors.size() >= kErrorQueueLimit) {
        m_errors.back() = {-350, "Queue overflow"};
        return 0;
    }
    m_errors.push_back({code, text});
    return 0;
}

int CDevice::Connect(const char* address, std::uint32_t timeoutMs)
{
    return VI_ERROR_LIBRARY_NFOUND;
}

void CDevice::ProcessMessage(const char* message, std::size_t length)
{
    ScpiCore::ProcessMessage(message, length, this, this);
}

} // namespace ScpiSna
