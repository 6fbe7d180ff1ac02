// Demo node: writes what arrives at its inputs into a text file, one packet after the other, so
// that what a scheme measured can be read by a person or a program while the scheme runs.
//
// Parameters: <parameters file="name"/>, the output file (a relative name is taken from the
// working directory). The file is created anew at each start of the scheme; every packet is
// written as whole lines and flushed at once.
//
// Inputs and their lines (fields separated by tabs, numbers in the classic "C" form):
// - "data" (CDoubleMatrix): a header "data <columns> <rows>", followed by "<offset> <full size>"
//   when every column is a CDoubleVectorPart, then one line per row with the columns' values,
//   each with the fewest digits that read back to the same double.
// - "notice" (CDevCommand): "notice <command> <flag A> <flag B> <status> <id>" (status signed).
// - "switch", "data_reset" (CDoublePacket): "switch <value>", "data_reset <value>".
#include <array>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

#include "FlowCore/DevCommand.h"
#include "FlowCore/PacketTypes.h"
#include "FlowCore/Plugin.h"
#include "OrbelanCommon/XMLLibrary.h"
#include "Platform/Dialogs.h"

namespace {

void AppendNumber(std::string& line, double value)
{
    std::array<char, 32> buffer;
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
    line.append(buffer.data(), result.ptr);
}

void AppendNumber(std::string& line, long long value)
{
    line += std::to_string(value);
}

class TNodeDemoRecorder : public FlowCore::CBasePlugin {
    PL_NODE_CLASS(TNodeDemoRecorder)
public:
    ~TNodeDemoRecorder() override { Close(); }

    void Process() override
    {
        // One reader at a time keeps each packet's lines together in the file.
        std::lock_guard lock(m_mutex);
        Drain("data", [this](FlowCore::CBasePacket* p) {
            if (auto* matrix = dynamic_cast<FlowCore::CDoubleMatrix*>(p))
                WriteMatrix(*matrix);
        });
        Drain("switch", [this](FlowCore::CBasePacket* p) { WriteNumber("switch", p); });
        Drain("data_reset", [this](FlowCore::CBasePacket* p) { WriteNumber("data_reset", p); });
        Drain("notice", [this](FlowCore::CBasePacket* p) {
            if (auto* command = dynamic_cast<FlowCore::CDevCommand*>(p))
                WriteNotice(*command);
        });
    }

protected:
    int Register(PLCore::CXmlNode parameters) override
    {
        using FlowCore::MetaClassOf;
        RegisterInLinkPoint("data", {MetaClassOf<FlowCore::CDoubleMatrix>()});
        RegisterInLinkPoint("notice", {MetaClassOf<FlowCore::CDevCommand>()});
        RegisterInLinkPoint("switch", {MetaClassOf<FlowCore::CDoublePacket>()});
        RegisterInLinkPoint("data_reset", {MetaClassOf<FlowCore::CDoublePacket>()});
        m_fileName = PLCore::GetNodeStringValue(parameters, "@file");
        return 0;
    }

    int Initialize(PLCore::CXmlNode) override
    {
        std::lock_guard lock(m_mutex);
        Close();
        if (m_fileName.empty())
            return 0;   // nowhere to write: packets are taken and dropped
        m_file = std::fopen(m_fileName.c_str(), "w");
        if (!m_file) {
            Platform::MessageRequest box;
            box.caption = "Ошибка";
            box.text = "Не удалось создать файл \"" + m_fileName + "\": " + std::strerror(errno);
            box.icon = Platform::MsgIcon::Error;
            Platform::Dialogs::showMessage(box);
        }
        return 0;
    }

    int Finalize() override
    {
        std::lock_guard lock(m_mutex);
        Close();
        return 0;
    }

private:
    template <typename Write>
    void Drain(const char* name, Write write)
    {
        FlowCore::IInLinkPoint* in = GetInLinkPoint(name);
        while (in && in->GetPacketReady()) {
            write(in->GetPacketRef());
            in->ReleasePacket();
        }
    }

    void Put(const std::string& text)
    {
        if (!m_file)
            return;
        std::fwrite(text.data(), 1, text.size(), m_file);
        std::fflush(m_file);
    }

    void WriteMatrix(const FlowCore::CDoubleMatrix& matrix)
    {
        const std::uint32_t cols = matrix.Cols();
        const std::uint32_t rows = matrix.Rows();
        std::string text = "data\t" + std::to_string(cols) + "\t" + std::to_string(rows);
        const FlowCore::CDoubleVectorPart* part = nullptr;
        bool allParts = cols > 0;
        for (std::uint32_t c = 0; c < cols && allParts; ++c) {
            auto* column = dynamic_cast<const FlowCore::CDoubleVectorPart*>(matrix[c]);
            allParts = column != nullptr;
            if (c == 0)
                part = column;
        }
        if (allParts)
            text += "\t" + std::to_string(part->Offset()) + "\t" + std::to_string(part->FullSize());
        text += '\n';
        for (std::uint32_t r = 0; r < rows; ++r) {
            for (std::uint32_t c = 0; c < cols; ++c) {
                if (c)
                    text += '\t';
                const FlowCore::CDoubleVector* column = matrix[c];
                // A column shorter than the first is written as far as it goes.
                AppendNumber(text, column && r < column->Size() ? column->GetValue(r) : 0.0);
            }
            text += '\n';
        }
        Put(text);
    }

    void WriteNumber(const char* name, const FlowCore::CBasePacket* packet)
    {
        auto* number = dynamic_cast<const FlowCore::CDoublePacket*>(packet);
        if (!number)
            return;
        std::string text = std::string(name) + "\t";
        AppendNumber(text, number->GetValue());
        Put(text + "\n");
    }

    void WriteNotice(const FlowCore::CDevCommand& command)
    {
        const std::uint8_t* head = command.Head();
        if (!head || command.Size() < FlowCore::CDevCommand::kHeaderSize)
            return;
        const std::uint32_t id = static_cast<std::uint32_t>(head[12]) | (head[13] << 8) |
                                 (head[14] << 16) | (static_cast<std::uint32_t>(head[15]) << 24);
        std::string text = "notice";
        for (long long value : {static_cast<long long>(command.Command()),
                                static_cast<long long>(head[8]), static_cast<long long>(head[9]),
                                static_cast<long long>(command.Status()),
                                static_cast<long long>(id)}) {
            text += '\t';
            AppendNumber(text, value);
        }
        Put(text + "\n");
    }

    void Close()
    {
        if (m_file)
            std::fclose(m_file);
        m_file = nullptr;
    }

    std::string m_fileName;
    std::mutex m_mutex;   // guards the file
    std::FILE* m_file = nullptr;
};

} // namespace

PL_EXPORT_NODE(TNodeDemoRecorder)
