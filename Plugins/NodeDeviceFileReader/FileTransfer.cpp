// The frames of a file transfer and the assembly of its blocks.
#include "FileTransfer.h"

#include <algorithm>
#include <cstring>

#include "FlowCore/DeviceNames.h"

namespace FileReader {

using FlowCore::CDevCommand;

namespace {

void PutLE(std::uint8_t* at, std::uint32_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        at[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

std::uint32_t GetLE32(const std::uint8_t* at)
{
    return std::uint32_t{at[0]} | (std::uint32_t{at[1]} << 8) | (std::uint32_t{at[2]} << 16) |
           (std::uint32_t{at[3]} << 24);
}

// Bytes of the largest body a 16-bit body length can announce and the frame keep even.
constexpr std::size_t kMaxBody = 0xFFFE;

} // namespace

std::unique_ptr<CDevCommand> MakeFileRequest(const std::string& name, std::uint32_t offset,
                                             std::uint32_t count)
{
    const std::size_t body = name.size() + kNameOffset + 1;
    if (body > kMaxBody)
        return nullptr;
    auto request = std::make_unique<CDevCommand>(FlowCore::OB_GET, static_cast<std::uint16_t>(body),
                                                 2, 0x40, 0, 0);
    std::uint8_t* b = request->Body();
    PutLE(b, FlowCore::P_FILE, 2);
    PutLE(b + 2, offset, 4);
    PutLE(b + 6, count, 4);
    std::memcpy(b + kNameOffset, name.data(), name.size()); // the NUL is the zeroed body's
    return request;
}

std::uint32_t BodyLength(const CDevCommand& frame)
{
    return std::min<std::uint32_t>(frame.BodyLength(), frame.BodyBytes());
}

bool IsFileReplyFor(const CDevCommand& frame, const std::string& name)
{
    const std::uint32_t length = BodyLength(frame);
    if (length <= kNameOffset)
        return false;
    const std::uint8_t* b = frame.Body();
    if ((b[0] | (b[1] << 8)) != FlowCore::P_FILE)
        return false;
    // The name and its NUL must lie inside the body.
    if (name.size() + kNameOffset + 1 > length)
        return false;
    return std::memcmp(b + kNameOffset, name.data(), name.size()) == 0 &&
           b[kNameOffset + name.size()] == 0;
}

std::uint32_t FileValue(const CDevCommand& frame, unsigned index)
{
    const std::uint32_t at = 2 + 4 * index;
    if (index > 1 || BodyLength(frame) < at + 4)
        return 0;
    return GetLE32(frame.Body() + at);
}

bool HoldsAnnouncedBytes(const CDevCommand& reply, std::size_t nameLength)
{
    const std::uint64_t length = BodyLength(reply);
    const std::uint64_t data = kNameOffset + nameLength + 1;
    return length >= kNameOffset && length >= data && FileValue(reply, 1) <= length - data;
}

double ProgressValue(std::int64_t position, std::int64_t fileSize)
{
    if (fileSize != 0)
        return static_cast<double>(position) / static_cast<double>(fileSize);
    return static_cast<double>(position % 100000) * 0.00001;
}

std::unique_ptr<FlowCore::CStringPacket>
AssembleBlocks(const std::vector<std::unique_ptr<CDevCommand>>& blocks, std::size_t nameLength)
{
    std::uint64_t total = 0;
    for (const auto& block : blocks) {
        if (!HoldsAnnouncedBytes(*block, nameLength))
            return nullptr;
        total += FileValue(*block, 1);
    }
    if (total >= 0xFFFFFFFFu)
        return nullptr;
    // The blocks must cover the content exactly once: a block reaching beyond it would write
    // outside, and with blocks that overlap the sum leaves bytes that no block wrote.
    std::vector<std::pair<std::uint64_t, std::uint64_t>> spans;
    for (const auto& block : blocks)
        if (const std::uint32_t count = FileValue(*block, 1))
            spans.emplace_back(FileValue(*block, 0), count);
    std::sort(spans.begin(), spans.end());
    std::uint64_t end = 0;
    for (const auto& [at, count] : spans) {
        if (at != end)
            return nullptr;
        end += count;
    }
    auto content = std::make_unique<FlowCore::CStringPacket>();
    content->SetBlockSize(static_cast<std::uint32_t>(total + 1)); // zeros: the NUL included
    std::uint8_t* out = content->Block();
    for (const auto& block : blocks) {
        const std::uint32_t count = FileValue(*block, 1);
        if (count != 0)
            std::memcpy(out + FileValue(*block, 0), block->Body() + kNameOffset + nameLength + 1,
                        count);
    }
    return content;
}

} // namespace FileReader
