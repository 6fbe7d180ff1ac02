#pragma once
// The page "Statistics": switches the statistics boxes of the selected traces on and off. A
// toolbar with the "Стат" button, a submenu with "Отображение", and a pop-up menu "Скрыть
// статистику" on a right click on a box; no frame.
//
// The page gives each selected trace's filter its pop-up handler. A handler outlives the page
// harmlessly: once the page is gone it does nothing.
//
// UI thread only.

#include <memory>
#include <string>

#include <QPointer>

#include "DiagramKit/PropPageView.h"
#include "FilterPageTrace.h"
#include "FltStat.h"

class QAction;

namespace FlowGui {
class TTBPopupMenu;
}

#define SHEETFLTSTAT_API __attribute__((visibility("default")))

namespace SheetFltStat {

class SHEETFLTSTAT_API CSheetFltStat
    : public FilterPage::CFilterPageTrace<DiagramKit::CFltStat> {
public:
    CSheetFltStat();
    ~CSheetFltStat() override;

    void Apply() override;
    std::string GetHint() override;
    std::string GetName() override;
    void Update() override;
    void PrepareMenu(DiagramKit::IMenuBuilder* menu) override;
    // The toolbar, made on the first call; later calls give the same one.
    void* ToolBar(void* owner, void* parent) override;

    void SetActive(bool enable);
    // The button clicked or a menu item chosen; `ticked`: what the item shows now.
    void OnStateChanged(bool ticked);
    // A right click on a box at the screen position: the pop-up menu there.
    void OnPopup(int x, int y);

    int State() const { return m_state; }
    QAction* StateButton() const { return m_stateButton; }
    FlowGui::TTBPopupMenu* PopupMenu() const { return m_popupMenu; }

private:
    bool m_applying = false;
    bool m_updating = false;
    bool m_stateChanged = false;
    int m_state = FilterPage::fsOff;
    QPointer<QAction> m_stateButton;
    QPointer<FlowGui::TTBPopupMenu> m_popupMenu;
    DiagramKit::CFltStat* m_filter = nullptr;
    // Set while the page lives; the handlers given to the filters hold it weakly.
    std::shared_ptr<CSheetFltStat*> m_self;
};

} // namespace SheetFltStat
