/*
 * Turns incoming packets into calls on the measurements of a diagram. Handle sorts a packet by its
 * type and input number: vectors pass ColumnsConsistent and then AddData, while a text is split
 * into key and value and goes through ProcessParameter. Keys without a setter of their own collect
 * in a map; those from input 0 stay there until a first column arrives that is a slice at offset
 * 0, those from a channel input are passed on within the same call. Reset has to run before
 * Handle, because it fills the measurement list and the per-channel maps that Handle indexes.
 */
#include "ChannelIntake.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <locale>
#include <sstream>
#include <stdexcept>

#include "DiagramKit/Measurement.h"
#include "FlowCore/PacketTypes.h"

namespace NodeDiagram {

using DiagramKit::CMeasurement;
using FlowCore::CDoubleVector;
using FlowCore::CDoubleVectorPart;
using FlowCore::CStringPacket;
using FlowCore::CStructure;
using ParamMap = std::map<std::string, std::string>;

namespace {

std::string Trim(const std::string& text)
{
    const char* blanks = " \t\r\n";
    const std::size_t first = text.find_first_not_of(blanks);
    if (first == std::string::npos)
        return {};
    // A non-blank character exists at this point, so find_last_not_of cannot fail and the length
    // is at least 1.
    return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

// A decimal integer read as strtol reads it (leading blanks, a sign, digits up to the first
// other character; 0 without digits), held within the int range.
int LeadingInt(const std::string& text)
{
    // Where long is wider than int, "3000000000" becomes 2147483647 through the clamp; where it is
    // not, strtol itself stops at that limit.
    const long value = std::strtol(text.c_str(), nullptr, 10);
    return static_cast<int>(std::clamp<long>(value, INT_MIN, INT_MAX));
}

std::string LineBreaks(std::string text)
{
    // The search resumes behind the inserted line break. The text shrinks by one character per
    // replacement, so positions found earlier must not be reused.
    for (std::size_t at = text.find("\\n"); at != std::string::npos; at = text.find("\\n", at + 1))
        text.replace(at, 2, "\n");
    return text;
}

} // namespace

SKeyValue SplitKeyValue(const char* text)
{
    // A null text is read as an empty one and so ends in the branch without "=". Only the first
    // "=" splits: "a=b=c" gives key "a" and value "b=c".
    const std::string whole = text ? text : "";
    const std::size_t split = whole.find('=');
    if (split == std::string::npos)
        return {};
    return {Trim(whole.substr(0, split)), Trim(whole.substr(split + 1))};
}

double TextToNumber(const std::string& text)
{
    std::string number = Trim(text);
    // With the comma turned into a point and the classic locale on the stream, "1,5" reads as 1.5
    // whatever locale the process uses. A thousands separator is not accepted: "1,234.5" becomes
    // "1.234.5" and throws.
    std::replace(number.begin(), number.end(), ',', '.');
    std::istringstream stream(number);
    stream.imbue(std::locale::classic());
    double value = 0;
    // Digits, sign, point and exponent only: no "inf", "nan" or hexadecimal forms.
    const bool plain = !number.empty() &&
                       number.find_first_not_of("0123456789+-.eE") == std::string::npos;
    // The character filter alone would let "1.5-2" through; the stream stops at the second sign,
    // and the peek for the end of the text rejects the rest. A number too large for a double fails
    // in the extraction and throws too.
    if (!plain || !(stream >> value) || stream.peek() != std::char_traits<char>::eof())
        throw std::invalid_argument("'" + text + "' is not a valid floating point value");
    return value;
}

SIndicator ParseIndicator(const std::string& value)
{
    std::vector<std::string> fields;
    std::size_t start = 0;
    for (std::size_t split = value.find(';'); split != std::string::npos;
         split = value.find(';', start)) {
        fields.push_back(value.substr(start, split - start));
        start = split + 1;
    }
    // The part after the last ";" is a field even when empty, so "left;2;" has three fields and an
    // empty value has one.
    fields.push_back(value.substr(start));
    SIndicator indicator;
    // Must be taken before the resize below, which pads the list to three fields so that the fixed
    // indexes are valid. "left;2" gives side 1, key 2, an empty text and complete false.
    indicator.complete = fields.size() >= 3;
    fields.resize(std::max<std::size_t>(fields.size(), 3));
    indicator.side = fields[0] == "left" ? 1 : 0;
    indicator.key = LeadingInt(fields[1]);
    indicator.text = LineBreaks(fields[2]);
    if (fields.size() > 3)
        indicator.hint = LineBreaks(fields[3]);
    if (fields.size() > 4)
        indicator.name = fields[4];
    // A sixth field that is present but empty gives 0, not the -1 of an absent one. Further fields
    // are ignored.
    if (fields.size() > 5)
        indicator.value = LeadingInt(fields[5]);
    return indicator;
}

std::string ToolBarPrefix(const std::string& nodeName)
{
    // For example "a.b" gives "a___b1".
    std::string prefix;
    for (const char c : nodeName + "1")
        prefix += c == '.' ? std::string("___") : std::string(1, c);
    return prefix;
}

int MenuInsertIndex(int menuItemCount)
{
    // Eight items give index 5, which leaves three items behind the insertion point; three or
    // fewer give 0.
    return std::max(menuItemCount - 3, 0);
}

// ---------------------------------------------------------------- CChannelIntake

void CChannelIntake::Reset(std::vector<CMeasurement*> measurements, int channelInputs)
{
    // The pointers are only stored, never deleted here, so the measurements must outlive their use
    // by Handle. Pending settings of the former channels are dropped, and a negative input count
    // is taken as 0.
    m_measurements = std::move(measurements);
    m_channelParams.assign(static_cast<std::size_t>(std::max(channelInputs, 0)), ParamMap());
    m_params.clear();
}

void CChannelIntake::Handle(std::size_t input, FlowCore::CBasePacket* packet)
{
    // A null packet makes both casts null and is reported like one of an unknown type.
    auto* pData = dynamic_cast<CStructure*>(packet);
    auto* pParameter = dynamic_cast<CStringPacket*>(packet);
    if (!pData && !pParameter) {
        Report("TNodeDiagram::OnChannelData", "pData!=NULL || pParameter!=NULL");
        return;
    }
    // The reset flag of a data packet: its last "reset" item counts.
    auto resetFrom = [pData](std::uint32_t first) {
        bool reset = false;
        for (std::uint32_t k = first; k < pData->Count(); ++k)
            if (auto* item = dynamic_cast<CStringPacket*>(pData->Element(k))) {
                const SKeyValue text = SplitKeyValue(item->GetString());
                if (text.key == "reset")
                    reset = text.value == "1";
            }
        return reset;
    };

    if (input > 0) {
        // Input 1 belongs to index 0. The at() calls below throw std::out_of_range when the index
        // has no measurement or no pending map.
        const std::size_t d = input - 1;
        if (pData) {
            CDoubleVector* x = nullptr;
            CDoubleVector* y = nullptr;
            CDoubleVector* z = nullptr;
            if (pData->Count() >= 2) {
                x = dynamic_cast<CDoubleVector*>(pData->Element(0));
                y = dynamic_cast<CDoubleVector*>(pData->Element(1));
                if (pData->Count() > 2)
                    z = dynamic_cast<CDoubleVector*>(pData->Element(2));
            }
            if (!x || !y) {
                Report("TNodeDiagram::OnChannelData", "x != NULL && y != NULL");
                return; // no columns to add
            }
            // The third element is a column only if it is a vector; otherwise the search for
            // "reset" has to include it.
            const bool reset = resetFrom(z ? 3 : 2);
            auto* xp = dynamic_cast<CDoubleVectorPart*>(x);
            if (xp && xp->Offset() == 0)
                ApplyPending(m_measurements.at(d), m_channelParams.at(d));
            if (ColumnsConsistent(x, y, z))
                AddData(static_cast<int>(d), x, y, z, reset);
        } else {
            ParamMap& pending = m_channelParams.at(d);
            CMeasurement* measurement = m_measurements.at(d);
            ProcessParameter(pParameter, measurement, pending);
            // Applied right after the parsing, so a key that ProcessParameter merely stored still
            // reaches this measurement during the same call.
            ApplyPending(measurement, pending);
        }
        return;
    }

    if (pData) {
        std::uint32_t vectorCount = 0;
        for (std::uint32_t k = 0; k < pData->Count(); ++k)
            if (dynamic_cast<CDoubleVector*>(pData->Element(k)))
                ++vectorCount;
        const bool reset = resetFrom(0);
        if (vectorCount < 2)
            Report("TNodeDiagram::OnChannelData",
                   "vectorCount >= 2",
                   "Матрица на входе содержит менее 2х столбцов");
        // The extra one is the stimulus column: three measurements allow up to four vectors.
        if (vectorCount > m_measurements.size() + 1)
            Report("TNodeDiagram::OnChannelData",
                   "vectorCount <= Measurements.size() + 1",
                   "Количество данных на входе превышает количество каналов в диаграмме");
        auto* x = pData->Count() > 0 ? dynamic_cast<CDoubleVector*>(pData->Element(0)) : nullptr;
        auto* xp = dynamic_cast<CDoubleVectorPart*>(x);
        if (xp && xp->Offset() == 0) {
            // The map is shared by all measurements, so it is cleared only after the last one has
            // received it. ApplyPending would empty it after the first.
            for (CMeasurement* measurement : m_measurements)
                for (const auto& [key, value] : m_params)
                    measurement->SetParameter(key.c_str(), value.c_str());
            m_params.clear();
        }
        // Placed after the pending settings, which therefore go out even with a packet that has
        // too few columns.
        if (vectorCount < 2)
            return;
        if (!x) {
            Report("TNodeDiagram::OnChannelData", "x != NULL && y != NULL");
            return;
        }
        // Every column is checked before any is added: a broken packet adds nothing.
        const std::uint32_t last = std::min<std::uint32_t>(vectorCount, pData->Count());
        for (std::uint32_t k = 1; k < last; ++k)
            if (auto* y = dynamic_cast<CDoubleVector*>(pData->Element(k)))
                if (!ColumnsConsistent(x, y, nullptr))
                    return;
        for (std::uint32_t k = 0; k + 1 < last; ++k)
            if (auto* y = dynamic_cast<CDoubleVector*>(pData->Element(k + 1)))
                AddData(static_cast<int>(k), x, y, nullptr, reset);
        return;
    }

    const SKeyValue text = SplitKeyValue(pParameter->GetString());
    if (text.key.empty())
        Report("TNodeDiagram::OnChannelData", "sParameterName != \"\"");
    // A leading "." addresses the diagram instead of its channels: ".title=Run" calls the callback
    // with "title" and "Run", and no measurement sees it.
    if (!text.key.empty() && text.key[0] == '.') {
        if (m_diagramString)
            m_diagramString(text.key.substr(1), text.value);
        return;
    }
    for (CMeasurement* measurement : m_measurements)
        ProcessParameter(pParameter, measurement, m_params);
}

bool CChannelIntake::ColumnsConsistent(const CDoubleVector* x, const CDoubleVector* y,
                                       const CDoubleVector* z)
{
    const char* where = "TNodeDiagram::AddData";
    if (x->Size() != y->Size()) {
        Report(where, "x->Size()==y->Size()");
        return false;
    }
    if (z && z->Size() != x->Size()) {
        Report(where, "z == NULL || z->Size()==x->Size()");
        return false;
    }
    const auto* xp = dynamic_cast<const CDoubleVectorPart*>(x);
    // A plain first column stands for the whole block, so equal sizes are enough. Empty columns
    // pass as well and are dropped later by AddData.
    if (!xp || x->Size() == 0)
        return true;
    const auto* yp = dynamic_cast<const CDoubleVectorPart*>(y);
    if (!yp) {
        Report(where, "yp!=NULL");
        return false;
    }
    // The sum is formed in 64 bits so that it cannot wrap. With a full size of 1000, 100 points at
    // offset 900 fit and at offset 950 they do not. The INT_MAX limit protects the conversions to
    // int in AddData.
    if (static_cast<unsigned long long>(x->Size()) + xp->Offset() > xp->FullSize() ||
        xp->FullSize() > static_cast<std::uint32_t>(INT_MAX)) {
        Report(where, "nSize+nOffset<=nArraySize");
        return false;
    }
    if (xp->Offset() != yp->Offset()) {
        Report(where, "xp->Offset() == yp->Offset()");
        return false;
    }
    if (xp->FullSize() != yp->FullSize()) {
        Report(where, "xp->FullSize() == yp->FullSize()");
        return false;
    }
    return true;
}

// The columns were checked by ColumnsConsistent.
void CChannelIntake::AddData(int dMeasurement, CDoubleVector* x, CDoubleVector* y,
                             CDoubleVector* z, bool reset)
{
    if (dMeasurement >= static_cast<int>(m_measurements.size()))
        Report("TNodeDiagram::AddData", "dMeasurement < (int)Measurements.size()");
    const auto nSize = static_cast<int>(x->Size());
    if (nSize == 0)
        return;
    // A plain vector fills the array from 0. A slice of 100 points at offset 200 of 1000 gives an
    // array size of 1000 and passes on 100 points starting at 200.
    int nOffset = 0;
    int nArraySize = nSize;
    if (auto* xp = dynamic_cast<CDoubleVectorPart*>(x)) {
        nArraySize = static_cast<int>(xp->FullSize());
        nOffset = static_cast<int>(xp->Offset());
    }
    CMeasurement* m = m_measurements.at(static_cast<std::size_t>(dMeasurement));
    // The size is set only when it differs, so later slices of the same sweep leave it alone.
    if (m->GetPointsCount() != nArraySize)
        m->SetPointsCount(nArraySize);
    m->AddData(nOffset, nSize, x->Data(), y->Data(), z ? z->Data() : nullptr, reset);
}

void CChannelIntake::ApplyPending(CMeasurement* measurement, ParamMap& pending)
{
    // The settings go out in key order, not in order of arrival, because the map is sorted.
    for (const auto& [key, value] : pending)
        measurement->SetParameter(key.c_str(), value.c_str());
    pending.clear();
}

void CChannelIntake::ProcessParameter(const CStringPacket* item, CMeasurement* measurement,
                                      ParamMap& pending)
{
    const SKeyValue text = SplitKeyValue(item->GetString());
    const std::string& key = text.key;
    const std::string& value = text.value;
    if (key == "info") {
        measurement->SetInfo(value.c_str());
    } else if (key == "hide_stimulus") {
        measurement->HideStimulus(TextToNumber(value) != 0);
    } else if (key == "stimulus") {
        measurement->SetStimulusQuantity(value.c_str());
    } else if (key == "response") {
        measurement->SetResponseQuantity(value.c_str());
    } else if (key == "stimulus_range" || key == "full_span") {
        const std::size_t split = value.find(';');
        if (split == std::string::npos)
            return;
        // Both numbers are converted before a setter is called, so a bad second one throws without
        // changing the range. "1,5;3" gives 1.5 and 3.
        const double start = TextToNumber(value.substr(0, split));
        const double stop = TextToNumber(value.substr(split + 1));
        if (key == "stimulus_range")
            measurement->SetStimulusRange(start, stop, true);
        else
            measurement->SetStimulusFullRange(start, stop);
    } else if (key == "indicator") {
        const SIndicator indicator = ParseIndicator(value);
        // The report does not end the branch: the indicator is still set, with empty texts or 0
        // for the missing fields.
        if (!indicator.complete)
            Report("TNodeDiagram::ProcessParameter", "paramCnt >= 3", nullptr, true);
        measurement->SetIndicator(DiagramKit::EChannelIndicatorType(indicator.side), indicator.key,
                                  indicator.text.c_str(), indicator.hint.c_str(),
                                  indicator.name.c_str(), indicator.value);
    } else {
        // A repeated key replaces the waiting value, so only the latest one is applied.
        pending[key] = value;
    }
}

} // namespace NodeDiagram
