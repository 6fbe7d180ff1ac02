// The VISA node's dispatch of frames other than OB_RUN and its device parameter adaptations:
// the node probes which form of a parameter the instrument accepts, remembers it until the next
// connection, sends that form and gives the client its packet back in the form it sent. It also
// splits long lists, builds the impulse measurement set-up, switches the synchronisation
// outputs for two frequency ranges and keeps copies of the synchronisation settings.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "FlowCore/DeviceNames.h"
#include "Helpers.h"
#include "NodeKit/NodeKit.h"
#include "NodeVISA.h"
#include "OrbelanCommon/Diagnostics.h"
#include "OrbelanCommon/Utilities.h"

namespace NodeVISA {

using FlowCore::CDevCommand;
using FlowCore::CDevParameter;

namespace {

constexpr const char* kUnit = "NodeVISA";
constexpr std::uint8_t kExemptSize = 0x82;   // 8-byte values with 2 fraction bytes

// Reads byte 8 of the packet head, the number of values in one record, and gives 0 for a block too
// short to hold it. SetList takes it as the number of leading values and SetRFOut2 as the record
// length.
std::uint8_t CountByte(const CDevCommand& p) { return p.Size() > 8 ? p.Head()[8] : 0; }
std::uint8_t SizeByte(const CDevCommand& p) { return p.Size() > 9 ? p.Head()[9] : 0; }
void SetCountByte(CDevCommand& p, std::uint8_t n)
{
    if (p.Size() > 8)
        p.Head()[8] = n;
}
// Writes the length into head bytes 6 and 7, low byte first, so only the low 16 bits are kept. It
// does not resize the block; callers pair it with Resize so that the stated and real lengths
// agree.
void SetBodyLength(CDevCommand& p, std::uint32_t length)
{
    if (p.Size() > 7) {
        p.Head()[6] = static_cast<std::uint8_t>(length & 0xFF);
        p.Head()[7] = static_cast<std::uint8_t>((length >> 8) & 0xFF);
    }
}
// Resizes the block keeping the bytes that both sizes hold.
void Resize(CDevCommand& p, std::uint32_t size)
{
    // The old bytes are held in a separate vector, so they do not depend on what SetBlockSize does
    // with the block. When the block grows, the added bytes are not filled here and the caller
    // must set them.
    const std::vector<std::uint8_t> old(p.Block(), p.Block() + p.Size());
    p.SetBlockSize(size);
    std::memcpy(p.Block(), old.data(), std::min<std::size_t>(old.size(), size));
}
// Value `i`, 0 when the packet holds no such value.
double V(const CDevParameter& p, unsigned i)
{
    return i < p.ValuesCount() ? p.Value(i) : 0.0;
}
// A write past the last value is dropped, so callers can fill in a fixed set of fields whatever
// length of packet the client sent.
void SetV(CDevParameter& p, unsigned i, double value)
{
    if (i < p.ValuesCount())
        p.SetValue(i, value);
}
// A failed condition is only reported. The caller carries on, so code after a Check cannot rely on
// the condition.
void Check(bool condition, const char* function, const char* text, const std::string& node)
{
    if (!condition)
        NodeKit::ReportFailure(NodeKit::SCheckSite{__DATE__, kUnit, function, __LINE__}, text, node);
}

} // namespace

// ---------------------------------------------------------------- dispatch

ViStatus TNodeVISA::DispatchParameter(CDevCommand* command, bool& handled)
{
    // Stays true unless no branch below matches. The end of the method then clears it, and the
    // returned VI_SUCCESS means only that nothing was done here.
    handled = true;
    auto* prm = dynamic_cast<CDevParameter*>(command);
    // The 16-byte head and the two-byte parameter number need 18 bytes; a shorter packet has no
    // number to read.
    const bool hasId = command->Size() > 17;
    const std::uint16_t id = hasId ? FirstBodyWord(*command) : 0xFFFF;
    const std::uint16_t code = command->Command();
    if (prm && hasId && code == FlowCore::OB_SET) {
        switch (id) {
        case kP_FREQUENCY:
        case kP_RRS_FREQUENCY: {
            // Decided before any exchange, because SetFrequency can change the support flags that
            // the answer depends on.
            const bool synchronous = FrequencyIsSynchronous(*prm);
            if (synchronous) {
                ReceiveAll();
                if (SetFrequency(prm) != VI_SUCCESS)
                    Report("TNodeVISA::ThreadCycle", __LINE__, "SetFrequency(prm_pkt)==0");
            }
            // Must follow SetFrequency: only then may m_Support8ElemFrequency have been settled at
            // 0, and only then does the packet hold all eight values again. SwitchSync does
            // nothing without both.
            SwitchSync(*prm, true);
            SwitchSync(*prm, false);
            m_queue.Prepare();
            if (synchronous) {
                m_queue.Start();
                m_queue.Finish();
            }
            return VI_SUCCESS;
        }
        case kP_FREQUENCY_LIST2:
        case kP_RRS_FREQUENCY_LIST2:
        case kP_RF_OUT_LIST2: {
            ReceiveAll();
            m_queue.Prepare();
            m_queue.Start();
            // The status is kept until Finish has run, so the queue entry is closed when the
            // exchange fails too.
            const ViStatus status = SetList(prm);
            m_queue.Finish();
            return status;
        }
        case kP_RF_OUT_LIST:
        case kP_RF_OUT: {
            ReceiveAll();
            // The old parameters are refused when they come from a client, with a message and a
            // status. SetRFOut2 still sends P_RF_OUT itself to instruments that lack P_RF_OUT2.
            NodeKit::ReportFailure(
                NODEKIT_SITE(kUnit, "TNodeVISA::ThreadCycle"),
                NodeKit::Tr(id == kP_RF_OUT ? "Параметр P_RF_OUT не поддерживается, используйте P_RF_OUT2"
                                            : "Параметр P_RF_OUT_LIST не поддерживается, используйте "
                                              "P_RF_OUT_LIST2"));
            command->SetStatus(FlowCore::OB_UNKNOWN_PARAMETER);
            PrepareStartFinish();
            return VI_SUCCESS;
        }
        case kP_RF_OUT2: {
            ReceiveAll();
            m_queue.Prepare();
            m_queue.Start();
            const ViStatus status = SetRFOut2(prm);
            m_queue.Finish();
            return status;
        }
        case kP_SYNC_IN:
        case kP_SYNC_OUT:
            // The packet is merged and cached but not exchanged here; it is only prepared in the
            // queue.
            TakeSyncPacket(prm, id == kP_SYNC_IN);
            m_queue.Prepare();
            return VI_SUCCESS;
        default:
            break;
        }
    }
    // The command code is not tested here, because SetImpulseMode itself answers OB_GET and leaves
    // codes other than OB_SET alone.
    if (prm && hasId && id == kP_IMPULSE_MEASURE) {
        ReceiveAll();
        m_queue.Prepare();
        m_queue.Start();
        const ViStatus status = SetImpulseMode(prm);
        m_queue.Finish();
        return status;
    }
    // Once the two-value form is known to work (1), the packet needs no adaptation and falls
    // through as not handled. While the flag is -1 or 0 it goes through SetExtRefGen.
    if (prm && hasId && id == kP_EXT_REF_GEN && m_Support2ElemExtRefGen != 1) {
        ReceiveAll();
        m_queue.Prepare();
        m_queue.Start();
        const ViStatus status = SetExtRefGen(prm);
        m_queue.Finish();
        return status;
    }
    handled = false;
    return VI_SUCCESS;
}

// Adapts a packet exchanged outside DispatchParameter. The support of the stop frequency may still
// be unknown at this point, so CorrectFrequency is called without its check, and with no request
// since no second range was cut off.
void TNodeVISA::HandOnAdapt(FlowCore::CBasePacket* packet)
{
    auto* prm = dynamic_cast<CDevParameter*>(packet);
    if (!prm || prm->Size() < 18)
        return;
    const std::uint16_t id = prm->ParameterID();
    if (id == kP_FREQUENCY)
        CorrectFrequency(prm, nullptr, false);
    else if (id == kP_SYNC_IN || id == kP_SYNC_OUT)
        CacheSync(*prm);
}

// ---------------------------------------------------------------- frequency

bool TNodeVISA::FrequencyIsSynchronous(const CDevParameter& packet) const
{
    if (SizeByte(packet) == kExemptSize)
        return false;
    const unsigned n = packet.ValuesCount();
    // Four or more values need the direct path only until stop frequency support is known. Eight
    // values need it until support is confirmed: with the flag at 0 the packet must be shortened
    // before sending and restored afterwards each time.
    return (m_SupportStopFrequency == -1 && n >= 4) || (m_Support8ElemFrequency != 1 && n == 8);
}

// Sends the frequency packet in the longest form the instrument takes. Eight values are tried
// whole while support is unknown; if they are refused, the first four go alone. A four-value reply
// then settles the stop frequency flag, and CorrectFrequency rebuilds the client's form.
ViStatus TNodeVISA::SetFrequency(CDevParameter* packet)
{
    const std::string node = Name();
    Check(packet->ParameterID() == kP_RRS_FREQUENCY || packet->ParameterID() == kP_FREQUENCY,
          "TNodeVISA::SetFrequency",
          "pPrm->ParameterID()==P_RRS_FREQUENCY || pPrm->ParameterID()==P_FREQUENCY", node);
    std::unique_ptr<CDevParameter> request;
    if (packet->ValuesCount() == 8) {
        Check(m_Support8ElemFrequency != 1, "TNodeVISA::SetFrequency", "m_Support8ElemFrequency != 1",
              node);
        if (m_Support8ElemFrequency == -1) {
            const ViStatus status = ProcessParameter(packet);
            if (status != VI_SUCCESS)
                return status;
            const std::int16_t reply = packet->Status();
            // An unknown parameter says nothing about the eight-value form, so the flag stays at
            // -1 and the next packet probes again.
            if (reply == FlowCore::OB_UNKNOWN_PARAMETER)
                return VI_SUCCESS;
            // Only these three replies count as refusal of the form. Other replies settle both
            // flags at 1, since the eight-value form includes the stop value.
            if (reply != FlowCore::OB_PARAMETER_IGNORED && reply != FlowCore::OB_PARAMETER_INCORRECT &&
                reply != FlowCore::OB_SMALL_SIZE) {
                m_SupportStopFrequency = 1;
                m_Support8ElemFrequency = 1;
                CorrectFrequency(packet, nullptr);
                return VI_SUCCESS;
            }
            m_Support8ElemFrequency = 0;
            // The refusal belongs to the probe; the status is reset before the same packet is sent
            // in its short form.
            packet->SetStatus(kPending);
        }
        // The first range alone; the request keeps the second.
        request.reset(packet->Copy());
        // The block, the body length and the count byte must change together. With 4-byte values
        // the block becomes 18 + 16 = 34 bytes and the body length 2 + 16 = 18, the 2 being the
        // parameter number.
        const unsigned size = packet->ElementSize();
        Resize(*packet, 18 + 4 * size);
        SetBodyLength(*packet, 2 + 4 * size);
        SetCountByte(*packet, 4);
    }
    ViStatus status = ProcessParameter(packet);
    if (status != VI_SUCCESS)
        return status;
    if (packet->Status() == FlowCore::OB_UNKNOWN_PARAMETER)
        return VI_SUCCESS;
    if (packet->ValuesCount() == 4 && m_SupportStopFrequency == -1) {
        std::int16_t reply = packet->Status();
        // A corrected reply does not show whether the fourth value was used. The packet is sent
        // once more as it came back: no error then means support, ignored means none, and another
        // status leaves the flag at -1.
        if (reply == FlowCore::OB_PARAMETER_CORRECTED) {
            ProcessParameter(packet);
            reply = packet->Status();
        }
        if (reply == FlowCore::OB_NO_ERROR)
            m_SupportStopFrequency = 1;
        else if (reply == FlowCore::OB_PARAMETER_IGNORED)
            m_SupportStopFrequency = 0;
    }
    // DispatchParameter passes only packets of four or more values, so three here mean that the
    // reply came back shorter and the instrument has neither longer form.
    if (packet->ValuesCount() == 3) {
        m_SupportStopFrequency = 0;
        m_Support8ElemFrequency = 0;
    }
    CorrectFrequency(packet, request.get());
    return VI_SUCCESS;
}

// Brings a reply back to the shape the client sent, in this order: a three-value reply gets room
// for a fourth, the fourth is calculated if the instrument has no stop frequency, and the second
// range is restored from the request. The last step needs exactly four values, so it relies on the
// first.
void TNodeVISA::CorrectFrequency(CDevParameter* packet, const CDevParameter* request, bool check)
{
    if (packet->Status() == FlowCore::OB_UNKNOWN_PARAMETER || packet->ValuesCount() == 1 ||
        SizeByte(*packet) == kExemptSize)
        return;
    const std::string node = Name();
    if (check)
        Check(m_SupportStopFrequency != -1, "TNodeVISA::CorrectFrequency", "m_SupportStopFrequency!=-1",
              node);
    const unsigned size = packet->ElementSize();
    if (packet->ValuesCount() == 3) {
        Resize(*packet, 18 + 4 * size);
        SetBodyLength(*packet, 2 + 4 * size);
        SetCountByte(*packet, 4);
        m_SupportStopFrequency = 0;
    }
    if (m_SupportStopFrequency == 0 && packet->ValuesCount() > 3) {
        // Stop is start plus (points - 1) steps: with 1000, 11 points and a step of 100 it is 1000
        // + 10 * 100 = 2000. A clean status becomes "ignored" to tell the client its own stop was
        // not used; other statuses are kept.
        packet->SetValue(3, packet->Value(0) + (packet->Value(1) - 1) * packet->Value(2));
        if (packet->Status() == FlowCore::OB_NO_ERROR)
            packet->SetStatus(FlowCore::OB_PARAMETER_IGNORED);
    }
    if (request && packet->ValuesCount() == 4) {
        Check(m_Support8ElemFrequency == 0, "TNodeVISA::CorrectFrequency", "m_Support8ElemFrequency == 0",
              node);
        const std::uint32_t head = std::min<std::uint32_t>(18 + 4 * size, packet->Size());
        // Starts from the client's full request and lays the reply's head and first four values
        // over it. The result has the instrument's first range and the client's second.
        std::vector<std::uint8_t> bytes(request->Block(), request->Block() + request->Size());
        std::memcpy(bytes.data(), packet->Block(), std::min<std::size_t>(head, bytes.size()));
        packet->SetBlockSize(static_cast<std::uint32_t>(bytes.size()));
        std::memcpy(packet->Block(), bytes.data(), bytes.size());
        // The overlay also brought in the shortened packet's length and a count byte of 4, so both
        // are set back to the eight-value form.
        SetBodyLength(*packet, request->BodyLength());
        SetCountByte(*packet, 8);
    }
}

// For an instrument without the eight-value form, turns a synchronisation signal off while the two
// ranges start at different frequencies and on again when they start at the same one. It acts only
// if the client's cached packet has the signal on.
void TNodeVISA::SwitchSync(const CDevParameter& frequency, bool output)
{
    std::unique_ptr<CDevParameter>& cache = output ? m_pSyncOut : m_pSyncIn;
    bool& split = output ? m_bSyncOutSplit : m_bSyncInSplit;
    if (!cache || V(*cache, 0) != 1 || m_Support8ElemFrequency != 0 || frequency.ValuesCount() != 8)
        return;
    const bool together = frequency.Value(0) == frequency.Value(4);
    // The split flag means "switched off here". Starts of 1000 and 2000 with split false give
    // false == false, so 0 is sent and split becomes true; the same packet again returns here.
    // Equal starts later send 1.
    if (split != together)
        return;   // no change of state
    ReceiveAll();
    // Only a copy is altered. The cache must keep the client's value 1, or the test above would
    // stop the signal from being turned on again.
    std::unique_ptr<CDevParameter> copy(cache->Copy());
    copy->SetStatus(kPending);
    copy->SetValue(0, together ? 1 : 0);
    split = !together;
    if (ProcessParameter(copy.get()) != VI_SUCCESS)
        Report("TNodeVISA::ThreadCycle", __LINE__, "ProcessParameter(pSyncPrm)==0");
}

// ---------------------------------------------------------------- synchronisation packets

void TNodeVISA::TakeSyncPacket(CDevParameter* packet, bool input)
{
    const unsigned count = packet->ValuesCount();
    if (input) {
        // Values come in groups of five, each led by its own switch, so ten values are tested at 0
        // and 5. The separate test of value 0 covers packets shorter than one group.
        bool wait = count >= 1 && packet->Value(0) != 0;
        for (unsigned i = 0; i < count / 5; ++i)
            wait = wait || packet->Value(5 * i) != 0;
        m_bWaitSync = wait;
    }
    std::unique_ptr<CDevParameter>& cache = input ? m_pSyncIn : m_pSyncOut;
    // With one-byte values, body bytes 7 to 11 are values 5 to 9, the second group, which
    // SetImpulseMode sets. In impulse mode that group is taken from the cache, so a client's
    // packet changes only the first. The merge must precede the caching below.
    if (m_bImpulseMode && cache && count == 10 && packet->BodyBytes() >= 12 && cache->BodyBytes() >= 12)
        std::memcpy(packet->Body() + 7, cache->Body() + 7, 5);
    cache.reset(packet->Copy());
    (input ? m_bSyncInSplit : m_bSyncOutSplit) = false;
}

// Replaces the cached settings with the given packet. The split flag is cleared because the new
// packet describes the state by itself.
void TNodeVISA::CacheSync(const CDevParameter& packet)
{
    const bool input = packet.ParameterID() == kP_SYNC_IN;
    (input ? m_pSyncIn : m_pSyncOut).reset(packet.Copy());
    (input ? m_bSyncInSplit : m_bSyncOutSplit) = false;
}

// ---------------------------------------------------------------- lists

ViStatus TNodeVISA::SetList(CDevParameter* packet)
{
    // The packet holds n leading values, the offset, the number of points and then the points. For
    // n = 1 and 4-byte values a chunk is 251 - 1 - 2 = 248 points, so 500 points go as 248, 248
    // and 4.
    const unsigned n = CountByte(*packet);
    const unsigned size = packet->ElementSize();
    // A chunk must hold at least one point, and the points must be there: anything else is
    // refused without an exchange.
    const int chunk = size == 0 ? 0 : static_cast<int>(1006 / size) - static_cast<int>(n) - 2;
    const unsigned count = packet->ValuesCount();
    // A packet without room for the offset and the number of points gives -1 and is refused below.
    // Zero points pass, but the loop never runs and nothing is sent.
    const long long points = count >= n + 2 ? std::llround(packet->Value(n + 1)) : -1;
    if (chunk <= 0 || points < 0 || points > static_cast<long long>(count) - n - 2) {
        packet->SetStatus(FlowCore::OB_PARAMETER_INCORRECT);
        return VI_SUCCESS;
    }
    Check(packet->Value(n) == 0, "TNodeVISA::SetList", "prm->Value(elementsCount + 0)==0", Name());
    const int total = static_cast<int>(points);
    int offset = 0;
    while (offset != total) {
        int k = std::min(total - offset, chunk);
        // This holds only on the first pass, when the whole list fits in one chunk; the client's
        // own packet is then sent without a temporary one.
        if (k == total) {
            SetCountByte(*packet, static_cast<std::uint8_t>(n));
            const ViStatus status = ProcessCommand(packet);
            if (status != VI_SUCCESS)
                return status;
        } else {
            std::unique_ptr<CDevParameter> part(new CDevParameter(
                packet->ParameterID(), n + k + 2, static_cast<std::uint8_t>(size),
                static_cast<std::uint8_t>(packet->ElementFractSize()), packet->Command()));
            for (unsigned i = 0; i < n; ++i)
                part->SetValue(i, packet->Value(i));
            // Up to 5001 points, each part carries its real offset; from 5002 on, every part
            // carries 0.
            part->SetValue(n, total <= 5001 ? offset : 0);
            part->SetValue(n + 1, k);
            for (int j = 0; j < k; ++j)
                part->SetValue(n + 2 + j, packet->Value(n + 2 + offset + j));
            SetCountByte(*part, static_cast<std::uint8_t>(n));
            part->SetTimeOut(packet->GetTimeOut());
            const ViStatus status = ProcessCommand(part.get());
            if (status != VI_SUCCESS)
                return status;
            Check(part->ParameterID() == packet->ParameterID(), "TNodeVISA::SetList",
                  "pTmpPrm->ParameterID()==prm->ParameterID()", Name());
            if (part->Status() == FlowCore::OB_PARAMETER_CORRECTED) {
                // The instrument took fewer points; never more than it was sent.
                const long long taken = static_cast<long long>(V(*part, n + 1));
                // The clamp keeps the copying below inside the part and the offset inside the
                // list. If 248 points were sent and 100 taken, the next part starts 100 points
                // further on.
                k = static_cast<int>(std::clamp<long long>(taken, 0, k));
                // No points taken means the instrument is full, and going on would repeat the same
                // part for ever. The offset is the length accepted so far: it is shown to the user
                // and returned as the packet's number of points.
                if (k == 0) {
                    std::string kind;
                    if (packet->ParameterID() == kP_FREQUENCY_LIST2 ||
                        packet->ParameterID() == kP_RRS_FREQUENCY_LIST2)
                        kind = NodeKit::Tr("частот");
                    else if (packet->ParameterID() == kP_RF_OUT_LIST2)
                        kind = NodeKit::Tr("значений мощности");
                    else if (const char* name = FlowCore::GetParameterName(packet->ParameterID()))
                        kind = name;
                    const std::string at = std::to_string(offset);
                    PLCore::MessageBoxAsync(
                        nullptr,
                        PLCore::FillPlaceholders(
                            NodeKit::Tr("Максимальная длина списка %0, поддерживаемая данным "
                                        "прибором, равна %1 (точек)."),
                            kind.c_str(), at.c_str()),
                        NodeKit::Tr("Ошибка"), 0x30);
                    packet->SetValue(n + 1, offset);
                    SetCountByte(*packet, static_cast<std::uint8_t>(n));
                    return VI_SUCCESS;
                }
            }
            for (int j = 0; j < k; ++j)
                packet->SetValue(n + 2 + offset + j, V(*part, n + 2 + j));
            // The client gets the status of the latest part. A negative one ends the transfer, and
            // the points copied so far stay in the packet.
            packet->SetStatus(part->Status());
            if (part->Status() < 0) {
                SetCountByte(*packet, static_cast<std::uint8_t>(n));
                return VI_SUCCESS;
            }
        }
        offset += k;
    }
    SetCountByte(*packet, static_cast<std::uint8_t>(n));
    return VI_SUCCESS;
}

// ---------------------------------------------------------------- RF output

ViStatus TNodeVISA::SetRFOut2(CDevParameter* packet)
{
    // Three forms are tried in turn: the packet as it is, records of seven values instead of
    // eight, and the old P_RF_OUT. The support flags remember which ones failed, so later packets
    // skip them.
    const unsigned h = CountByte(*packet);
    const unsigned count = packet->ValuesCount();
    if (((m_SupportRFOut2 && count > 1) || m_Support1ElemRFOut2) && (m_Support8ElemRFOut2 || h != 8)) {
        ViStatus status = ProcessParameter(packet);
        if (status != VI_SUCCESS)
            return status;
        const std::int16_t reply = packet->Status();
        if (reply == FlowCore::OB_UNKNOWN_PARAMETER) {
            // Clearing all three flags skips the seven-value form below and leads straight to the
            // old one, in this call and in later ones.
            m_SupportRFOut2 = m_Support1ElemRFOut2 = m_Support8ElemRFOut2 = false;
        } else if (reply == FlowCore::OB_PARAMETER_INCORRECT && count == 1) {
            m_Support1ElemRFOut2 = false;
        } else if (reply < 0) {
            return VI_SUCCESS;
        } else if ((reply == FlowCore::OB_PARAMETER_CORRECTED || reply == FlowCore::OB_PARAMETER_IGNORED) &&
                   h == 8) {
            if (reply == FlowCore::OB_PARAMETER_CORRECTED) {
                // As in SetFrequency, a corrected reply does not settle the form, so the packet is
                // sent again and only an "ignored" status rules out eight values.
                status = ProcessParameter(packet);
                if (status != VI_SUCCESS)
                    return status;
            }
            if (packet->Status() == FlowCore::OB_PARAMETER_IGNORED)
                m_Support8ElemRFOut2 = false;
        } else {
            // Accepted values are remembered because a later short packet may lack those the old
            // form needs. Zero in slot 5 marks that no range is held.
            if (count > 4) {
                m_RFOutCache[1] = std::trunc(packet->Value(1));
                m_RFOutCache[2] = packet->Value(2);
                m_RFOutCache[3] = std::trunc(packet->Value(3));
                m_RFOutCache[4] = packet->Value(4);
            }
            if (count < 8) {
                m_RFOutCache[5] = 0;
            } else {
                m_RFOutCache[5] = std::trunc(packet->Value(5));
                m_RFOutCache[6] = packet->Value(6);
                m_RFOutCache[7] = packet->Value(7);
            }
            return VI_SUCCESS;
        }
    }
    if (m_SupportRFOut2 && h == 8 && !m_Support8ElemRFOut2) {
        // Seven-value records.
        const unsigned records = count / 8;
        std::unique_ptr<CDevParameter> seven(new CDevParameter(kP_RF_OUT2, 7 * records, 4, 2, FlowCore::OB_SET));
        SetCountByte(*seven, 7);
        for (unsigned j = 0; j < records; ++j)
            for (unsigned i = 0; i < 7; ++i)
                seven->SetValue(7 * j + i, packet->Value(8 * j + i));
        const ViStatus status = ProcessParameter(seven.get());
        if (status != VI_SUCCESS)
            return status;
        packet->SetStatus(seven->Status());
        for (unsigned j = 0; j < records; ++j)
            for (unsigned i = 0; i < 7; ++i)
                packet->SetValue(8 * j + i, V(*seven, 7 * j + i));
        // The value the instrument was not sent is calculated from its reply: -10 with 5 points
        // and a step of 2.5 gives -10 + 4 * 2.5 = 0.
        SetV(*packet, 7, V(*packet, 4) + (V(*packet, 5) - 1) * V(*packet, 6));
    }
    if (m_SupportRFOut2)
        return VI_SUCCESS;

    // The old form: the instrument does not know P_RF_OUT2.
    std::vector<double> values;
    if (count > 4) {
        values = {V(*packet, 0), V(*packet, 4)};
        if (h >= 7) {
            values.push_back(V(*packet, 5));
            values.push_back(V(*packet, 6));
        }
    } else {
        // A packet of up to four values has no value 4, so the last one cached is sent with it,
        // along with the cached range if slot 5 is not zero.
        values = {V(*packet, 0), m_RFOutCache[4]};
        if (m_RFOutCache[5] != 0) {
            values.push_back(m_RFOutCache[5]);
            values.push_back(m_RFOutCache[6]);
        }
    }
    std::unique_ptr<CDevParameter> old(new CDevParameter(kP_RF_OUT, static_cast<std::uint32_t>(values.size()),
                                                         4, 2, FlowCore::OB_SET));
    for (unsigned i = 0; i < values.size(); ++i)
        old->SetValue(i, values[i]);
    const ViStatus status = ProcessParameter(old.get());
    if (status != VI_SUCCESS)
        return status;
    if (h >= 1) {
        // The old form has no counterpart for values 1 to 3, so they are zeroed in the cache and
        // in the client's packet.
        m_RFOutCache[1] = m_RFOutCache[2] = m_RFOutCache[3] = 0;
        SetV(*packet, 0, V(*old, 0));
        if (count > 3)
            for (unsigned i = 1; i <= 3; ++i)
                SetV(*packet, i, 0);
        packet->SetStatus(old->Status());
    }
    if (h >= 5) {
        m_RFOutCache[4] = V(*old, 1);
        SetV(*packet, 4, m_RFOutCache[4]);
    }
    if (h >= 8) {
        m_RFOutCache[5] = std::trunc(V(*old, 2));
        m_RFOutCache[6] = V(*old, 3);
        m_RFOutCache[7] = (m_RFOutCache[5] - 1) * m_RFOutCache[6] + m_RFOutCache[4];
        for (unsigned i = 5; i <= 7; ++i)
            SetV(*packet, i, m_RFOutCache[i]);
        // The old form carries a single record, so later records repeat the first. Going upwards
        // with h = 8, value 8 takes value 0 and value 16 takes the value 8 just written.
        for (unsigned i = h; i < count; ++i)
            packet->SetValue(i, packet->Value(i - h));
    }
    if (count > 4 && count < 8)
        m_RFOutCache[5] = 0;
    return VI_SUCCESS;
}

// ---------------------------------------------------------------- external reference

ViStatus TNodeVISA::SetExtRefGen(CDevParameter* packet)
{
    Check(packet->ParameterID() == kP_EXT_REF_GEN, "TNodeVISA::SetExtRefGen",
          "prm_pkt->ParameterID() == P_EXT_REF_GEN", Name());
    if (CountByte(*packet) != 2) {
        const ViStatus status = ProcessParameter(packet);
        return status;
    }
    Check(m_Support2ElemExtRefGen != 1, "TNodeVISA::SetExtRefGen", "m_Support2ElemExtRefGen != 1", Name());
    // The first two-value packet serves as the probe. Replies other than "ignored" and "incorrect"
    // settle the flag at 1, after which DispatchParameter no longer sends packets here.
    if (m_Support2ElemExtRefGen == -1) {
        const ViStatus status = ProcessParameter(packet);
        if (status != VI_SUCCESS)
            return status;
        const std::int16_t reply = packet->Status();
        if (reply != FlowCore::OB_PARAMETER_IGNORED && reply != FlowCore::OB_PARAMETER_INCORRECT) {
            m_Support2ElemExtRefGen = 1;
            return VI_SUCCESS;
        }
        m_Support2ElemExtRefGen = 0;
    }
    if (m_Support2ElemExtRefGen == 0) {
        std::unique_ptr<CDevParameter> one(new CDevParameter(kP_EXT_REF_GEN, 1, 1, 0, FlowCore::OB_SET));
        one->SetValue(0, V(*packet, 0));
        const ViStatus status = ProcessParameter(one.get());
        if (status != VI_SUCCESS)
            return status;
        // Only the first value and the status come from the one-value exchange; the client's
        // second value is left as it was sent.
        SetV(*packet, 0, V(*one, 0));
        packet->SetStatus(one->Status());
    }
    return VI_SUCCESS;
}

// ---------------------------------------------------------------- impulse measurement

ViStatus TNodeVISA::SetImpulseMode(CDevParameter* packet)
{
    if (packet->Command() == FlowCore::OB_GET) {
        packet->SetStatus(FlowCore::OB_UNKNOWN_PARAMETER);
        return VI_SUCCESS;
    }
    if (packet->Command() != FlowCore::OB_SET)
        return VI_SUCCESS;
    // From here on TakeSyncPacket protects the second group of the synchronisation settings, which
    // this method fills in.
    m_bImpulseMode = true;
    std::int16_t warning = 0;
    double p[6];
    for (unsigned i = 0; i < 6; ++i)
        p[i] = V(*packet, i);

    {
        std::unique_ptr<CDevParameter> gen(new CDevParameter(kP_GEN_SYNC, 3, 4, 0, FlowCore::OB_SET));
        gen->SetValue(0, p[2]);
        // The client gives a start and an end, while the instrument takes a start and a length,
        // never below 0. Start 10 and end 35 go out as 10 and 25; a reply of 12 and 25 returns an
        // end of 37.
        gen->SetValue(1, std::max(p[3] - p[2], 0.0));
        gen->SetValue(2, p[4]);
        const ViStatus status = ProcessParameter(gen.get());
        if (status != VI_SUCCESS)
            return status;
        const std::int16_t reply = ReplyStatus(*gen);
        if (reply < 0) {
            packet->SetStatus(reply);
            return VI_SUCCESS;
        }
        if (reply > 0)
            warning = reply;
        p[2] = V(*gen, 0);
        p[3] = V(*gen, 0) + V(*gen, 1);
        p[4] = V(*gen, 2);
        SetV(*packet, 2, p[2]);
        SetV(*packet, 3, p[3]);
        SetV(*packet, 4, p[4]);
    }

    // Exchanges one synchronisation packet (the cache or a new one); false ends the handler
    // with `result`.
    auto exchange = [&](bool input, ViStatus& result) -> bool {
        std::unique_ptr<CDevParameter>& cache = input ? m_pSyncIn : m_pSyncOut;
        std::unique_ptr<CDevParameter> fresh;
        // A cached packet is changed and exchanged in place, so the reply updates the cache
        // directly. A new one becomes the cache only after the instrument has accepted it.
        CDevParameter* sync = cache.get();
        if (!sync) {
            fresh.reset(new CDevParameter(input ? kP_SYNC_IN : kP_SYNC_OUT, 10, 1, 0, FlowCore::OB_SET));
            SetCountByte(*fresh, 5);
            const double first[5] = {0, 0, input ? 0.0 : 1.0, 0, input ? 2.0 : 0.0};
            for (unsigned i = 0; i < 5; ++i)
                fresh->SetValue(i, first[i]);
            fresh->SetValue(7, 1);
            fresh->SetValue(8, 1);
            sync = fresh.get();
        }
        SetV(*sync, 5, p[0] == 1 ? 5 : 0);
        // The gate goes to one direction at most: with p[5] = 1, p[1] = 2 selects the input and
        // p[1] = 1 the output.
        SetV(*sync, 6, p[5] == 1 && p[1] == (input ? 2 : 1) ? 1 : 0);
        if (input)
            SetV(*sync, 9, p[1]);
        sync->SetStatus(kPending);
        result = ProcessParameter(sync);
        if (result != VI_SUCCESS) {
            // The packet is discarded; the node keeps no cache of it.
            if (!fresh)
                cache.reset();
            return false;
        }
        const std::int16_t reply = ReplyStatus(*sync);
        if (reply < 0) {
            packet->SetStatus(reply);
            result = VI_SUCCESS;
            return false;
        }
        if (reply > 0)
            warning = reply;
        // Must come before the block below, which reads the reply through the cache.
        if (fresh)
            cache = std::move(fresh);
        if (input) {
            p[0] = V(*cache, 5) == 5 ? 1 : 0;
            p[1] = V(*cache, 9);
            m_bWaitSync = V(*cache, 0) != 0 || V(*cache, 5) != 0;
            SetV(*packet, 0, p[0]);
            SetV(*packet, 1, p[1]);
        }
        return true;
    };
    ViStatus result = VI_SUCCESS;
    // The input goes first because its reply may change p[0] and p[1], which the output packet is
    // built from. If the input ends the handler, the output is not sent; a refusal then shows in
    // the packet's status, not in the result.
    if (!exchange(true, result) || !exchange(false, result))
        return result;
    // Taken from the cached replies and not from the request, so the client sees whether the gate
    // is really on. The status below is the last positive one of the three exchanges, or 0.
    const bool gated = (m_pSyncIn && V(*m_pSyncIn, 6) == 1) || (m_pSyncOut && V(*m_pSyncOut, 6) == 1);
    SetV(*packet, 5, gated ? 1 : 0);
    packet->SetStatus(warning);
    return VI_SUCCESS;
}

} // namespace NodeVISA
