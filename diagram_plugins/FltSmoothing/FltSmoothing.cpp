// The smoothing filter: the window sizes, the phase unwrapping, the head store and ring step
// of a restarted last piece, the per-piece means and the end-of-sweep flush, the XML and the
// library's exports.
#include "FltSmoothing.h"

#include <cmath>
#include <string>

#include "DiagramKit/Interfaces.h"
#include "DiagramKit/PluginExport.h"
#include "FltSmoothingAutomation.h"
#include "OrbelanCommon/Diagnostics.h"
#include "OrbelanCommon/XMLLibrary.h"
#include "Platform/TrIn.h"

// Smooths a trace with a moving average whose width is a percentage of the sweep's points. Data
// arrive in pieces: ProcessData unwraps phase, passes the points through the ring buffer
// CPointWindow and emits a mean once half a window of later points is there. Output therefore
// trails input until the piece that ends the sweep flushes the rest. The window, the output offset
// and the phase turns carry over between calls, so pieces must come in sweep order, and a changed
// setting needs UpdateFilter to clear them.
DIAGRAMKIT_EXPORT_PLUGIN(DiagramKit::CFilter, DiagramKit::CFltSmoothing, "SMOOTHING",
                         "FILTER_DYNAMIC")

namespace DiagramKit {

namespace {

static constexpr auto& Tr = Platform::TrIn<DIAGRAMKIT_DOMAIN>;

constexpr const char* kUnit = "FltSmoothing";
constexpr const char* kProcessFunction = "CFltSmoothing::ProcessData";
constexpr int kNoPhase = 666; // no previous phase known: the next point is not compared
constexpr int kDefaultBandWidth = 5;

// A stored aperture as an int: NaN gives the default, a huge value is clamped first, the
// fraction is dropped toward zero.
int BandWidthFromDouble(double value)
{
    if (std::isnan(value))
        return kDefaultBandWidth;
    // Clamped before the cast, because converting a double outside int's range is undefined;
    // SetBandWidth then narrows the result to 1..30.
    if (value > 1e6)
        value = 1e6;
    if (value < -1e6)
        value = -1e6;
    return static_cast<int>(value);
}

// The array's old storage released and a new one of n doubles in its place.
void Regrow(double*& array, std::size_t n)
{
    delete[] array;
    // Nulled first, so that a throwing new does not leave the caller with a freed pointer.
    array = nullptr;
    array = new double[n];
}

} // namespace

// ---------------------------------------------------------------- CPointWindow

void CPointWindow::reserve(std::size_t n)
{
    if (n <= m_Data.size())
        return;
    // A point's slot depends on the head, so the points are laid out again oldest first from slot
    // 0. The count stays as it is, and a smaller n never shrinks the storage.
    std::vector<SDPoint> data(n);
    std::vector<double> y(n), z(n);
    for (std::size_t i = 0; i < m_Count; ++i) {
        data[i] = (*this)[i];
        y[i] = data[i].y;
        z[i] = data[i].z;
    }
    m_Data.swap(data);
    m_Y.swap(y);
    m_Z.swap(z);
    m_Head = 0;
}

void CPointWindow::push_back(const SDPoint& point)
{
    if (m_Count == m_Data.size())
        reserve(m_Data.empty() ? 8 : 2 * m_Data.size());
    const std::size_t slot = Slot(m_Count);
    m_Data[slot] = point;
    // The y and z copies must stay in step with m_Data: the sums read only these plain double
    // arrays.
    m_Y[slot] = point.y;
    m_Z[slot] = point.z;
    ++m_Count;
}

void CPointWindow::pop_front()
{
    if (m_Count == 0)
        return;
    m_Head = Slot(1);
    --m_Count;
}

// Adds from the newest point to the oldest; a floating-point sum depends on its order, so another
// order could change the last digits. With 12 slots, head 8 and 10 points, slots 5..0 are added
// first, then 11..8.
double CPointWindow::SumNewestFirst(int type) const
{
    if (type != 1 && type != 2)
        return 0.0;
    // The window in at most two contiguous runs: the wrapped one holds the newest points.
    const std::size_t first = std::min(m_Count, m_Data.size() - m_Head);
    const std::size_t wrapped = m_Count - first;
    const double* data = type == 1 ? m_Y.data() : m_Z.data();
    double sum = 0.0;
    for (std::size_t i = wrapped; i-- > 0;)
        sum += data[i];
    const double* older = data + m_Head;
    for (std::size_t i = first; i-- > 0;)
        sum += older[i];
    return sum;
}

// ---------------------------------------------------------------- CFltSmoothing

CFltSmoothing::CFltSmoothing() = default;

CFltSmoothing::~CFltSmoothing()
{
    m_Automation.reset();
}

unsigned CFltSmoothing::WindowWidth(int size, int bandWidth)
{
    // The product as a 32-bit signed number, then an unsigned division; a sweep without
    // points gives the narrowest window.
    const auto product =
        static_cast<std::int32_t>(static_cast<std::int64_t>(size) * bandWidth);
    // 201 points at 5 give 1005 / 100 = 10, made odd as 11, so a point has equally many neighbours
    // on both sides. A product that is negative as a 32-bit number also gives 1.
    unsigned width = product > 0 ? static_cast<std::uint32_t>(product) / 100u : 0u;
    if (width % 2 == 0)
        ++width;
    return width;
}

// Brings an angle back to within half a turn of zero: 370 gives t = 1.028, k = 1 and the result
// 10. The limits swap sides: 180 becomes -180, and -180 becomes 180.
double CFltSmoothing::WrapPhase(double v)
{
    const double t = v / 360.0;
    const double r = t >= 0 ? t + 0.5 : t - 0.5;
    // Rounded half away from zero to a 32-bit integer; beyond its range the angle is already
    // meaningless, so it is only kept finite.
    const double k = std::isfinite(r) && std::fabs(r) < 2147483647.0 ? std::trunc(r) : 0.0;
    return (t - k) * 360.0;
}

// Limits the value to 1..30 and returns what was stored. The points already gathered are left
// alone; UpdateFilter drops them.
int CFltSmoothing::SetBandWidth(int in)
{
    const int clamped = in < 1 ? 1 : in > 30 ? 30 : in;
    if (clamped != BandWidth)
        BandWidth = clamped;
    return BandWidth;
}

void CFltSmoothing::ResetData()
{
    Buffer.clear();
    SavedTail.clear();
    BufferPos = 0;
    OutputOffset = 0;
}

void CFltSmoothing::UpdateFilter()
{
    ResetData();
    // The stored head goes as well, since its length follows from the old width. All this is
    // cleared before the trace is notified.
    PhaseTurns = kNoPhase;
    LastPhase = 0.0;
    HeadStore.clear();
    UpdateStatus();
    if (m_Trace)
        FilterParametersUpdated(true);
}

void CFltSmoothing::UpdateStatus()
{
    SetStatusLine(GetEnabled() ? Tr("Сгл") + std::to_string(BandWidth) : std::string());
}

void CFltSmoothing::ChangedEnabled(bool)
{
    ResetData();
    UpdateStatus();
}

void CFltSmoothing::TraceChanged()
{
    if (!m_Trace)
        return;
    if (m_Trace->GetQuantity(dvtResponse) == "Smith") {
        m_blocked = true;
        if (GetEnabled()) {
            SetEnabled(false, false);
            UpdateStatus();
        }
    } else {
        // Only the block is lifted; a filter switched off for Smith stays off.
        m_blocked = false;
    }
}

void CFltSmoothing::MeasurementChanged(bool&, EMeasureParam what)
{
    if (what == 0 || what == 1 || what == 6)
        ResetData();
}

void CFltSmoothing::Assign(CFilter* source)
{
    auto* other = dynamic_cast<CFltSmoothing*>(source);
    if (!other)
        return;
    SetEnabled(other->GetEnabled(), false);
    SetBandWidth(other->GetBandWidth());
    UpdateStatus();
}

int CFltSmoothing::Serialize(PLCore::CXmlNode element, const char*)
{
    if (!element)
        return 0;
    PLCore::AddAttribute(element, "enabled", GetEnabled());
    // The width is written only for an enabled filter, so one saved while disabled reads back with
    // the default of 5.
    if (GetEnabled())
        PLCore::AddAttribute(element, "band_width", BandWidth);
    return 0;
}

int CFltSmoothing::Deserialize(PLCore::CXmlNode element, const char*)
{
    ResetData();
    bool enabled = false;
    int bandWidth = kDefaultBandWidth;
    if (element) {
        enabled = PLCore::GetNodeBoolValue(element, "@enabled", false);
        bandWidth = BandWidthFromDouble(
            PLCore::GetNodeDoubleValue(element, "@band_width", kDefaultBandWidth));
    }
    SetEnabled(enabled, false);
    SetBandWidth(bandWidth);
    UpdateStatus();
    return 0;
}

Platform::IDispatch* CFltSmoothing::GetAutomationInterface()
{
    if (!m_Automation)
        m_Automation = std::make_unique<CPluginAutomation<TFltSmoothing_COMImpl>>();
    return m_Automation->Dispatch(this);
}

// ---------------------------------------------------------------- processing

bool CFltSmoothing::IsPhase()
{
    return m_Trace && m_Trace->GetQuantity(dvtResponse) == "phase";
}

double CFltSmoothing::BufferAverage(int type)
{
    if (Buffer.empty()) {
        PLCore::Assert("Buffer.size()>0", kUnit, "CFltSmoothing::BufferAverage");
        return 0.0;
    }
    if (type != 1 && type != 2)
        return 0.0;
    // Divided by the points present, not by the full width, so the shorter windows at the sweep's
    // ends still give true means.
    return Buffer.SumNewestFirst(type) / static_cast<double>(Buffer.size());
}

// Adds whole turns to Y in place, so that averaging across a jump is meaningful. After 170, a
// value of -170 gives d = 340, one more turn, and becomes 190. LastPhase keeps the raw value, and
// the sweep's first point is compared with nothing.
void CFltSmoothing::UnwrapPhase(int offset, int count, double* Y)
{
    if (offset == 0 && count >= 1) {
        PhaseTurns = 0;
        LastPhase = 0.0;
    }
    for (int i = 0; i < count; ++i) {
        if (!(i == 0 && offset <= 0)) {
            if (PhaseTurns == kNoPhase) {
                PhaseTurns = 0;
            } else {
                const double d = LastPhase - Y[i];
                if (d > 180.0)
                    ++PhaseTurns;
                if (!(d >= -180.0))
                    --PhaseTurns;
            }
        }
        LastPhase = Y[i];
        Y[i] += PhaseTurns * 360.0;
    }
}

void CFltSmoothing::Emit(std::vector<SDPoint>& out, bool withZ)
{
    out.push_back({Buffer[BufferPos].x, BufferAverage(1), withZ ? BufferAverage(2) : 0.0});
}

void CFltSmoothing::ProcessData(bool& restart, int& size, int& offset, int& count, double*& X,
                                double*& Y, double*& Z)
{
    const unsigned W = WindowWidth(size, BandWidth);
    const unsigned h = (W - 1) / 2;
    if (Buffer.capacity() != W + 1)
        Buffer.reserve(W + 1);
    if (!GetEnabled() || count < 0 || !X || !Y)
        return;

    const bool phase = IsPhase();
    if (phase) {
        if (Z)
            PLCore::Assert("Z == NULL", kUnit, kProcessFunction);
        UnwrapPhase(offset, count, Y);
    }
    auto point = [&](int i) { return SDPoint{X[i], Y[i], Z ? Z[i] : 0.0}; };

    // A restarted piece that ends the sweep without being all of it: its first h points are
    // kept to follow the end of the next sweep's first piece.
    if (restart && offset + count == size && count != size) {
        HeadStore.clear();
        HeadComplete = false;
    }
    // Only a point beyond the h-th marks the store complete, so a short piece leaves it open for
    // the next one. Once complete, it is not refilled after the ring step empties it.
    for (int i = 0; i < count && !HeadComplete; ++i) {
        if (HeadStore.size() >= h)
            HeadComplete = true;
        else
            HeadStore.push_back(point(i));
    }

    // The previous piece ended with borrowed head points in the window; its own last points
    // replace them here.
    if (!SavedTail.empty()) {
        Buffer.clear();
        for (const SDPoint& p : SavedTail)
            Buffer.push_back(p);
        SavedTail.clear();
    }
    if (restart || offset == 0) {
        ResetData();
        OutputOffset = offset;
    }
    // Joining a sweep midway with an empty window: output starts at this piece's offset.
    if (Buffer.empty() && offset != 0) {
        BufferPos = 0;
        OutputOffset = offset;
    }

    // Results are gathered apart from X, Y and Z, because the loop still reads its input from
    // those arrays.
    std::vector<SDPoint>& out = m_Array;
    out.clear();
    // With W = 11 and h = 5, a first piece of 20 points yields 15 means by itself, and five stored
    // head points bring out the other 5.
    const bool ringAllowed = !restart && count != size && offset + count != size;
    int i = 0;
    while (i < count || (ringAllowed && !HeadStore.empty())) {
        if (out.empty() && OutputOffset == 0 && i < count) {
            while (i < count && Buffer.size() <= h)
                Buffer.push_back(point(i++));
        } else if (i >= count) {
            if (SavedTail.empty()) {
                // Saved once, before the first borrowed point enters: the newer half of the
                // window, here points 15..19 of those 20.
                for (std::size_t k = Buffer.size() / 2; k < Buffer.size(); ++k)
                    SavedTail.push_back(Buffer[k]);
            }
            Buffer.push_back(HeadStore.front());
            HeadStore.pop_front();
        } else {
            Buffer.push_back(point(i++));
        }
        // A mean needs more than h points. For W = 11 the window grows from 6 to 11 points while
        // BufferPos moves from 0 to 5; from then on the oldest point leaves and BufferPos stays at
        // the middle.
        if (Buffer.size() <= h)
            continue;
        if (BufferPos >= Buffer.size()) {
            PLCore::Assert("BufferPos < Buffer.size()", kUnit, kProcessFunction);
            break;
        }
        Emit(out, Z != nullptr);
        if (Buffer.size() != W)
            ++BufferPos;
        else
            Buffer.pop_front();
    }

    // No more points will come, so the window shrinks from its old end until the last point has
    // been emitted.
    if (offset + count == size) {
        while (!Buffer.empty() && BufferPos < Buffer.size()) {
            Emit(out, Z != nullptr);
            Buffer.pop_front();
        }
        Buffer.clear();
    }

    // The flush can return more points than came in, so the caller's arrays are replaced; they
    // must come from new[].
    if (out.size() > static_cast<std::size_t>(count)) {
        Regrow(X, out.size());
        Regrow(Y, out.size());
        if (Z)
            Regrow(Z, out.size());
    }
    for (std::size_t j = 0; j < out.size(); ++j) {
        X[j] = out[j].x;
        Y[j] = phase ? WrapPhase(out[j].y) : out[j].y;
        if (Z)
            Z[j] = out[j].z;
    }
    count = static_cast<int>(out.size());
    // The output has its own offset. For 201 points in pieces of 50 and W = 11, the first piece
    // returns 45 at offset 0, and the last, a single point, returns 6 at 195, which again ends at
    // 201.
    offset = OutputOffset;
    if (!(restart && count == size)) {
        OutputOffset += count;
        if (OutputOffset >= size)
            OutputOffset = 0;
    }
}

} // namespace DiagramKit
