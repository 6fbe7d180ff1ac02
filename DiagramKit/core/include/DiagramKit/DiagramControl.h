#pragma once
// The headless model of a diagram area: up to four diagrams and their arrangement, the theme,
// the diagram strings, the measurement channels the diagrams follow, the road of parameters
// and actions to the host, the display plug-in factories and the property pages, and the
// layout's persistence. The view places the diagrams' widgets where the model says.
// Everything runs on the UI thread.

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "DiagramKit/Export.h"
#include "DiagramKit/Interfaces.h"
#include "DiagramKit/ObjectArranger.h"
#include "DiagramKit/TraceHost.h"
#include "DiagramKit/VirtualMeasurement.h"

namespace DiagramKit {

class CDiagram;
class CMeasurement;
class CModulesFactory;
class IMenuBuilder;
class TDiagramControl_COMImpl;

// The display order of the property pages: the names of the ordered pages, place by place.
inline constexpr unsigned PropPageListSize = 15;
// The page name of a place; empty at or beyond PropPageListSize.
DIAGRAMKIT_API std::string PropPageName(unsigned place);

class DIAGRAMKIT_API CDiagramControl : public DiagramControlInterface, public IMeasurementLookup {
public:
    static constexpr unsigned kMaxDiagrams = 4;

    using ParameterCallback =
        std::function<void(MeasurementInterface*, const char*, double, double)>;
    using ActionCallback = std::function<void(MeasurementInterface*, const char*, const char*)>;

    // The area's size is what the arrangement divides. The control starts with one diagram and
    // a page of every page plug-in it may use. An empty working folder stands for the program's
    // folder, an empty plug-in folder for PluginFolder(). Without propPages no page plug-in is
    // loaded: a control without a view (no widgets can be made) has none.
    CDiagramControl(int width, int height, const std::string& includedFilters = {},
                    const std::string& excludedPropPages = {}, const std::string& markersDir = {},
                    const std::string& workingDir = {}, const std::string& pluginFolder = {},
                    bool propPages = true);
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
    // Whether the view shows the diagram (others are hidden while one is stretched).
    bool IsDiagramVisible(unsigned index) const;
    // The area changed size; the diagrams are arranged again.
    void OnResize(int width, int height);
    void ArrangeDiagrams();

    // The diagram's stretch button: with two or more diagrams it is shown over the whole area
    // and made current, the others hidden; pressed again, the diagrams are arranged again.
    void OnDiagramStretch(CDiagram* diagram);
    // Ends a stretch; with `rearrange` the diagrams are arranged again.
    void UnstretchDiagrams(bool rearrange);
    bool IsStretched() const { return m_DiagramStretched; }
    // The stretched diagram; -1 when none.
    int GetStretchedDiagram() const;
    // The diagram's close button: a diagram with traces is removed only when the user agrees.
    // True when it was removed.
    bool OnDiagramDestroy(CDiagram* diagram);

    // Channels: every diagram follows every channel.
    CMeasurement* CreateMeasurement();
    // A channel converted from the S channel of the same indices ("Z21" follows "S21").
    CVirtualMeasurement* CreateVirtualMeasurement(const std::string& name);
    // The first real channel of exactly that name; null when none (virtual ones are not
    // searched).
    CMeasurement* GetMeasurement(const std::string& name) const;
    CMeasurement* GetMeasurement(const char* name) override;
    unsigned GetMeasurementCount() const { return static_cast<unsigned>(m_Measurements.size()); }
    unsigned GetVirtualMeasurementCount() const
    {
        return static_cast<unsigned>(m_VirtualMeasurements.size());
    }
    // Puts the diagrams into their teardown state and destroys every channel, the virtual ones
    // first, each list last first.
    void DestroyMeasurements();
    // Sends "Activity" ("Using") once for each channel whose state changed since it was last
    // sent.
    void SetActiveMeasurements();
    void SetUsedMeasurements();

    ParameterCallback OnParameter;
    ActionCallback OnAction;
    // The view's links to the diagrams, whoever adds or removes one (a user, a profile, a
    // script): OnDiagramRemoving comes while the diagram still lives, before it goes;
    // OnDiagramsChanged after a diagram was added or removed, or was placed at other bounds.
    std::function<void(CDiagram*)> OnDiagramRemoving;
    std::function<void()> OnDiagramsChanged;

    // The host's submenus, filled by the current diagram and by its first selected trace; a
    // null menu is reported and nothing is filled.
    void OnDiagramMenuActivate(IMenuBuilder* submenu);
    void OnTraceMenuActivate(IMenuBuilder* submenu);
    // The selected marker of the current diagram fills the submenu; nothing without one.
    void OnMarkerMenuActivate(IMenuBuilder* submenu);

    // The plug-in factories: filters ("Flt*.so") and property pages ("Sheet*.so").
    IModulesFactory* GetFilterFactory() const;
    IModulesFactory* GetPropPageFactory() const;
    // Creates a page of every page plug-in that "ExcludedPropPages" does not name and whose
    // filter, if it edits one, exists and is named in "IncludedFilters"; orders them by the
    // order table, then the others in factory order. Runs only while no page is loaded.
    void LoadPropPages();
    // The pages as the traces' menus see them, in display order.
    int GetMenuPageCount() const { return static_cast<int>(m_MenuPages.size()); }
    ITraceMenuPage* GetMenuPage(int index) const;

    // DiagramControlInterface
    std::string GetDiagramString(const std::string& key) override;
    // The control's automation object (DiagramControl_COM), a new reference the caller owns.
    Platform::IDispatch* GetAutomationInterface() override;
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
    // Nothing while blocked or without pages (nothing is kept for later). ppuDiagram gives every
    // page the current diagram, ppuDiagram and ppuSelection the selection, every kind Update;
    // each step over all pages before the next.
    void UpdatePropPages(EPPUpdate what) override;
    int GetPropPageCount() override { return static_cast<int>(m_PropPages.size()); }
    CPropPageBase* GetPropPage(unsigned index) override;
    // The manual style loads the pages when none is loaded; the diagrams' menus offer the
    // properties only with the window style.
    void SetPropPagesStyle(EPPStyle style) override;
    // Ticks or unticks "С&войства..." of every diagram.
    void CheckPropItemMenu(bool checked);
    EPPStyle GetPropPagesStyle() override { return m_PropPagesStyle; }
    // Writes "diagram_control" (mode, theme, each diagram with its position) and "proppages"
    // (each page with its type) under the element.
    int Serialize(PLCore::CXmlNode element, const char* unused) override;
    // Rebuilds the layout from those elements: diagrams added or removed to the saved count,
    // renamed and restored, placed once at the end (rearranged when the saved places do not
    // fit the mode, in the first mode for the count when the saved mode does not hold it);
    // pages restored from the elements of their type, the others reset. The first diagram is
    // current afterwards. A diagram or page that throws is reported and skipped.
    int Deserialize(PLCore::CXmlNode element, const char* unused) override;

private:
    struct SSlot {
        std::unique_ptr<CDiagram> Diagram;
        TRect Bounds{};
    };
    static std::string Key(const std::string& key);
    void OnDiagramSelected(CDiagram* diagram);

    int m_Width;
    int m_Height;
    TDiagramControl_COMImpl* m_AutomationObject = nullptr; // one reference held
    bool m_Placing = false; // a restore adds diagrams without arranging or activating them
    bool m_DiagramStretched = false;
    std::vector<SSlot> m_Diagrams;
    std::vector<std::unique_ptr<CMeasurement>> m_Measurements;
    std::vector<std::unique_ptr<CVirtualMeasurement>> m_VirtualMeasurements;
    std::vector<bool> m_ActiveBits;
    std::vector<bool> m_UsedBits;
    CObjectArranger m_Arranger;
    int m_Positions[kMaxDiagrams] = {-1, -1, -1, -1};
    int m_CurrentDiagram = 0;
    int m_Mode = 0;
    unsigned m_ThemeIndex = 0;
    std::unique_ptr<CModulesFactory> m_FilterFactory;
    std::unique_ptr<CModulesFactory> m_PropPageFactory;
    std::vector<CPropPageBase*> m_PropPages; // display order; the page factory owns them
    std::vector<std::unique_ptr<ITraceMenuPage>> m_MenuPages; // one per page
    bool m_PropPagesUpdateBlocked = false;
    EPPStyle m_PropPagesStyle = ppsForm;
    std::map<std::string, std::string> m_Strings; // keys upper-case
};

} // namespace DiagramKit
