#pragma once
// The memory trace: a frozen copy of points (of another trace, a trace file or a profile).
#include <string>
#include <vector>

#include "DiagramKit/Export.h"
#include "DiagramKit/TraceMathSource.h"

namespace DiagramKit {

// What a trace file's stimulus column holds: base units (".tr") or, for frequency-like
// stimuli, the channel's display unit (".trc").
enum ETraceFileType { tftBaseUnits = 0, tftDisplayUnits = 1 };

// What Remember copies: 0 a new memory trace (data, display parameters, a name made from the
// source's); 1 data and display parameters, the name kept; 2 data only, unless channel or
// response quantity differ (then as 1).
enum EStaticTraceParams { stpNew = 0, stpAll = 1, stpData = 2 };

// How display plug-ins reach a memory trace. Slot order is fixed: never insert or reorder.
class DIAGRAMKIT_API ITraceStatic {
public:
    virtual TraceInterface* GetSource() = 0;
    virtual void FixHorizAxis(bool fixed) = 0;
    virtual bool IsFixedHorizAxis() = 0;
    virtual int Load(const std::string& fileName, ETraceFileType type) = 0;
    virtual void ProcessDataEx(bool& restart, int& size, int& offset, int& count, double*& x,
                               double*& y, double*& z) = 0;
    virtual void Remember(TraceInterface* source, EStaticTraceParams what) = 0;

protected:
    ~ITraceStatic() = default;
};

class DIAGRAMKIT_API CTraceStatic : public CTraceMathSource, public ITraceStatic {
public:
    explicit CTraceStatic(ITraceHost* diagram);
    ~CTraceStatic() override;

    // "Memory".
    std::string GetTraceType() override;
    bool IsFixedRef() override;
    // Joins the diagram; a trace without a name is called "П".
    void SetDiagram(ITraceHost* diagram) override;
    // Kind 1 names where the points came from: the source trace (and its diagram when that is
    // another one) or the file.
    std::string GetStringInfo(int kind) override;
    int Serialize(PLCore::CXmlNode element, const char* unused) override;
    int Deserialize(PLCore::CXmlNode element, const char* unused) override;
    bool IsMeasurementUsed(CMeasurement* measurement) override;
    bool IsMeasurementVisible(CMeasurement* measurement) override;
    // CTrace::Assign; from another memory trace its points too, without source names.
    void Assign(CTrace* source) override;

    TraceInterface* GetSource() override;
    void FixHorizAxis(bool fixed) override;
    bool IsFixedHorizAxis() override;
    // Reads a trace file (see CTrace::SaveDataToFile). 0 read; the matrix reader's code when it
    // could not read a table; -1 after a warning for a table of the wrong shape.
    int Load(const std::string& fileName, ETraceFileType type) override;
    // A block from outside, into ProcessData under the same array contract.
    void ProcessDataEx(bool& restart, int& size, int& offset, int& count, double*& x,
                       double*& y, double*& z) override;
    void Remember(TraceInterface* source, EStaticTraceParams what) override;
    // Replaces the points by the source's: raw, its source points; else its shown values.
    void SetValues(TraceInterface* source, bool raw);
    // A memory trace gets no next sweep: a switch that leaves it without points draws them
    // again from its source points.
    bool SetCoorSystemType(ECoorSystemType type) override;
    void ProcessData(bool& restart, int& size, int& offset, int& count, double*& x, double*& y,
                     double*& z) override;

    const std::string& GetSourceTraceName() const { return m_SourceTrace; }
    const std::string& GetSourceDiagramName() const { return m_SourceDiagram; }
    const std::string& GetFileName() const { return m_FileName; }

private:
    // ProcessData on fresh new[] copies of the values (a dynamic filter may replace and free
    // the arrays it is given), the arrays it hands back freed.
    void ProcessCopies(bool restart, int count, const double* x, const double* y,
                       const double* z);
    std::string OwnDiagramName();

    bool m_FixedHorizAxis = false;
    // True while ProcessData runs (it may switch the coordinate system itself).
    bool m_Processing = false;
    std::vector<double> m_Data[3]; // the values the last Deserialize read
    std::string m_SourceDiagram;
    std::string m_SourceTrace;
    std::string m_FileName;
};

} // namespace DiagramKit
