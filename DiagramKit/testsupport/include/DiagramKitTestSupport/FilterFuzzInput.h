#pragma once
// The input of the filter fuzzers (header only): a length-prefixed XML text, then records of 4
// bytes (operation, size, offset, count as signed bytes), each block record followed by its
// count response bytes, fed through a trace as the device node's blocks would be.

#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "DiagramKit/Trace.h"
#include "OrbelanCommon/XmlDom.h"

namespace DiagramKitTest {

struct FuzzRecord {
    std::uint8_t op = 0;
    int size = 0;
    int offset = 0;
    int count = 0;
};

class FilterFuzzInput {
public:
    FilterFuzzInput(const std::uint8_t* data, std::size_t size, std::size_t at)
        : m_data(data), m_size(size), m_at(at)
    {
    }

    // The document element of the next length-prefixed text; a null node when the text is
    // cut short or no XML. Returns false when the input ends before the text.
    bool ReadElement(PLCore::CXmlNode& element)
    {
        if (m_at >= m_size)
            return false;
        const std::size_t n = m_data[m_at++];
        if (m_at + n > m_size)
            return false;
        m_dom = PLCore::CXmlDom::Parse(
            std::string(reinterpret_cast<const char*>(m_data + m_at), n));
        m_at += n;
        element = m_dom ? m_dom->DocumentElement() : PLCore::CXmlNode();
        return true;
    }

    bool Next(FuzzRecord& r)
    {
        if (m_at + 4 > m_size)
            return false;
        r.op = m_data[m_at];
        r.size = static_cast<std::int8_t>(m_data[m_at + 1]);
        r.offset = static_cast<std::int8_t>(m_data[m_at + 2]);
        r.count = static_cast<std::int8_t>(m_data[m_at + 3]);
        m_at += 4;
        return true;
    }

    // Sends the record's block through the trace: stimulus(i), response(byte) and, for a complex
    // block, imaginary(byte) for each of its count points (bytes past the input read as 0).
    template <class Stimulus, class Response, class Imaginary>
    void Feed(DiagramKit::CTrace& trace, const FuzzRecord& r, bool restart, bool complex,
              Stimulus stimulus, Response response, Imaginary imaginary)
    {
        const std::size_t n = r.count > 0 ? static_cast<std::size_t>(r.count) : 0;
        // Arrays of exactly count values, so AddressSanitizer sees any read past them. The
        // filters may free them and hand back others: what comes back is freed here.
        double* x = new double[n];
        double* y = new double[n];
        double* z = complex ? new double[n] : nullptr;
        for (std::size_t i = 0; i < n; ++i) {
            const std::uint8_t b = m_at < m_size ? m_data[m_at++] : 0;
            x[i] = stimulus(static_cast<int>(i));
            y[i] = b == 0xFF ? std::numeric_limits<double>::quiet_NaN() : response(b);
            if (z)
                z[i] = imaginary(b);
        }
        int size = r.size;
        int offset = r.offset;
        int count = r.count;
        trace.ProcessData(restart, size, offset, count, x, y, z);
        delete[] x;
        delete[] y;
        delete[] z;
    }

private:
    const std::uint8_t* m_data;
    std::size_t m_size;
    std::size_t m_at;
    std::unique_ptr<PLCore::CXmlDom> m_dom;
};

} // namespace DiagramKitTest
