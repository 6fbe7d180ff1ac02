#pragma once
// The quantity conversion filter (plug-in "QUANTITY", type "FILTER_DYNAMIC"): converts a
// trace's response into the destination units of one row of the common library's conversion
// table (the filter's mode, 1-based; 0 converts nothing), sets the trace's response units and
// coordinate system, keeps a power trace's scale at the instrument's reference level, picks a
// default mode for a new trace and follows the trace when its units are changed elsewhere.
//
// The class and its methods are exported by name: the display-format page links this library
// and calls GetMode and SetMode (followed by UpdateFilter). UI thread only.

#include <memory>
#include <string>
#include <vector>

#include "DiagramKit/FilterBase.h"

#define FLTQUANTITY_API __attribute__((visibility("default")))

namespace PLCore::Fourier {
class CFourierTransform;
}

namespace DiagramKit {

class TFltQuantity_COMImpl;
template <class Impl>
class CPluginAutomation;

class FLTQUANTITY_API CFltQuantity : public CDynamicFilter {
public:
    CFltQuantity();
    ~CFltQuantity() override;

    void TraceChanged() override;
    // For a new measurement (0), a new stimulus (4) or response (5) quantity: the automatic
    // mode, or the mode of the units a profile named. `changed` is left as it is.
    void MeasurementChanged(bool& changed, EMeasureParam what) override;
    // Attribute "enabled" always; "units" (the mode's destination) when enabled.
    int Serialize(PLCore::CXmlNode element, const char* unused) override;
    int Deserialize(PLCore::CXmlNode element, const char* unused) override;
    // Enabled state and mode of another CFltQuantity; any other filter is ignored.
    void Assign(CFilter* source) override;
    // UpdateStatus, then the trace replays its stored data through its filters.
    void UpdateFilter() override;
    // IFltQuantity_COM, a new reference of the caller's; the filter keeps its own.
    Platform::IDispatch* GetAutomationInterface() override;
    void ChangedEnabled(bool enabled) override;
    // The status line: the description of the mode's destination units, or of the trace's
    // source response units in mode 0.
    void UpdateStatus() override;
    void ProcessDataEx(bool& restart, int& size, int& offset, int& count, double*& X,
                       double*& Y, double*& Z, IPropertiesList* properties) override;

    int GetMode() const { return Mode; }
    // Selects a mode (0: none) and enables the filter exactly when it is not 0; sets the
    // trace's response units and coordinate system. The trace's data are not processed again.
    void SetMode(int mode);
    // The mode proposed for the trace's current source, or -1: keep the current mode. Writes
    // the proposal into Mode itself.
    int AutoUnits();
    // The streaming group delay of a piece whose Y holds phase in degrees over X in hertz,
    // in nanoseconds, one point behind the input.
    void ProcessDataGroupDelay(bool& restart, int& size, int& offset, int& count, double*& X,
                               double*& Y);
    // Two new[] buffers of n doubles (none for 0); an equal n changes nothing.
    void ResizeBuffer(int n);
    // The 1-based number of the first (or last) row converting source into destination; 0
    // when none does.
    static int FindRow(const std::string& source, const std::string& destination,
                       bool last = false);

    const std::string& GetPendingUnits() const { return PendingUnits; }
    bool GetLoadedDisabled() const { return LoadedDisabled; }
    int GetPhaseTurns() const { return PhaseTurns; }
    double GetLastPhase() const { return LastPhase; }

private:
    struct SDelayPoint {
        double x = 0.0;
        double y = 0.0;
    };

    TraceInterface* Trace() const { return m_Trace; }
    std::string SourceQuantity();
    // A measurement parameter as a number; the default for an empty or malformed text.
    double NumberParameter(const char* name, double fallback);
    // "Z!=NULL" once until the mode changes; false when the piece has no extra response.
    bool HasExtraResponse(const double* Z);
    void UnwrapPhase(int offset, int count, double* Y, double*& Z);
    void MinimumPhaseDelay(bool& restart, int& size, int& offset, int& count, double*& X,
                           double*& Y, double*& Z);
    double DelaySlope(double x, double y) const;
    static double DelaySlope(const SDelayPoint& before, double x, double y);

    int Mode = 0;
    int PhaseTurns = 666;
    double PhaseOffset = 0.0;
    double LastPhase = 0.0;
    double SavedScaleDiv = 10.0;
    bool ToDbSwitch = false;
    std::string PendingUnits;
    bool LoadedDisabled = false;
    SDelayPoint DelayHistory[2]; // the point before last, the last point
    double* SweepX = nullptr;
    double* SweepY = nullptr;
    int SweepStart = 0;
    int SweepSize = 0;
    std::unique_ptr<CPluginAutomation<TFltQuantity_COMImpl>> m_Automation;
    std::unique_ptr<PLCore::Fourier::CFourierTransform> FourierTransform;
    std::vector<double> m_Re, m_Im; // the transform's working arrays
    bool Busy = false;
    bool m_MissingZReported = false;
};

} // namespace DiagramKit
