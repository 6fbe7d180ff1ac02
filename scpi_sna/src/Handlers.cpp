#include "ScpiSna/Handlers.h"

#include <string>

#include "ScpiCore/Number.h"
#include "ScpiSna/Device.h"

namespace ScpiSna {

int HandleCls(std::vector<SScpiValue> values, bool query, CGenericDevice* device,
              SScpiResult* result)
{
    if (!query)
        static_cast<CDevice*>(device)->m_errors.clear();
    return 0;
}

int HandleSystemError(std::vector<SScpiValue> values, bool query, CGenericDevice* device,
                      SScpiResult* result)
{
    if (!query)
        return -113;
    CDevice* d = static_cast<CDevice*>(device);
    std::string answer;
    if (d->m_errors.empty()) {
        answer = "+0,\"No error\"";
    } else {
        const int code = d->m_errors.front().code;
        d->m_errors.pop_front();
        answer = std::to_string(code) + ",\"" + ErrorText(code) + "\"";
    }
    device->Write(answer.data(), answer.size());
    return 0;
}

int HandleSystemErrorCount(std::vector<SScpiValue> values, bool query, CGenericDevice* device,
                           SScpiResult* result)
{
    if (!query)
        return -113;
    const std::string answer =
        ScpiCore::FormatNumber(double(static_cast<CDevice*>(device)->m_errors.size()));
    device->Write(answer.data(), answer.size());
    return 0;
}

int HandleUndefinedSwitch(std::vector<SScpiValue>, bool, CGenericDevice*, SScpiResult*)
{
    return -113;
}

int HandleUndefinedValue(std::vector<SScpiValue>, bool, CGenericDevice*, SScpiResult*)
{
    return -113;
}

int ScpiPending(std::vector<SScpiValue>, bool, CGenericDevice*, SScpiResult*)
{
    return -113;
}

ScpiCore::ScpiHandler BuiltHandler(const SHandlerInfo& info)
{
    if (info.answersUndefined)
        return info.keywordParameter ? &HandleUndefinedSwitch : &HandleUndefinedValue;
    if (info.key == "*CLS")
        return &HandleCls;
    if (info.key == "SYSTem:ERRor")
        return &HandleSystemError;
    if (info.key == "SYSTem:ERRor:COUNt")
        return &HandleSystemErrorCount;
    return nullptr;
}

ScpiCore::ScpiHandler ProductHandler(const SHandlerInfo& info)
{
    ScpiCore::ScpiHandler handler = BuiltHandler(info);
    return handler ? handler : &ScpiPending;
}

const CCommandTree& SnaTree()
{
    static const CCommandTree tree(&ProductHandler);
    return tree;
}

} // namespace ScpiSna
