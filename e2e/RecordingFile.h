#pragma once
// The demo recorder's file (TNodeDemoRecorder) read back by the end-to-end suites: its blocks,
// notices and events, and the whole sweeps assembled from the blocks as the file grows.

#include <algorithm>
#include <charconv>
#include <cmath>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "FlowCore/DeviceNames.h"
#include "TestSupport/TempFolder.h"

namespace e2e {

struct Block {
    unsigned cols = 0, rows = 0, offset = 0, fullSize = 0;
    bool parts = false;
    std::vector<std::vector<double>> values;   // rows x cols
};

struct Notice {
    long long command = 0, flagA = 0, flagB = 0, status = 0, id = 0;
};

struct Recording {
    std::vector<Block> blocks;
    std::vector<Notice> notices;
    std::vector<double> switches;
    std::vector<double> resets;
    std::vector<std::string> events;   // escapes left as written
    std::vector<std::string> unknown;

    bool Completed() const
    {
        return std::any_of(notices.begin(), notices.end(), [](const Notice& n) {
            return n.command == FlowCore::OB_RUN && n.flagA == 2 && n.flagB == 0x80;
        });
    }
    unsigned Rows() const
    {
        unsigned n = 0;
        for (const Block& b : blocks)
            n += b.rows;
        return n;
    }
};

inline std::vector<std::string> Fields(const std::string& line)
{
    std::vector<std::string> out;
    std::string field;
    std::istringstream in(line);
    while (std::getline(in, field, '\t'))
        out.push_back(field);
    return out;
}

inline bool Number(const std::string& text, double& value)
{
    const auto r = std::from_chars(text.data(), text.data() + text.size(), value);
    return r.ec == std::errc() && r.ptr == text.data() + text.size();
}

inline bool Integer(const std::string& text, long long& value)
{
    const auto r = std::from_chars(text.data(), text.data() + text.size(), value);
    return r.ec == std::errc() && r.ptr == text.data() + text.size();
}

// Parses the entries at the front of `text` into `rec` and returns the length parsed: whole
// lines only, and a matrix whose rows have not all arrived yet ends the parsing.
inline std::size_t ParseRecording(const std::string& text, Recording& rec)
{
    std::vector<std::string> lines;
    std::vector<std::size_t> starts;
    std::size_t pos = 0;
    for (std::size_t end; (end = text.find('\n', pos)) != std::string::npos; pos = end + 1) {
        starts.push_back(pos);
        lines.push_back(text.substr(pos, end - pos));
    }
    starts.push_back(pos);
    std::size_t i = 0;
    for (; i < lines.size(); ++i) {
        const std::vector<std::string> f = Fields(lines[i]);
        long long a = 0, b = 0, c = 0, d = 0, e = 0;
        double v = 0;
        if (f.size() >= 3 && f[0] == "data" && Integer(f[1], a) && Integer(f[2], b)) {
            Block block;
            block.cols = static_cast<unsigned>(a);
            block.rows = static_cast<unsigned>(b);
            if (f.size() == 5 && Integer(f[3], c) && Integer(f[4], d)) {
                block.parts = true;
                block.offset = static_cast<unsigned>(c);
                block.fullSize = static_cast<unsigned>(d);
            }
            if (i + block.rows >= lines.size())
                return starts[i];   // still being written
            for (unsigned r = 0; r < block.rows; ++r) {
                std::vector<double> row;
                for (const std::string& cell : Fields(lines[i + 1 + r])) {
                    double x = NAN;
                    if (!Number(cell, x))
                        rec.unknown.push_back(lines[i + 1 + r]);
                    row.push_back(x);
                }
                block.values.push_back(row);
            }
            i += block.rows;
            rec.blocks.push_back(std::move(block));
        } else if (f.size() == 6 && f[0] == "notice" && Integer(f[1], a) && Integer(f[2], b) &&
                   Integer(f[3], c) && Integer(f[4], d) && Integer(f[5], e)) {
            rec.notices.push_back({a, b, c, d, e});
        } else if (f.size() == 2 && f[0] == "switch" && Number(f[1], v)) {
            rec.switches.push_back(v);
        } else if (f.size() == 2 && f[0] == "data_reset" && Number(f[1], v)) {
            rec.resets.push_back(v);
        } else if (f.size() == 2 && f[0] == "event") {
            rec.events.push_back(f[1]);
        } else {
            rec.unknown.push_back(lines[i]);
        }
    }
    return starts[i];
}

inline Recording ReadRecording(const std::string& path)
{
    Recording rec;
    ParseRecording(ReadFile(path), rec);
    return rec;
}

using Sweep = std::vector<std::vector<double>>;

// The recorder's file as it grows: each Update parses only what was appended since the last
// one, so polling a continuous run costs the same at its first sweep as at its thousandth.
// The complete sweeps (the blocks from offset 0 to the full size, in order) are kept as they
// are assembled.
class RecordingTail {
public:
    explicit RecordingTail(std::string path) : path_(std::move(path)) {}

    const Recording& Update()
    {
        std::ifstream in(path_, std::ios::binary);
        if (in) {
            in.seekg(static_cast<std::streamoff>(read_));
            std::string more((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            read_ += more.size();
            pending_ += more;
            pending_.erase(0, ParseRecording(pending_, rec_));
        }
        for (; assembled_ < rec_.blocks.size(); ++assembled_) {
            const Block& b = rec_.blocks[assembled_];
            if (b.offset == 0)
                current_.clear();
            if (b.offset != current_.size())
                continue;
            current_.insert(current_.end(), b.values.begin(), b.values.end());
            if (b.fullSize != 0 && current_.size() == b.fullSize)
                sweeps_.push_back(current_);
        }
        return rec_;
    }
    const std::vector<Sweep>& Sweeps() const { return sweeps_; }

private:
    std::string path_;
    std::size_t read_ = 0;
    std::string pending_;
    Recording rec_;
    std::size_t assembled_ = 0;
    Sweep current_;
    std::vector<Sweep> sweeps_;
};

} // namespace e2e
