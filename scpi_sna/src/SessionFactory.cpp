/*
 * Builds a session's device: each call returns a new CDevice.
 */
#include "ScpiSna/Device.h"

namespace ScpiSna {

ScpiCore::CGenericDevice* CreateSessionDevice(ScpiCore::CIOBuffer* ioBuffer)
{
    return new CDevice(ioBuffer);
}

} // namespace ScpiSna
