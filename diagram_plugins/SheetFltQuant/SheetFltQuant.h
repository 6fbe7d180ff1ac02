#pragma once
// The page "Display format": in which quantity the quantity-conversion filters of the selected
// traces show their data. A toolbar selector and a submenu of radio items; no frame.
//
// UI thread only.

#include <string>
#include <vector>

#include <QPointer>

#include "DiagramKit/PropPageView.h"
#include "FilterPageTrace.h"
#include "FltQuantity.h"

class QComboBox;

#define SHEETFLTQUANT_API __attribute__((visibility("default")))

namespace SheetFltQuant {

class SHEETFLTQUANT_API CSheetFltQuant
    : public FilterPage::CFilterPageTrace<DiagramKit::CFltQuantity> {
public:
    // m_unitIndex for selected traces that show different entries, or different sources.
    static constexpr int kMixed = -1;
    static constexpr int kSourcesDiffer = -2;

    CSheetFltQuant();
    ~CSheetFltQuant() override;

    void Apply() override;
    std::string GetHint() override;
    std::string GetName() override;
    void Update() override;
    void PrepareMenu(DiagramKit::IMenuBuilder* menu) override;
    // The toolbar with the selector, made on the first call; later calls give the same one.
    void* ToolBar(void* owner, void* parent) override;

    void SetActive(bool enable);
    // The entries for the first selected trace's source quantity: the quantity itself (not for
    // complex data, "tms(P)/Hz" or " "), then every conversion of it in the table's order.
    void UnitListCreate();
    // The selector changed (sender: the selector).
    void OnUnitChange(QObject* sender);
    // A menu item of that tag chosen.
    void ToggleEnabled(int tag);

    int UnitIndex() const { return m_unitIndex; }
    const std::vector<std::string>& UnitList() const { return m_unitList; }
    QComboBox* Selector() const { return m_unitSelector; }

private:
    bool m_applying = false;
    bool m_updating = false;
    bool m_modeChanged = false;
    int m_unitIndex = 0;
    std::vector<std::string> m_unitList;
    QPointer<QComboBox> m_unitSelector;
    DiagramKit::CFltQuantity* m_filter = nullptr;
};

} // namespace SheetFltQuant
