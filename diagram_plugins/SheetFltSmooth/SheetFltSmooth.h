#pragma once
// The page "Smoothing": switches the smoothing filters of the selected traces on and off and
// sets their aperture (the window in percent of the trace's points). A toolbar with the "Сгл"
// button and the width edit, and a submenu with "Включено" and the width as an edit item; no
// frame.
//
// UI thread only.

#include <string>

#include <QPointer>

#include "DiagramKit/PropPageView.h"
#include "FilterPageTrace.h"
#include "FltSmoothing.h"

class QAction;

namespace OrbComp {
class TOrbSpinEdit;
}

#define SHEETFLTSMOOTH_API __attribute__((visibility("default")))

namespace SheetFltSmooth {

// The groups SetActive switches.
enum EActiveControls : int {
    acAll = 0,   // both items
    acBand = 1,  // the width edit
    acState = 2, // the on/off button
};

class SHEETFLTSMOOTH_API CSheetFltSmooth
    : public FilterPage::CFilterPageTrace<DiagramKit::CFltSmoothing> {
public:
    CSheetFltSmooth();
    ~CSheetFltSmooth() override;

    void Apply() override;
    std::string GetHint() override;
    std::string GetName() override;
    void Update() override;
    void PrepareMenu(DiagramKit::IMenuBuilder* menu) override;
    // The toolbar, made on the first call; later calls give the same one.
    void* ToolBar(void* owner, void* parent) override;

    void SetActive(bool enable, int group);
    // The button clicked or the menu item chosen; `ticked`: what the item shows now.
    void OnStateChanged(bool ticked);
    // The width edit changed (sender: the edit). Ignored while the page shows the filters.
    void OnBandChange(QObject* sender);
    // A width typed into the menu's edit item: sets it and switches the filters on. A text that
    // is no number shows its error in a box and changes nothing.
    void AcceptText(const std::string& text);
    void ResetParamsFlags();

    int State() const { return m_state; }
    double BandWidth() const { return m_bandWidth; }
    bool FilterBlocked() const { return m_filterBlocked; }
    QAction* StateButton() const { return m_stateButton; }
    OrbComp::TOrbSpinEdit* BandEdit() const { return m_bandEdit; }

private:
    bool m_applying = false;
    bool m_updating = false;
    bool m_stateChanged = false;
    bool m_bandChanged = false;
    bool m_filterBlocked = false;
    double m_bandWidth = 5.0;
    int m_state = FilterPage::fsOff;
    QPointer<OrbComp::TOrbSpinEdit> m_bandEdit;
    QPointer<QAction> m_stateButton;
    DiagramKit::CFltSmoothing* m_filter = nullptr;
};

} // namespace SheetFltSmooth
