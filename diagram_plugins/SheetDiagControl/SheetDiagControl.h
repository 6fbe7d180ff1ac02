#pragma once
// The page "Arrangement": the diagrams of the area as a miniature (CShiftControl) where a panel
// is dragged to another place, renamed by a double click and made active by a click, and the
// colour theme of all diagrams. Every change is written to the area at once. No toolbar, no menu,
// no keys, nothing in the profile.
//
// UI thread only.

#include <memory>
#include <string>

#include "DiagramKit/PropPageView.h"
#include "ShiftControl.h"

class QComboBox;
class QLabel;
class QObject;

namespace SheetDiagControl {

class SHEETDIAGCONTROL_API CSheetDiagControl : public DiagramKit::CPropPageView {
public:
    CSheetDiagControl();
    ~CSheetDiagControl() override;

    void Apply() override;
    std::string GetHint() override;
    std::string GetName() override;
    std::string GetType() override;
    void SetSelection() override;
    void Update() override;
    // Shows the area as it is now: panels, names, positions, the active diagram and the theme.
    void DiagramUpdate() override;
    void PrepareMenu(DiagramKit::IMenuBuilder* menu) override;

    void OnDiagramShift(CShiftControl* control);
    void OnDiagramRename(CShiftControl* control);
    void OnDiagramSelect(CShiftControl* control);
    void OnThemeChanged(QObject* sender);

    CShiftControl* ShiftControl() const { return m_shiftControl.get(); }
    QComboBox* ThemeBox() const { return m_themeBox; }

private:
    // A change of the user's: the flag set and the change applied; nothing while the page
    // shows the area.
    void Changed(bool& flag);

    bool m_applying = false;
    bool m_updating = false;
    bool m_nameChanged = false;
    bool m_shifted = false;
    bool m_selected = false;
    bool m_themeChanged = false;
    std::unique_ptr<CShiftControl> m_shiftControl;
    QLabel* m_themeLabel = nullptr;
    QComboBox* m_themeBox = nullptr;
};

} // namespace SheetDiagControl
