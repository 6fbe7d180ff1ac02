#pragma once
// The base of every trace that can be a source of a math trace (measuring, memory and math
// traces). It is where a source tells the math traces of its diagram about new data, a new
// channel or its end; until math traces exist it passes everything on to CTrace.

#include "DiagramKit/Trace.h"

namespace DiagramKit {

class DIAGRAMKIT_API CTraceMathSource : public CTrace {
public:
    explicit CTraceMathSource(ITraceHost* diagram);
    ~CTraceMathSource() override;

    void ProcessDynFilters(bool& restart, int& size, int& offset, int& count, double*& x,
                           double*& y, double*& z) override;
    void ProcessStaticFilters(bool restart, int size, int offset, int count) override;
    void SetDiagram(ITraceHost* diagram) override;
    void SetMeasurement(MeasurementInterface* measurement) override;
    // The math traces that use this trace as a source drop it.
    void UnregisterSource();
};

} // namespace DiagramKit
