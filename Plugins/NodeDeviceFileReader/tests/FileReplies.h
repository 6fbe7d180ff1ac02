#pragma once
// P_FILE replies for the file reader's suites.

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "FlowCore/DevCommand.h"
#include "FlowCore/DeviceNames.h"

namespace filetest {

// A P_FILE reply built byte by byte: values (offset, announced), the name, its NUL and `data`.
inline std::unique_ptr<FlowCore::CDevCommand> Reply(const std::string& name, std::uint32_t offset,
                                                    std::uint32_t announced,
                                                    const std::string& data,
                                                    std::int16_t status = 0)
{
    std::vector<std::uint8_t> body;
    auto put = [&](std::uint32_t v, int n) {
        for (int i = 0; i < n; ++i)
            body.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    };
    put(FlowCore::P_FILE, 2);
    put(offset, 4);
    put(announced, 4);
    body.insert(body.end(), name.begin(), name.end());
    body.push_back(0);
    body.insert(body.end(), data.begin(), data.end());
    auto reply = std::make_unique<FlowCore::CDevCommand>(
        FlowCore::OB_GET, static_cast<std::uint16_t>(body.size()), 2, 0x40);
    std::copy(body.begin(), body.end(), reply->Body());
    reply->SetStatus(status);
    return reply;
}

} // namespace filetest
