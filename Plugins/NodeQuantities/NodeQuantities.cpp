// The quantities node: the device node's K4T data (column 0 the stimulus, columns 1 to 3 the
// detector values of the inputs A, B and R, as whole columns or slices of a sweep) become the
// five quantities of a channel, each a matrix (stimulus, value) on "quantity1".."quantity5":
// A, B and R in dBm through the detector characteristics, A/R and B/R as the differences in dB,
// each minus its calibration table interpolated at the stimulus while its correction is on.
// A sweep leaves once all its points arrived, with a companion on "reset" for the averaging
// that follows: 1 after a "restart" packet or when the stimulus differs from the last sweep's,
// else 0. A sweep whose stimulus differs from the last one's also sends the display's setting
// "stimulus_range=<first>;<last>" on "range". The stimulus that leaves is the one the channel's
// frequency offset shows (ShownStimulus); the calibration tables are read at the measured one.
//
// Inputs: "data" (CDoubleMatrix), "detectorA", "detectorB", "detectorR" (the detector node's
// characteristics; its zero matrix of an input without assignment keeps the default),
// "table1".."table5" (calibration tables: stimulus, dB), "correction1".."correction5"
// (CDoublePacket, non-zero: on), "restart" (any CDoublePacket), "type" (the channel type, non-zero:
// a power sweep), "offset_on", "offset", "multiplier", "divisor", "axis" (the frequency offset,
// CDoublePacket each). Setting: `characteristic`, a
// matrix text file of detector values and levels in dBm (path tokens allowed) serving every
// input without assignment.
#include <cmath>
#include <locale>
#include <sstream>
#include <memory>
#include <string>
#include <vector>

#include "FlowCore/CommonLib.h"
#include "FlowCore/PacketTypes.h"
#include "FlowCore/Plugin.h"
#include "NodeKit/NodeKit.h"
#include "OrbelanCommon/Matrix.h"
#include "QuantitiesLogic.h"

namespace {

using namespace FlowCore;
using NodeQuantities::CTable;

constexpr const char* kUnit = "NodeQuantities";
constexpr int kQuantities = 5;
constexpr int kInputs = 3;
// The channel type, then the frequency offset: on, offset, multiplier, divisor, x axis.
constexpr const char* kOffsetInputs[] = {"type", "offset_on", "offset", "multiplier", "divisor", "axis"};
constexpr int kOffsetCount = 6;

class TNodeQuantities : public CBasePlugin {
    PL_NODE_CLASS(TNodeQuantities)
public:
    void Process() override
    {
        TakeSettings();
        while (AllSent() && TakeData()) {
        }
        OfferAll();
    }

protected:
    int Register(PLCore::CXmlNode) override
    {
        const CMetaClassSet matrix = NodeKit::ClassesOf<CDoubleMatrix>();
        const CMetaClassSet number = NodeKit::ClassesOf<CDoublePacket>();
        RegisterInLinkPoint("data", matrix);
        RegisterInLinkPoint("detectorA", matrix);
        RegisterInLinkPoint("detectorB", matrix);
        RegisterInLinkPoint("detectorR", matrix);
        NodeKit::RegisterNumberedInputs(*this, "table", kQuantities, matrix);
        NodeKit::RegisterNumberedInputs(*this, "correction", kQuantities, number);
        RegisterInLinkPoint("restart", number);
        for (const char* name : kOffsetInputs)
            RegisterInLinkPoint(name, number);
        NodeKit::RegisterNumberedOutputs(*this, "quantity", kQuantities, matrix);
        RegisterOutLinkPoint("reset", number);
        RegisterOutLinkPoint("range", NodeKit::ClassesOf<CStringPacket>());
        return 0;
    }

    int Initialize(PLCore::CXmlNode parameters) override
    {
        m_data = GetInLinkPoint("data");
        m_detectorInputs = {GetInLinkPoint("detectorA"), GetInLinkPoint("detectorB"),
                            GetInLinkPoint("detectorR")};
        m_tableInputs = NodeKit::FindNumberedInputs(*this, "table", kQuantities);
        m_correctionInputs = NodeKit::FindNumberedInputs(*this, "correction", kQuantities);
        m_restartInput = GetInLinkPoint("restart");
        for (int i = 0; i < kOffsetCount; ++i)
            m_offsetInputs[i] = GetInLinkPoint(kOffsetInputs[i]);
        m_offset = NodeQuantities::SFrequencyOffset();
        m_power = false;
        m_outputs = NodeKit::FindNumberedOutputs(*this, "quantity", kQuantities);
        m_resetOutput = GetOutLinkPoint("reset");
        m_rangeOutput = GetOutLinkPoint("range");
        for (auto& slot : m_pending)
            slot.Clear();
        m_pendingReset.Clear();
        m_pendingRange.Clear();
        for (CTable& d : m_detectors)
            d = CTable();
        for (int k = 0; k < kQuantities; ++k) {
            m_tables[k] = CTable();
            m_corrections[k] = false;
        }
        m_restart = true;
        m_lastStimulus.clear();
        m_sweep.clear();
        m_filled.clear();
        m_count = 0;

        m_default = CTable();
        const NodeKit::CSettings settings(parameters);
        const std::string file = settings.Text("characteristic", "");
        if (!file.empty()) {
            CDoubleMatrix matrix;
            const std::string path = FormatPath(file);
            if (PLCore::LoadCustomMatrixFromFile(&matrix, path.c_str(), nullptr, 0, true) != 0)
                NodeKit::ReportFailure(NODEKIT_SITE(kUnit, "TNodeQuantities::Initialize"),
                                       NodeKit::WithMessage("LoadCustomMatrixFromFile(...)==0",
                                                            NodeKit::Tr("Невозможно открыть файл ") + path),
                                       Name());
            else
                m_default = NodeQuantities::CharacteristicFromValues(matrix);
        }
        return 0;
    }

    int Finalize() override
    {
        for (auto& slot : m_pending)
            slot.Clear();
        m_pendingReset.Clear();
        m_pendingRange.Clear();
        m_sweep.clear();
        m_filled.clear();
        return 0;
    }

    int Serialize(PLCore::CXmlNode, const char*) override { return -1; }
    int Deserialize(PLCore::CXmlNode, const char*) override { return -1; }

private:
    static std::unique_ptr<CDoubleMatrix> TakeMatrix(IInLinkPoint* input)
    {
        NodeKit::PacketPtr packet = NodeKit::TakePacket(input);
        if (!dynamic_cast<CDoubleMatrix*>(packet.get()))
            return nullptr;
        return std::unique_ptr<CDoubleMatrix>(static_cast<CDoubleMatrix*>(packet.release()));
    }

    // The latest characteristic, tables and switches; a restart request.
    void TakeSettings()
    {
        for (int i = 0; i < kInputs; ++i)
            while (m_detectorInputs[i] && m_detectorInputs[i]->GetPacketReady())
                if (auto matrix = TakeMatrix(m_detectorInputs[i]))
                    m_detectors[i] = NodeQuantities::CharacteristicFromDetector(*matrix);
        for (int k = 0; k < kQuantities; ++k) {
            while (m_tableInputs[k] && m_tableInputs[k]->GetPacketReady())
                if (auto matrix = TakeMatrix(m_tableInputs[k]))
                    m_tables[k] = NodeQuantities::CalibrationTable(*matrix);
            while (m_correctionInputs[k] && m_correctionInputs[k]->GetPacketReady()) {
                NodeKit::PacketPtr packet = NodeKit::TakePacket(m_correctionInputs[k]);
                if (auto* number = NodeKit::PacketAs<CDoublePacket>(packet.get()))
                    m_corrections[k] = number->GetValue() != 0;
            }
        }
        while (m_restartInput && m_restartInput->GetPacketReady()) {
            NodeKit::TakePacket(m_restartInput);
            m_restart = true;
        }
        for (int i = 0; i < kOffsetCount; ++i)
            while (m_offsetInputs[i] && m_offsetInputs[i]->GetPacketReady()) {
                NodeKit::PacketPtr packet = NodeKit::TakePacket(m_offsetInputs[i]);
                if (auto* number = NodeKit::PacketAs<CDoublePacket>(packet.get()))
                    TakeOffset(i, number->GetValue());
            }
    }

    void TakeOffset(int input, double value)
    {
        switch (input) {
        case 0: m_power = std::isfinite(value) && std::trunc(value) != 0; break;
        case 1: m_offset.on = value != 0; break;
        case 2: m_offset.offset = value; break;
        case 3: m_offset.multiplier = value; break;
        case 4: m_offset.divisor = value; break;
        default: m_offset.outputAxis = value != 0; break;
        }
    }

    bool AllSent() const
    {
        for (const auto& slot : m_pending)
            if (!slot.Empty())
                return false;
        return m_pendingReset.Empty() && m_pendingRange.Empty();
    }

    // Takes one data packet into the sweep; false when none waited.
    bool TakeData()
    {
        if (!m_data || !m_data->GetPacketReady())
            return false;
        std::unique_ptr<CDoubleMatrix> matrix = TakeMatrix(m_data);
        if (!matrix)
            return true;
        if (matrix->Cols() < 1 + kInputs) {
            NodeKit::ReportFailure(NODEKIT_SITE(kUnit, "TNodeQuantities::Process"),
                                   "matrix->Cols() >= 4", Name());
            return true;
        }
        const CDoubleVector* x = (*matrix)[0];
        std::uint32_t offset = 0;
        std::uint32_t full = x->Size();
        if (auto* part = dynamic_cast<const CDoubleVectorPart*>(x)) {
            offset = part->Offset();
            full = part->FullSize();
        }
        if (offset == 0 || full != m_filled.size()) {
            m_sweep.assign(1 + kInputs, std::vector<double>(full, 0.0));
            m_filled.assign(full, false);
            m_count = 0;
        }
        for (std::uint32_t i = 0; i < x->Size() && offset + i < full; ++i) {
            for (int c = 0; c <= kInputs; ++c) {
                const CDoubleVector* column = (*matrix)[static_cast<std::uint32_t>(c)];
                m_sweep[c][offset + i] = i < column->Size() ? column->Data()[i] : NAN;
            }
            if (!m_filled[offset + i]) {
                m_filled[offset + i] = true;
                ++m_count;
            }
        }
        if (full > 0 && m_count == full) {
            Emit();
            m_filled.assign(full, false);
            m_count = 0;
        }
        return true;
    }

    const CTable& Characteristic(int input) const
    {
        return m_detectors[input].Empty() ? m_default : m_detectors[input];
    }

    void Emit()
    {
        const std::vector<double>& measured = m_sweep[0];
        const std::size_t n = measured.size();
        std::vector<double> x(n);
        for (std::size_t i = 0; i < n; ++i)
            x[i] = NodeQuantities::ShownStimulus(m_offset, m_power, measured[i]);
        std::vector<std::vector<double>> values(kQuantities, std::vector<double>(n));
        for (std::size_t i = 0; i < n; ++i) {
            const double a = NodeQuantities::Level(Characteristic(0), m_sweep[1][i]);
            const double b = NodeQuantities::Level(Characteristic(1), m_sweep[2][i]);
            const double r = NodeQuantities::Level(Characteristic(2), m_sweep[3][i]);
            const double q[kQuantities] = {a, b, r, a - r, b - r};
            for (int k = 0; k < kQuantities; ++k)
                values[k][i] = q[k] - (m_corrections[k] && !m_tables[k].Empty() ? m_tables[k].At(measured[i]) : 0.0);
        }
        const bool changed = x != m_lastStimulus;
        const bool restart = m_restart || changed;
        m_restart = false;
        if (changed && n > 0) {
            std::ostringstream range;
            range.imbue(std::locale::classic());
            range.precision(17);
            range << "stimulus_range=" << x.front() << ';' << x.back();
            m_pendingRange.Put(new CStringPacket(range.str().c_str()));
        }
        m_lastStimulus = x;
        m_pendingReset.Put(new CDoublePacket(restart ? 1.0 : 0.0));
        for (int k = 0; k < kQuantities; ++k) {
            auto* matrix = new CDoubleMatrix();
            auto* stimulus = new CDoubleVector(static_cast<std::uint32_t>(n));
            auto* value = new CDoubleVector(static_cast<std::uint32_t>(n));
            std::copy(x.begin(), x.end(), stimulus->Data());
            std::copy(values[k].begin(), values[k].end(), value->Data());
            matrix->InsertColumn(stimulus);
            matrix->InsertColumn(value);
            m_pending[k].Put(matrix);
        }
    }

    void OfferAll()
    {
        m_pendingRange.Offer(*this, m_rangeOutput);
        m_pendingReset.Offer(*this, m_resetOutput);
        for (int k = 0; k < kQuantities; ++k)
            m_pending[k].Offer(*this, m_outputs[k]);
    }

    IInLinkPoint* m_data = nullptr;
    std::vector<IInLinkPoint*> m_detectorInputs;
    std::vector<IInLinkPoint*> m_tableInputs;
    std::vector<IInLinkPoint*> m_correctionInputs;
    IInLinkPoint* m_restartInput = nullptr;
    IInLinkPoint* m_offsetInputs[kOffsetCount] = {};
    std::vector<IOutLinkPoint*> m_outputs;
    IOutLinkPoint* m_resetOutput = nullptr;
    IOutLinkPoint* m_rangeOutput = nullptr;
    NodeKit::CPendingSlot m_pending[kQuantities];
    NodeKit::CPendingSlot m_pendingReset;
    NodeKit::CPendingSlot m_pendingRange;

    CTable m_default;
    CTable m_detectors[kInputs];
    CTable m_tables[kQuantities];
    bool m_corrections[kQuantities] = {};
    bool m_restart = true;
    NodeQuantities::SFrequencyOffset m_offset;
    bool m_power = false;   // a power channel: its stimulus is never offset
    std::vector<double> m_lastStimulus;
    std::vector<std::vector<double>> m_sweep;  // the sweep being assembled: stimulus, A, B, R
    std::vector<bool> m_filled;
    std::uint32_t m_count = 0;
};

} // namespace

PL_EXPORT_NODE(TNodeQuantities)
