#pragma once
// The headless model of a diagram area: up to four diagrams and their arrangement, the theme,
// the diagram strings, the measurement channels the diagrams follow and the road of parameters
// and actions to the host. The view places the diagrams' widgets where the model says.
// Everything runs on the UI thread.

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "DiagramKit/Export.h"
#include "DiagramKit/Interfaces.h"
#include "DiagramKit/ObjectArranger.h"

namespace DiagramKit {

class CDiagram;
class CMeasurement;

class DIAGRAMKIT_API CDiagramControl : public DiagramControlInterface {
public:
    static constexpr unsigned kMaxDiagrams = 4;

    using ParameterCallback =
        std::function<void(MeasurementInterface*, const char*, double, double)>;
    using ActionCallback = std::function<void(MeasurementInterface*, const char*, const char*)>;

    // The area's size is what the arrangement divides. The control starts with one diagram.
    // An empty working folder stands for the program's folder.
    CDiagramControl(int width, int height, const std::string& includedFilters = {},
                    const std::string& excludedPropPages = {}, const std::string& markersDir = {},
                    const std::string& workingDir = {});
    ~CDiagramControl() override;
    CDiagramControl(const CDiagramControl&) = delete;
    CDiagramControl& operator=(const CDiagramControl&) = delete;

    // The diagram models; null past the count.
    CDiagram* Diagram(unsigned index) const;
    // Null when four diagrams exist.
    CDiagram* NewDiagram();
    // -1 when the diagram is not one of this control's.
    int GetDiagramIndex(const CDiagram* diagram) const;
    std::string UniqueDiagramName(const std::string& base) const;
    // The rectangle each diagram was last given.
    TRect GetDiagramBounds(unsigned index) const;
    // The area changed size; the diagrams are arranged again.
    void OnResize(int width, int height);
    void ArrangeDiagrams();

    // Channels: every diagram follows every channel.
    CMeasurement* CreateMeasurement();
    // The first real channel of exactly that name; null when none.
    CMeasurement* GetMeasurement(const std::string& name) const;
    unsigned GetMeasurementCount() const { return static_cast<unsigned>(m_Measurements.size()); }
    // Puts the diagrams into their teardown state and destroys every channel, last first.
    void DestroyMeasurements();
    // Sends "Activity" ("Using") once for each channel whose state changed since it was last
    // sent.
    void SetActiveMeasurements();
    void SetUsedMeasurements();

    ParameterCallback OnParameter;
    ActionCallback OnAction;

    // DiagramControlInterface
    std::string GetDiagramString(const std::string& key) override;
    Platform::IDispatch* GetAutomationInterface() override { return nullptr; }
    void SetDiagramString(const std::string& key, const std::string& value) override;
    // The diagrams' DiagramInterface face (null until the diagram model has one).
    DiagramInterface* GetDiagram(unsigned index) override;
    DiagramInterface* AddDiagram() override;
    void RemoveDiagram(unsigned index) override;
    int GetDiagramCount() override { return static_cast<int>(m_Diagrams.size()); }
    int GetCurrentDiagramIndex() override { return m_CurrentDiagram; }
    void SetActiveDiagram(unsigned index) override;
    // Clamped to 0..8; does not arrange by itself.
    void SetDiagramMode(int mode) override;
    int GetDiagramMode() override { return m_Mode; }
    void SetDiagramPosition(unsigned index, int position) override;
    int GetDiagramPosition(unsigned index) override;
    const SColorTheme* GetTheme() override;
    unsigned GetThemeIndex() override { return m_ThemeIndex; }
    // An index outside the themes is reported and changes nothing.
    void SetThemeIndex(unsigned index) override;
    // "SyncPoint" also resets the sync point of every marker, but only when a handler took it.
    void SendDiagramParameter(MeasurementInterface* measurement, const char* parameter,
                              double value1, double value2) override;
    void SendDiagramAction(MeasurementInterface* measurement, const char* parameter,
                           const char* action) override;
    void BlockPropPagesUpdate(bool block) override { m_PropPagesUpdateBlocked = block; }
    void UpdatePropPages(EPPUpdate) override {}
    int GetPropPageCount() override { return 0; }
    CPropPageBase* GetPropPage(unsigned) override { return nullptr; }
    void SetPropPagesStyle(EPPStyle style) override { m_PropPagesStyle = style; }
    EPPStyle GetPropPagesStyle() override { return m_PropPagesStyle; }

private:
    struct SSlot {
        std::unique_ptr<CDiagram> Diagram;
        TRect Bounds{};
    };
    static std::string Key(const std::string& key);
    void OnDiagramSelected(CDiagram* diagram);

    int m_Width;
    int m_Height;
    std::vector<SSlot> m_Diagrams;
    std::vector<std::unique_ptr<CMeasurement>> m_Measurements;
    std::vector<bool> m_ActiveBits;
    std::vector<bool> m_UsedBits;
    CObjectArranger m_Arranger;
    int m_Positions[kMaxDiagrams] = {-1, -1, -1, -1};
    int m_CurrentDiagram = 0;
    int m_Mode = 0;
    unsigned m_ThemeIndex = 0;
    bool m_PropPagesUpdateBlocked = false;
    EPPStyle m_PropPagesStyle = ppsForm;
    std::map<std::string, std::string> m_Strings; // keys upper-case
};

} // namespace DiagramKit
