/*
 * Connects a trace to a live measurement: CallbackData copies each incoming block, scales its
 * stimulus and passes it to ProcessData, while CallbackChanged empties the trace when a new sweep
 * or another stimulus quantity makes its points obsolete.
 */
#include "DiagramKit/TraceData.h"

#include "DiagramKit/Measurement.h"
#include "OrbelanCommon/Diagnostics.h"
#include "Platform/Translate.h"

namespace DiagramKit {

CTraceData::CTraceData(ITraceHost* diagram) : CTraceMathSource(diagram)
{
    SetDiagram(diagram);
}

CTraceData::~CTraceData() = default;

std::string CTraceData::GetTraceType()
{
    return "Measuring";
}

bool CTraceData::IsFixedRef()
{
    MeasurementInterface* m = Measurement();
    return m && !m->GetParameter("reference_level").empty();
}

void CTraceData::SetDiagram(ITraceHost* diagram)
{
    ExSetDiagram(diagram);
    // A default name is given only when there is a host and no name yet, so moving to another
    // diagram keeps the existing one.
    if (GetHost() && GetName().empty())
        SetName(GetHost()->UniqueTraceName(Platform::Translate(DIAGRAMKIT_DOMAIN, "Трс")));
}

void CTraceData::CallbackChanged(CMeasurement* measurement, EMeasureParam what)
{
    // Has to come before ClearValues, which would otherwise remove the points to be held.
    if (what == mpNewSweep)
        HoldWholeSweep();
    if (what == mpNewSweep || what == mpStimulusQuantity)
        ClearValues();
    CTraceMathSource::CallbackChanged(measurement, what);
}

void CTraceData::PrepareMenu(IMenuBuilder& menu)
{
    CTraceMathSource::PrepareMenu(menu);
}

void CTraceData::CallbackData(CMeasurement* measurement, int offset, int count, double* x,
                              double* y, double* z)
{
    if (!measurement || count < 0 || (count > 0 && (!x || !y))) {
        PL_ASSERT_TEXT("Cnt >= 0 && X != NULL && Y != NULL");
        return;
    }
    const auto n = static_cast<std::size_t>(count);
    // Private copies are needed because the filters may change the data or swap the pointers, and
    // the measurement's arrays must stay intact.
    double* bx = new double[n];
    double* by = new double[n];
    double* bz = z ? new double[n] : nullptr;
    const auto multiplier = static_cast<double>(measurement->GetStimulusMultiplier());
    for (std::size_t i = 0; i < n; ++i) {
        bx[i] = multiplier * x[i];
        by[i] = y[i];
    }
    if (bz)
        for (std::size_t i = 0; i < n; ++i)
            bz[i] = z[i];
    bool restart = false;
    int size = measurement->GetPointsCount();
    ProcessData(restart, size, offset, count, bx, by, bz);
    // Frees what the pointers hold now, which may be a filter's replacement for the arrays
    // allocated above.
    delete[] bx;
    delete[] by;
    delete[] bz;
    // Must stay last, since it may destroy this trace if a filter asked for deletion during the
    // block.
    DeleteIfPending();
}

} // namespace DiagramKit
