// Feeds arbitrary bytes through a session's input ring in pieces (the first byte picks the piece
// size) and every complete message through the parser over the test copy's tree (recorder
// handlers). The messages the ring hands out must be exactly those a plain scan of the stream
// finds ('\n' outside definite-length blocks); every response must end with '\n'.

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "ScpiCore/GenericDevice.h"
#include "ScpiSna/Device.h"

namespace {

void Check(bool condition)
{
    if (!condition)
        std::abort();
}

// Message lengths of a byte stream, by the block rule written out plainly.
std::vector<std::size_t> ReferenceMessages(const std::uint8_t* data, std::size_t size)
{
    std::vector<std::size_t> lengths;
    std::size_t start = 0;
    std::size_t i = 0;
    while (i < size) {
        if (data[i] == '#' && i + 1 < size && data[i + 1] >= '1' && data[i + 1] <= '9') {
            const std::size_t digits = std::size_t(data[i + 1] - '0');
            std::size_t k = 0;
            std::size_t length = 0;
            while (k < digits && i + 2 + k < size && data[i + 2 + k] >= '0' && data[i + 2 + k] <= '9') {
                length = length * 10 + std::size_t(data[i + 2 + k] - '0');
                ++k;
            }
            if (k == digits) {
                i += 2 + digits + length; // block data, whatever it holds
                continue;
            }
            i += 2 + k; // judged again as text from the first non-digit
            continue;
        }
        if (data[i] == '\n') {
            lengths.push_back(i + 1 - start);
            start = i + 1;
        }
        ++i;
    }
    return lengths;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1)
        return 0;
    const std::size_t piece = std::size_t(data[0] % 64) + 1;
    ++data;
    --size;
    ScpiCore::CIOBuffer buffer;
    buffer.m_pDevice = ScpiSna::CreateSessionDevice(&buffer);
    auto* device = static_cast<ScpiSna::CDevice*>(buffer.m_pDevice);

    std::vector<std::size_t> lengths;
    std::vector<char> message;
    std::string response;
    for (std::size_t done = 0; done < size;) {
        const std::size_t n = std::min(piece, size - done);
        Check(buffer.m_input.Put(data + done, n) == n);
        done += n;
        while (buffer.m_input.Complete()) {
            message.resize(buffer.m_input.FirstLength());
            Check(buffer.m_input.Take(message.data(), message.size()) == message.size());
            Check(!message.empty() && message.back() == '\n');
            lengths.push_back(message.size());
            device->RunMessage(message.data(), message.size());
            // Every response is complete once its message has run.
            while (buffer.m_output.Complete()) {
                const std::size_t first = buffer.m_output.FirstLength();
                response.resize(first);
                Check(buffer.m_output.Take(response.data(), first) == first);
                Check(response.back() == '\n');
            }
            Check(buffer.m_output.Count() == 0);
        }
    }
    Check(lengths == ReferenceMessages(data, size));
    Check(device->m_errors.size() <= ScpiSna::kErrorQueueLimit);
    return 0;
}
