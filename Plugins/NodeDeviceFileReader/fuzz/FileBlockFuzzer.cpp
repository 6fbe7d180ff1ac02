// Arbitrary bytes taken as the replies of one file transfer: each block is a 2-byte length and
// that many bytes of frame. Every reader runs over each frame; the assembly either fails or
// gives exactly the bytes the blocks announce, each block at its offset.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "FileTransfer.h"
#include "Platform/Dialogs.h"

namespace {

// Answers every report No, silently.
class QuietBackend : public Platform::IDialogBackend {
public:
    Platform::MsgResult show(const Platform::MessageRequest&) override
    {
        return Platform::MsgResult::No;
    }
};

const std::string kName = "type.txt";

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static QuietBackend quiet;
    Platform::Dialogs::setBackend(&quiet);

    std::vector<std::unique_ptr<FlowCore::CDevCommand>> blocks;
    std::size_t at = 0;
    while (at + 2 <= size && blocks.size() < 16) {
        const std::size_t length = std::min<std::size_t>(data[at] | (data[at + 1] << 8), size - at - 2);
        at += 2;
        FlowCore::CDataBlock bytes(static_cast<std::uint32_t>(length));
        if (length)
            std::memcpy(bytes.Block(), data + at, length);
        at += length;
        auto frame = std::make_unique<FlowCore::CDevCommand>(&bytes);
        FileReader::BodyLength(*frame);
        FileReader::FileValue(*frame, 0);
        FileReader::FileValue(*frame, 1);
        if (!FileReader::IsFileReplyFor(*frame, kName))
            continue;
        FileReader::HoldsAnnouncedBytes(*frame, kName.size());
        blocks.push_back(std::move(frame));
    }
    const auto content = FileReader::AssembleBlocks(blocks, kName.size());
    if (!content)
        return 0;
    // The text holds the announced bytes of every block and its NUL.
    std::uint64_t announced = 0;
    for (const auto& b : blocks)
        announced += FileReader::FileValue(*b, 1);
    if (content->Size() != announced + 1)
        std::abort();
    for (const auto& b : blocks) {
        const std::uint32_t offset = FileReader::FileValue(*b, 0);
        const std::uint32_t count = FileReader::FileValue(*b, 1);
        const std::uint8_t* bytes = b->Body() + 10 + kName.size() + 1;
        if (count && std::memcmp(content->Block() + offset, bytes, count) != 0)
            std::abort();
    }
    return 0;
}
