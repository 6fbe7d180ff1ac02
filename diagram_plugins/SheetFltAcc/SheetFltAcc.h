#pragma once
// The page "Accumulation": switches the accumulation filters of the selected traces on and
// off, chooses their mode (minimum, maximum, variance, deviation) and resets what they hold. A
// toolbar with the split button "Acc" (its drop-down: "Выключено" and the four modes) and the
// reset button, and a submenu of the same; no frame.
//
// UI thread only.

#include <memory>
#include <string>

#include <QPointer>

#include "DiagramKit/PropPageView.h"
#include "FilterPageTrace.h"
#include "FltAccumulation.h"

class QAction;
class QMenu;
class QToolButton;

#define SHEETFLTACC_API __attribute__((visibility("default")))

namespace SheetFltAcc {

class SHEETFLTACC_API CSheetFltAcc
    : public FilterPage::CFilterPageTrace<DiagramKit::CFltAccumulation> {
public:
    // The entries of the drop-down and the submenu, in order: caption and tag (the filter's
    // mode plus 1; 0 switches the filter off).
    struct SEntry {
        const char* caption;
        int tag;
    };
    static const SEntry kEntries[5];

    CSheetFltAcc();
    ~CSheetFltAcc() override;

    void Apply() override;
    std::string GetHint() override;
    std::string GetName() override;
    void Update() override;
    void PrepareMenu(DiagramKit::IMenuBuilder* menu) override;
    // The toolbar, made on the first call; later calls give the same one.
    void* ToolBar(void* owner, void* parent) override;

    // Both toolbar items (the reset action too); the group is not looked at.
    void SetActive(bool enable, int group);
    // An entry of that tag chosen; `ticked`: it showed its tick before (the mode in force).
    void OnStateChanged(int tag, bool ticked);
    // Every selected trace's filter discards what it holds.
    void ToggleReset();
    void ResetParamsFlags();

    int State() const { return m_state; }
    int Mode() const { return m_mode; }
    QToolButton* ModeButton() const { return m_modeButton; }
    QMenu* ModeMenu() const { return m_modeMenu.get(); }
    QAction* ResetAction() const { return m_resetAction.get(); }

private:
    bool m_applying = false;
    bool m_updating = false;
    bool m_stateChanged = false;
    bool m_modeChanged = false;
    int m_mode = 1;
    int m_state = FilterPage::fsOff;
    std::unique_ptr<QAction> m_resetAction;
    std::unique_ptr<QMenu> m_modeMenu;
    QPointer<QToolButton> m_modeButton;
    DiagramKit::CFltAccumulation* m_filter = nullptr;
};

} // namespace SheetFltAcc
