/*
 * Makes a trace usable as an operand: after its static filters have run, each block is offered to
 * the math traces of the host, which pick out their own sources. A trace that is destroyed or
 * changes channel is withdrawn from them.
 */
#include "DiagramKit/TraceMathSource.h"

#include "DiagramKit/TraceHost.h"
#include "DiagramKit/TraceMath.h"

namespace DiagramKit {

CTraceMathSource::CTraceMathSource(ITraceHost* diagram) : CTrace(diagram) {}

CTraceMathSource::~CTraceMathSource()
{
    // Walks through the host's traces, so the host has to be alive still when a source is
    // destroyed.
    UnregisterSource();
}

void CTraceMathSource::ProcessDynFilters(bool& restart, int& size, int& offset, int& count,
                                         double*& x, double*& y, double*& z)
{
    CTrace::ProcessDynFilters(restart, size, offset, count, x, y, z);
}

void CTraceMathSource::ProcessStaticFilters(bool restart, int size, int offset, int count)
{
    // The base step comes first, so the math traces read this trace after its filters have handled
    // the block.
    CTrace::ProcessStaticFilters(restart, size, offset, count);
    ITraceHost* host = GetHost();
    for (int i = 0; host && i < host->GetTraceCount(); ++i)
        if (auto* math = dynamic_cast<CTraceMath*>(host->GetTrace(i)))
            math->CalculateData(this, false, restart, size, offset, count);
}

void CTraceMathSource::SetDiagram(ITraceHost*) {}

void CTraceMathSource::SetMeasurement(MeasurementInterface* measurement)
{
    if (measurement == Measurement())
        return;
    CTrace::SetMeasurement(measurement);
    UnregisterSource();
}

void CTraceMathSource::UnregisterSource()
{
    ITraceHost* host = GetHost();
    for (int i = 0; host && i < host->GetTraceCount(); ++i)
        if (auto* math = dynamic_cast<CTraceMath*>(host->GetTrace(i)))
            if (math != this)
                math->DropSource(this);
}

} // namespace DiagramKit
