#pragma once
// The math trace: point by point a function of two traces of its diagram, sources A and B.
#include <functional>
#include <memory>
#include <string>

#include "DiagramKit/Export.h"
#include "DiagramKit/TraceMathSource.h"

namespace Platform {
class ExpressionInterpreter;
}

namespace DiagramKit {

// How automation and plug-ins reach a math trace. Slot order is fixed: never insert or reorder.
class DIAGRAMKIT_API IMathTrace {
public:
    virtual std::string GetOperation() = 0;
    virtual std::string GetSource(int index) = 0;
    virtual bool SetOperation(const char* text) = 0;
    virtual bool SetSource(int index, const char* name) = 0;

protected:
    ~IMathTrace() = default;
};

// Operations by mode: -1 the user's expression, 0..5 real operations evaluated by the
// interpreter ("A-B", "A+B", "(A+B)/2", "A/B", "A*B", "abs(A-B)"), 6..10 complex operations
// computed here ("A-B", "A+B", "(A+B)/2", "A/B", "A*B" on response + j extra response).
class DIAGRAMKIT_API CTraceMath : public CTraceMathSource, public IMathTrace {
public:
    static constexpr int kFirstComplexMode = 6;
    static constexpr int kComplexModeCount = 5;

    // Joins the diagram and takes the channel of its first memory trace, if any.
    explicit CTraceMath(ITraceHost* diagram);
    ~CTraceMath() override;

    // "Math".
    std::string GetTraceType() override;
    bool IsFixedRef() override;
    // Kind 1: a blank and the expression with the sources' names before the base text.
    std::string GetStringInfo(int kind) override;
    // Joins the diagram; a trace without a name gets a unique "Мат" name of the diagram.
    void SetDiagram(ITraceHost* diagram) override;
    // A new channel clears both sources and goes back to "A-B".
    void SetMeasurement(MeasurementInterface* measurement) override;
    void ProcessData(bool& restart, int& size, int& offset, int& count, double*& x, double*& y,
                     double*& z) override;
    // CTrace::Assign; from another math trace its mode too.
    void Assign(CTrace* source) override;
    int Serialize(PLCore::CXmlNode element, const char* unused) override;
    int Deserialize(PLCore::CXmlNode element, const char* unused) override;
    // The trace's items, then (one selected trace) the source submenus "Трасса &A" and
    // "Трасса &B" (tags: trace index, plus 1000 for B) and the submenu "Операция" (tags: mode).
    void PrepareMenu(IMenuBuilder& menu) override;

    // The operation as shown: the magnitude form (|A|-|B|) for a real operation on a complex
    // channel.
    std::string GetOperation() override;
    // The name of source A (0) or B (1); "" when unset.
    std::string GetSource(int index) override;
    // Mode by the text (complex texts on a complex channel, real ones with or without bars);
    // false, with nothing changed, when the interpreter refuses the text.
    bool SetOperation(const char* text) override;
    // False when the diagram has no such trace, it is this trace or it depends on this one.
    bool SetSource(int index, const char* name) override;

    // The menu handlers: tag < 1000 source A by index, else source B; a mode.
    void SelectSource(int tag);
    // Modes 0..10; -1 asks the presets dialog through the handler set below.
    void SelectMode(int tag);
    // What "Задать выражение..." shows: given the current expression and the folder of the
    // presets file, the chosen text, or nothing when the user cancelled.
    using ExpressionDialog =
        std::function<bool(const std::string& expression, const std::string& folder,
                           std::string& chosen)>;
    void SetExpressionDialog(ExpressionDialog dialog) { m_ExpressionDialog = std::move(dialog); }

    // True when `trace` is a math trace that uses this trace as a source, directly or through
    // other math traces.
    bool IsDependency(CTrace* trace);
    // One block of `source` (or, forced, the whole result) computed into the trace.
    void CalculateData(CTrace* source, bool force, bool restart, int size, int offset, int count);
    // The source leaves this trace (it dies or changes its channel).
    void DropSource(CTrace* source);
    void Recalculate();

    int GetMode() const { return m_Mode; }
    const std::string& GetExpression() const { return m_Expression; }
    const std::string& GetDisplayExpression() const { return m_DisplayExpression; }
    CTraceMathSource* GetSourceTrace(int index) const { return index ? m_SourceB : m_SourceA; }

private:
    bool IsComplexMeasurement();
    bool SetExpression(const std::string& text);
    void WarnExpression();
    void UpdateDisplayExpression();
    // False when a source was dropped.
    bool UpdateResultQuantity();
    double EvaluatePoint(double a, double b);
    CTraceMathSource* FindSource(const std::string& name);

    CTraceMathSource* m_SourceA = nullptr;
    CTraceMathSource* m_SourceB = nullptr;
    bool m_RestartPending = false;
    bool m_WarnMismatch = false;
    int m_Mode = 0;
    std::unique_ptr<Platform::ExpressionInterpreter> m_Interpreter;
    std::string m_Expression = "A-B";
    std::string m_DisplayExpression;
    ExpressionDialog m_ExpressionDialog;
};

// "A-B" becomes "|A|-|B|": bars around every capital A and B.
DIAGRAMKIT_API std::string MagnitudeForm(const std::string& expression);

} // namespace DiagramKit
