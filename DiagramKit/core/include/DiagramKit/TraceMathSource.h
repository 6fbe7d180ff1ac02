#pragma once
// The base of every trace that can be a source of a math trace (measuring, memory and math
// traces). After each block has passed its filters, the math traces of its diagram compute
// their data from it (CTraceMath::CalculateData); when it changes its channel or goes, they
// drop it as a source (CTraceMath::DropSource). The dynamic filters run as in CTrace.

#include "DiagramKit/Trace.h"

namespace DiagramKit {

class DIAGRAMKIT_API CTraceMathSource : public CTrace {
public:
    explicit CTraceMathSource(ITraceHost* diagram);
    ~CTraceMathSource() override;

    void ProcessDynFilters(bool& restart, int& size, int& offset, int& count, double*& x,
                           double*& y, double*& z) override;
    void ProcessStaticFilters(bool restart, int size, int offset, int count) override;
    // Does nothing: the concrete traces join their diagram themselves.
    void SetDiagram(ITraceHost* diagram) override;
    void SetMeasurement(MeasurementInterface* measurement) override;
    // The math traces that use this trace as a source drop it.
    void UnregisterSource();
};

} // namespace DiagramKit
