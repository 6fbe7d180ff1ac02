#pragma once
// The smoothing filter (plug-in "SMOOTHING", type "FILTER_DYNAMIC"): replaces each point's
// response (and extra response) by the unweighted mean over a window of neighbouring points,
// W = size x aperture / 100 points wide (odd, at least 1), as the pieces of a sweep arrive.
// The window is kept between pieces of one sweep, so the output runs h = (W - 1) / 2 points
// behind the input until the last piece flushes it. Phase traces are unwrapped before the
// mean and folded back into -180..180 afterwards.
//
// The class and its methods are exported by name: the smoothing page links this library and
// calls SetBandWidth and GetBandWidth (followed by UpdateFilter). UI thread only.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

#include "DiagramKit/FilterBase.h"

#define FLTSMOOTHING_API __attribute__((visibility("default")))

namespace DiagramKit {

class TFltSmoothing_COMImpl;
template <class Impl>
class CPluginAutomation;

// The sliding window: a ring over one array, so that appends and removals at the front never
// move or reallocate once room for the window is reserved.
class FLTSMOOTHING_API CPointWindow {
public:
    std::size_t size() const { return m_Count; }
    bool empty() const { return m_Count == 0; }
    std::size_t capacity() const { return m_Data.size(); }
    // Room for n points; a larger room stays.
    void reserve(std::size_t n);
    void clear()
    {
        m_Head = 0;
        m_Count = 0;
    }
    void push_back(const SDPoint& point);
    void pop_front();
    const SDPoint& operator[](std::size_t i) const { return m_Data[Slot(i)]; }
    // Sum of y (type 1) or z (type 2) from the newest point to the oldest.
    double SumNewestFirst(int type) const;

private:
    std::size_t Slot(std::size_t i) const
    {
        const std::size_t s = m_Head + i;
        return s < m_Data.size() ? s : s - m_Data.size();
    }
    std::vector<SDPoint> m_Data;
    std::size_t m_Head = 0;
    std::size_t m_Count = 0;
};

class FLTSMOOTHING_API CFltSmoothing : public CDynamicFilter {
public:
    CFltSmoothing();
    ~CFltSmoothing() override;

    // "Smith" response: sets m_blocked and disables the filter; any other clears m_blocked.
    void TraceChanged() override;
    // ResetData for a new measurement (0), stimulus range (1) or point count (6).
    void MeasurementChanged(bool& changed, EMeasureParam what) override;
    // Attribute "enabled" always; "band_width" when enabled.
    int Serialize(PLCore::CXmlNode element, const char* unused) override;
    int Deserialize(PLCore::CXmlNode element, const char* unused) override;
    // Enabled state and aperture of another CFltSmoothing; any other filter is ignored.
    void Assign(CFilter* source) override;
    // Forgets the window, the phase history and the head store; the trace replays its data.
    void UpdateFilter() override;
    // IFltSmoothing_COM, a new reference of the caller's; the filter keeps its own.
    Platform::IDispatch* GetAutomationInterface() override;
    void ChangedEnabled(bool enabled) override;
    // "Сгл" followed by the aperture while enabled, else empty.
    void UpdateStatus() override;
    void ProcessData(bool& restart, int& size, int& offset, int& count, double*& X, double*& Y,
                     double*& Z) override;

    // Clamped to 1..30; returns what is stored. Neither resets nor updates the status.
    int SetBandWidth(int in);
    int GetBandWidth() const { return BandWidth; }
    // Empties the window and the saved tail; the next emitted point is the sweep's first.
    void ResetData();
    // Mean of y (1) or z (2) over the window, newest first; 0 for another type.
    double BufferAverage(int type);

    // The window width for a sweep of `size` points at the aperture (odd, at least 1).
    static unsigned WindowWidth(int size, int bandWidth);
    // An angle in degrees folded into -180..180 (a half turn goes to the opposite end).
    static double WrapPhase(double v);

    // For the suites: what the filter keeps between pieces.
    std::size_t BufferCapacity() const { return Buffer.capacity(); }
    std::size_t HeadStoreSize() const { return HeadStore.size(); }
    int GetPhaseTurns() const { return PhaseTurns; }
    double GetLastPhase() const { return LastPhase; }

private:
    bool IsPhase();
    void UnwrapPhase(int offset, int count, double* Y);
    void Emit(std::vector<SDPoint>& out, bool withZ);

    std::uint32_t BufferPos = 0;
    int OutputOffset = 0;
    int BandWidth = 5;
    std::unique_ptr<CPluginAutomation<TFltSmoothing_COMImpl>> m_Automation;
    int PhaseTurns = 666;
    double LastPhase = 0.0;
    CPointWindow Buffer;
    std::deque<SDPoint> HeadStore;
    std::vector<SDPoint> SavedTail;
    bool HeadComplete = true;
    std::vector<SDPoint> m_Array; // the emitted points of one call, kept for its storage
};

} // namespace DiagramKit
