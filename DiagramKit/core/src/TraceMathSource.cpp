/*
 * A trace kind built on CTrace that passes both filter stages to the base class unchanged and
 * ignores SetDiagram. A real change of measurement goes to CTrace first, then UnregisterSource
 * runs, as it does on destruction.
 */
#include "DiagramKit/TraceMathSource.h"

namespace DiagramKit {

CTraceMathSource::CTraceMathSource(ITraceHost* diagram) : CTrace(diagram) {}

CTraceMathSource::~CTraceMathSource()
{
    UnregisterSource();
}

void CTraceMathSource::ProcessDynFilters(bool& restart, int& size, int& offset, int& count,
                                         double*& x, double*& y, double*& z)
{
    CTrace::ProcessDynFilters(restart, size, offset, count, x, y, z);
}

void CTraceMathSource::ProcessStaticFilters(bool restart, int size, int offset, int count)
{
    CTrace::ProcessStaticFilters(restart, size, offset, count);
}

void CTraceMathSource::SetDiagram(ITraceHost*) {}

void CTraceMathSource::SetMeasurement(MeasurementInterface* measurement)
{
    // Setting the current measurement again returns before either call.
    if (measurement == Measurement())
        return;
    CTrace::SetMeasurement(measurement);
    UnregisterSource();
}

// No math trace uses a source yet.
void CTraceMathSource::UnregisterSource() {}

} // namespace DiagramKit
