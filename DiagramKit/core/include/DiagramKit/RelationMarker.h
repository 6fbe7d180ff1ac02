#pragma once
// Relation markers: a number computed from two markers of a diagram by an expression (by
// default the band between them in megahertz), shown on a horizontal line between the markers
// or, in the manager's compact mode, in the column of marker labels. Each holds an expression
// interpreter of its own. The line and the label are records of the manager's marker layer.
// UI thread only.

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "DiagramKit/Export.h"
#include "DiagramKit/Marker.h"
#include "OrbelanCommon/Statistics.h"
#include "OrbelanCommon/XmlDom.h"

namespace Platform {
class ExpressionInterpreter;
}

namespace DiagramKit {

class CFilter;
class CMarker;
class CMarkersManager;
class DiagramInterface;
class IMenuBuilder;
class TraceInterface;

// The parameter record of a relation marker, copied whole. The texts are kept whole, however
// long.
struct SConnParams {
    std::int32_t nMarkerA = 0; // index of marker A in the manager (0..29)
    std::int32_t nMarkerB = 0;
    bool bActive = false;
    // The format holds a statistics placeholder; SetParams computes it.
    bool bHasStatistics = false;
    double dFramePos = 50.0; // line height in percent of the plot height, from its top
    std::string szExpression = "abs(а.арг-б.арг)/10^6";
    std::string szPrint = "%зн МГц";
    std::string szDescription = "Полоса, МГц";
    std::uint32_t nTruncSize = 3; // decimals of the displayed numbers
};

// The three slots a relation marker shows to the rest of the display.
class DIAGRAMKIT_API IRelation {
public:
    // Marker A for 0, marker B for 1, null otherwise.
    virtual IMarker* GetMarker(int i) = 0;
    virtual std::string GetText() = 0;
    // Activated and its label shown.
    virtual bool IsShowing() = 0;

protected:
    ~IRelation() = default;
};

class DIAGRAMKIT_API CRelationMarker : public ChartObject<TShape, TWinControl*>, public IRelation {
public:
    // The tags of the context menu's items.
    enum EMenuTag { kTagDelete = 0, kTagProperties, kTagCopy, kTagSweep, kTagTrend, kTagTrendUpdate };

    CRelationMarker(CMarkersManager* manager, DiagramInterface* diagram, int unused, int width,
                    int left, int top, CMarker* a, CMarker* b);
    ~CRelationMarker() override;

    // ---- drawing-object slots
    // Records the new height only; the line moves at the next Repaint.
    void Move(int dx, int dy) override;
    // Line height + label height + 2.
    int GetHeight() override;
    void Hide() override;
    void Show() override;
    void BringToFront() override;

    // ---- IRelation
    CMarker* GetMarker(int i) override;
    std::string GetText() override { return m_label.Caption(); }
    bool IsShowing() override { return m_activated && m_labelShown; }

    // 0, or -1 when the expression is blank or the interpreter refuses it (nothing changes then).
    int SetParams(const SConnParams* params);
    SConnParams GetParams();
    static const SConnParams& GetDefaultParams();
    void Reset();
    void Connect(CMarker* a, CMarker* b);
    void Activate();
    void Deactivate();
    bool GetActivated() const { return m_activated; }
    void Update();
    void UpdateValues();
    double CalcCurValue();
    void UpdateStat(TraceInterface* trace);
    void StatReset();
    void Repaint();
    // 0, or -1 for a name the interpreter cannot take.
    int DeclareVariable(const std::string& name);
    // The trace's "TREND" filter last switched by the menu; null when none.
    CFilter* GetTrendFilter();

    // ---- mouse on the line and the label (hot-spot buttons and shift bits)
    void ConOnMouseDown(int button, unsigned shift, int x, int y, TPoint screen);
    void ConOnMouseMove(int buttons, unsigned shift, int x, int y);
    void ConOnMouseUp() { m_dragging = false; }

    // ---- context menu
    void PrepareMenu(IMenuBuilder& items);
    void MenuClick(int tag);

    // ---- for the manager, the view and the tests
    TShape& LineControl() { return Control(); }
    TLabel& LabelControl() { return m_label; }
    bool IsDraggable() const { return m_draggable; }
    bool IsLabelShown() const { return m_labelShown; }
    bool IsDragging() const { return m_dragging; }
    const std::string& TrendTraceName() const { return m_trendTrace; }
    const PLCore::CStatStorage& Statistics() const { return m_stats; }
    // Whether the interpreter knows the name.
    bool IsDeclared(const std::string& name) const;

private:
    TRect PlotBounds();
    // A variable's slot for "prefix" + name, resolved again only when the name changed.
    struct SSlot {
        std::string name;
        double* value = nullptr;
    };
    void SetSlot(SSlot& slot, const std::string& prefix, const std::string& name, double value);
    // Items 3 to 5: the trace and both stimuli; false when either stimulus is NaN.
    bool MenuTrace(TraceInterface*& trace, double& fA, double& fB);
    void SetTrendParameters(CFilter* filter, double fA, double fB);
    void ZeroBandMessage();

    CMarkersManager* m_manager;
    DiagramInterface* m_diagram;
    CMarker* m_a;
    CMarker* m_b;
    TLabel m_label;
    std::unique_ptr<Platform::ExpressionInterpreter> m_interpreter;
    PLCore::CStatStorage m_stats;
    SConnParams m_params;
    std::string m_trendTrace;
    bool m_activated = false;
    bool m_labelShown = false;
    bool m_draggable = true;
    bool m_busy = false;
    bool m_dragging = false;
    bool m_placed = false; // Repaint has put the line on the chart
    int m_pressX = 0;
    int m_pressY = 0;
    // Slots of the variables: "а."/"б." + line title, "м" N + "." + line title, the stimuli.
    std::array<SSlot, 33> m_slotsA;
    std::array<SSlot, 33> m_slotsB;
    std::array<std::array<SSlot, 33>, 30> m_slotsM;
    std::array<double*, 30> m_stimulusM{};
    double* m_stimulusA = nullptr;
    double* m_stimulusB = nullptr;
};

// The "relation" element: the three texts as description, expression and print (each a child
// element with a "value" attribute), and unless presetOnly the markers' ids as @markerA and
// @markerB, framePos and truncSize. Always 0.
DIAGRAMKIT_API int WriteRelationToXMLNode(PLCore::CXmlNode element, const SConnParams* params,
                                          bool presetOnly);
// Reads a "relation" element: missing texts are "Undefined", framePos 50, truncSize 3, and the
// relation is active. ids (30 entries, entry i the @id the block gave marker i, -1 for a marker
// not read) turn @markerA and @markerB into indexes; without ids, or for an id not found, the
// index is -1. An expression holding "м0" comes from a block that counted markers from 0: every
// marker number after "м" is raised by one. Always 0.
DIAGRAMKIT_API int ReadRelationFromXMLNode(PLCore::CXmlNode node, SConnParams* out,
                                           const int* ids);
// The raise above on its own: every run of digits right after "м" counts one more.
DIAGRAMKIT_API std::string RaiseMarkerNumbers(const std::string& expression);

} // namespace DiagramKit
