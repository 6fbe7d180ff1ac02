// The device file reader node. Given the name of a file stored on the instrument (input
// "filename"), it reads the file block by block through the device protocol (OB_GET P_FILE on
// "command") and sends the whole content as one text packet on "string"; an empty text when the
// transfer fails. With `progress` set it first asks for the file's size and sends progress
// values on "string" while reading, at most one every 500 ms.
//
// Its "command" input also carries the device node's replies to other clients: the node takes
// only the replies for its own file while a transfer is active and releases everything else.
// The node has no thread: everything happens in its processing step.
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "FileTransfer.h"
#include "FlowCore/DevCommand.h"
#include "FlowCore/DeviceNames.h"
#include "FlowCore/ErrorCodes.h"
#include "FlowCore/PacketTypes.h"
#include "FlowCore/Plugin.h"
#include "NodeKit/NodeKit.h"

namespace {

using FlowCore::CDevCommand;
using namespace FileReader;

constexpr const char* kUnit = "NodeDeviceFileReader";
constexpr auto kProgressInterval = std::chrono::milliseconds(500);

// Statuses that end a transfer as failed whenever they come.
bool IsTransferError(std::int16_t status)
{
    return status == FlowCore::OB_UNKNOWN_PARAMETER || status == FlowCore::OBAPI_FILE_NOTFOUND ||
           status == FlowCore::OBAPI_PATH_NOTFOUND || status == FlowCore::OBAPI_FILE_SYSTEM_ERROR ||
           status == FlowCore::SE_OPERATION_CANCELED;
}

class TNodeDeviceFileReader : public FlowCore::CBasePlugin {
    PL_NODE_CLASS(TNodeDeviceFileReader)
public:
    void Process() override;

protected:
    int Register(PLCore::CXmlNode) override;
    int Initialize(PLCore::CXmlNode parameters) override;
    int Finalize() override;

private:
    // One processing step as a whole; true when it took or released an input packet.
    bool Step();
    // The step's reply, if any: true when it was a data or size reply that asks for the next
    // request. `dataCount` receives a data reply's byte count.
    bool HandleReply(std::unique_ptr<CDevCommand> reply, std::uint32_t& dataCount);
    // Ends the transfer as failed: the received blocks are dropped and only the empty text goes
    // out.
    void Fail();
    void SendProgress(const CDevCommand& reply);

    FlowCore::IInLinkPoint* iCmd = nullptr;
    FlowCore::IInLinkPoint* iFileName = nullptr;
    FlowCore::IOutLinkPoint* oCmd = nullptr;
    FlowCore::IOutLinkPoint* oString = nullptr;
    NodeKit::CPendingSlot m_pendingRequest;
    NodeKit::CPendingSlot m_pendingString;

    bool m_progress = false; // setting `progress`
    std::string m_fileName;
    std::int32_t m_blockSize = kBlockSize;
    std::int64_t m_offset = 0; // of the next request
    bool m_transferActive = false;
    std::int64_t m_fileSize = 0; // 0 until a size query has given it
    std::vector<std::unique_ptr<CDevCommand>> m_blocks;
    bool m_sizeQueryOutstanding = false;
    std::optional<std::chrono::steady_clock::time_point> m_lastProgress;
    bool m_deviceSeen = false;
};

int TNodeDeviceFileReader::Register(PLCore::CXmlNode)
{
    using namespace FlowCore;
    RegisterInLinkPoint("filename", NodeKit::ClassesOf<CStringPacket>(), lptData);
    RegisterInLinkPoint("command", NodeKit::ClassesOf<CDevCommand>(), lptData);
    RegisterOutLinkPoint("command", NodeKit::ClassesOf<CDevCommand>(), lptData);
    RegisterOutLinkPoint("string", NodeKit::ClassesOf<CStringPacket, CDoublePacket>(), lptData);
    return 0;
}

int TNodeDeviceFileReader::Initialize(PLCore::CXmlNode parameters)
{
    const auto site = [](int line) {
        return NodeKit::SCheckSite{__DATE__, kUnit, "TNodeDeviceFileReader::Initialize", line};
    };
    if ((iCmd = GetInLinkPoint("command")) == nullptr)
        NodeKit::ReportFailure(site(__LINE__), "(iCmd = GetInLinkPoint(\"command\"))!=NULL",
                               Name());
    if ((oCmd = GetOutLinkPoint("command")) == nullptr)
        NodeKit::ReportFailure(site(__LINE__), "(oCmd = GetOutLinkPoint(\"command\"))!=NULL",
                               Name());
    if ((iFileName = GetInLinkPoint("filename")) == nullptr)
        NodeKit::ReportFailure(site(__LINE__), "(iFileName = GetInLinkPoint(\"filename\"))!=NULL",
                               Name());
    if ((oString = GetOutLinkPoint("string")) == nullptr)
        NodeKit::ReportFailure(site(__LINE__), "(oString = GetOutLinkPoint(\"string\"))!=NULL",
                               Name());
    m_progress = NodeKit::CSettings(parameters).Bool("progress", false);
    m_pendingRequest.Clear();
    m_pendingString.Clear();
    m_blocks.clear();
    m_fileName.clear();
    m_offset = 0;
    m_fileSize = 0;
    m_transferActive = false;
    m_deviceSeen = false;
    m_sizeQueryOutstanding = false;
    m_lastProgress.reset();
    return 0;
}

int TNodeDeviceFileReader::Finalize()
{
    m_pendingRequest.Clear();
    m_pendingString.Clear();
    m_blocks.clear();
    m_transferActive = false;
    return 0;
}

void TNodeDeviceFileReader::Process()
{
    if (!iCmd || !oCmd || !iFileName || !oString)
        return; // reported at Initialize
    // Every packet that arrives queues a step, but one that arrives during a step is passed by
    // it and queues none: the node goes on while it takes packets.
    while (Step()) {}
}

bool TNodeDeviceFileReader::Step()
{
    bool took = false;
    // 1. The device node has spoken: requests may go out. What the input holds now is what
    // this step looks at.
    const bool commandWaiting = iCmd->GetPacketReady();
    if (commandWaiting)
        m_deviceSeen = true;

    // 2. Start: a new name waits until the previous content has gone; an empty one cancels.
    bool startedNow = false;
    if (m_deviceSeen && m_pendingRequest.Empty() && m_pendingString.Empty()) {
        if (FlowCore::CBasePacket* packet = iFileName->GetPacketRef()) {
            auto* text = dynamic_cast<FlowCore::CStringPacket*>(packet);
            const std::string name = text ? text->GetString() : "";
            if (m_blocks.empty() || name.empty()) {
                m_blocks.clear();
                m_fileName = name;
                iFileName->ReleasePacket();
                took = true;
                m_blockSize = kBlockSize;
                m_offset = 0;
                m_transferActive = !name.empty();
                m_fileSize = 0;
                m_sizeQueryOutstanding = !m_progress;
                startedNow = m_progress;
            }
        }
    }

    // 3-4. A reply for this transfer, if the input holds one.
    bool hadReply = false;
    std::uint32_t dataCount = 0;
    if (commandWaiting) {
        took = true;
        FlowCore::CBasePacket* packet = iCmd->GetPacketRef();
        auto* cmd = dynamic_cast<CDevCommand*>(packet);
        if (!packet) {
            took = false;
        } else if (!cmd) {
            NodeKit::ReportFailure(
                NodeKit::SCheckSite{__DATE__, kUnit, "TNodeDeviceFileReader::Process", __LINE__},
                "pCmd", Name());
            iCmd->ReleasePacket();
        } else if (m_transferActive && IsFileReplyFor(*cmd, m_fileName)) {
            std::unique_ptr<CDevCommand> reply(
                dynamic_cast<CDevCommand*>(iCmd->GetPacketCopyAndRelease()));
            if (reply)
                hadReply = HandleReply(std::move(reply), dataCount);
        } else {
            iCmd->ReleasePacket(); // another client's, or no transfer of ours
        }
    }

    // 5. The next request (a transfer that ended asks for nothing more).
    if (m_transferActive && (hadReply || startedNow || (m_sizeQueryOutstanding && !m_progress))) {
        if (hadReply && !m_sizeQueryOutstanding && !startedNow)
            m_offset += dataCount;
        std::unique_ptr<CDevCommand> request;
        if (startedNow)
            request = MakeFileRequest(m_fileName, kSizeQueryOffset, 0);
        else if (m_offset <= 0xFFFFFFFFll)
            request = MakeFileRequest(m_fileName, static_cast<std::uint32_t>(m_offset),
                                      static_cast<std::uint32_t>(m_blockSize));
        m_sizeQueryOutstanding = startedNow;
        if (request)
            m_pendingRequest.Put(std::move(request));
        else
            Fail(); // a name too long for a frame, or an offset past 32 bits
    }

    // 6.
    m_pendingRequest.Offer(*this, oCmd);

    // 7. The content, once the transfer is over.
    if (!m_blocks.empty() && !m_transferActive && m_pendingString.Empty()) {
        std::unique_ptr<FlowCore::CStringPacket> content =
            AssembleBlocks(m_blocks, m_fileName.size());
        m_blocks.clear();
        if (content)
            m_pendingString.Put(std::move(content));
        else
            Fail(); // a block outside the content: nothing of it is trusted
    }

    // 8.
    m_pendingString.Offer(*this, oString);
    return took;
}

bool TNodeDeviceFileReader::HandleReply(std::unique_ptr<CDevCommand> reply,
                                        std::uint32_t& dataCount)
{
    const std::int16_t status = reply->Status();
    // 4.1 Errors that end the transfer whenever they come.
    if (IsTransferError(status)) {
        Fail();
        return false;
    }
    // 4.2 The size query's answer.
    if (m_sizeQueryOutstanding) {
        if (status == FlowCore::OB_PARAMETER_CORRECTED && BodyLength(*reply) > kNameOffset &&
            FileValue(*reply, 1) == 0)
            m_fileSize = FileValue(*reply, 0);
        return true;
    }
    // 4.3 Every block, the first included, must hold what it announces and carry no error;
    // OB_PARAMETER_INCORRECT past the first request is the file's normal end.
    if (status < 0 || !HoldsAnnouncedBytes(*reply, m_fileName.size())) {
        m_transferActive = false;
        if (!(m_offset != 0 && status == FlowCore::OB_PARAMETER_INCORRECT)) {
            Fail();
            return false;
        }
    }
    // 4.4 A short corrected block after the first, or the end.
    if ((!m_blocks.empty() && status == FlowCore::OB_PARAMETER_CORRECTED &&
         FileValue(*reply, 1) < kShortBlock) ||
        status == FlowCore::OB_PARAMETER_INCORRECT)
        m_transferActive = false;
    // 4.5
    if (m_progress)
        SendProgress(*reply);
    // 4.6
    if (status < 0)
        return false;
    dataCount = FileValue(*reply, 1);
    m_blocks.push_back(std::move(reply));
    return true;
}

void TNodeDeviceFileReader::Fail()
{
    m_transferActive = false;
    m_sizeQueryOutstanding = false;
    m_blocks.clear();
    m_pendingString.Clear();
    m_pendingString.Put(new FlowCore::CStringPacket(""));
}

void TNodeDeviceFileReader::SendProgress(const CDevCommand& reply)
{
    const auto now = std::chrono::steady_clock::now();
    if (m_lastProgress && now - *m_lastProgress <= kProgressInterval)
        return;
    if (!m_pendingString.Empty())
        return; // the slot is the content's
    m_lastProgress = now;
    const std::int64_t position = std::int64_t{FileValue(reply, 0)} + FileValue(reply, 1);
    m_pendingString.Put(new FlowCore::CDoublePacket(ProgressValue(position, m_fileSize)));
    m_pendingString.Offer(*this, oString);
    m_pendingString.Clear(); // a progress value the queue does not take at once is dropped
}

} // namespace

PL_EXPORT_NODE(TNodeDeviceFileReader)
