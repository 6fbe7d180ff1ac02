#pragma once
// The page "Time domain": the time-domain filters of the selected traces. The frame switches
// them on and off and sets the range (start and stop, or centre and width, in nanoseconds or
// metres), time or distance, the weighting window and the permittivity; the floating mode
// window ("&Режим...") sets low or band pass, impulse or step (optionally in ohms) and the
// value at 0 Hz. The trace menu gets a submenu with "Включена".
//
// UI thread only.

#include <string>

#include <QGroupBox>
#include <QPointer>
#include <QWidget>

#include "DiagramKit/PropPageView.h"
#include "FilterPage.h"
#include "FltTimeDomain.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QRadioButton;

namespace OrbComp {
class TOrbSpeedButton;
class TOrbSpinEdit;
} // namespace OrbComp

// The page's classes are exported by name: the suites drive the page through them.
#define SHEETTIMEDOMAIN_API __attribute__((visibility("default")))

namespace SheetTimeDomain {

// A titled group of radio buttons, one per item; ItemIndex -1 ticks none.
class SHEETTIMEDOMAIN_API TRadioGroup : public QGroupBox {
public:
    TRadioGroup(const QString& caption, const QStringList& items, QWidget* parent);
    int ItemIndex() const;
    void SetItemIndex(int index);
    QRadioButton* Item(int index) const;
    // Called after the user ticked an item.
    std::function<void(QObject* sender)> OnClick;

private:
    std::vector<QRadioButton*> m_items;
};

// The page frame: the on/off box, the mode button, the range, distance, permittivity, window.
class SHEETTIMEDOMAIN_API TTimeDomainFrame : public QWidget {
public:
    explicit TTimeDomainFrame(QWidget* parent);
    QCheckBox* CBState;
    OrbComp::TOrbSpeedButton* SBExtra;
    QLabel* LStart;
    QLabel* LStop;
    OrbComp::TOrbSpinEdit* MSEMin;
    QLabel* LSep;
    OrbComp::TOrbSpinEdit* MSEMax;
    QLabel* LCnt;
    QLabel* LBand;
    OrbComp::TOrbSpinEdit* MSECnt;
    OrbComp::TOrbSpinEdit* MSEBand;
    QCheckBox* CBDist;
    QLabel* LEpsilon;
    OrbComp::TOrbSpinEdit* MSEEpsilon;
    QLabel* LWindow;
    QComboBox* ComboWindow;
};

// The controls of the mode window.
class SHEETTIMEDOMAIN_API TExFrame : public QWidget {
public:
    explicit TExFrame(QWidget* parent);
    TRadioGroup* RGType;
    QPushButton* ButLowPass;
    QGroupBox* GBZero;
    QCheckBox* CBAutoZero;
    OrbComp::TOrbSpinEdit* MSEZero;
    QGroupBox* GBRespType;
    QRadioButton* RBPulse;
    QRadioButton* RBStep;
    QCheckBox* CBOhms;
};

// The groups SetActive switches.
enum EActiveControls : int {
    acAll = 0,        // CBState and acParameters
    acParameters = 1, // distance, window, the mode button, acRange and acMode
    acRange = 2,      // the four range edits, the permittivity and their labels
    acState = 3,      // CBState
    acZero = 4,       // the 0 Hz group
    acMode = 5,       // the mode window's controls and acZero (GBRespType itself stays)
};

class SHEETTIMEDOMAIN_API CPropPageFltTimeDomain : public DiagramKit::CPropPageTrace {
public:
    CPropPageFltTimeDomain();
    ~CPropPageFltTimeDomain() override;

    void Apply() override;
    std::string GetHint() override;
    std::string GetName() override;
    std::string FilterAttached() override;
    void Update() override;
    void DiagramUpdate() override;
    void PrepareMenu(DiagramKit::IMenuBuilder* menu) override;
    void* ToolBar(void* owner, void* parent) override;

    void SetActive(bool enable, int group);
    void SetLabelsStimulusType(int type);
    // The trace's time-domain filter, the last one when it has several; none: reported once for
    // the trace, and null.
    DiagramKit::CFltTimeDomain* FindFilter(DiagramKit::TraceInterface* trace);
    void ResetParamsFlags();
    // CBState clicked, or the menu item chosen (`menuTicked`: what the item shows now).
    void OnStateChanged(QObject* sender, bool menuTicked = false);
    void OnRangeChange(QObject* sender);
    void OnValidate(QObject* sender);
    void OnSetLowPass(QObject* sender);
    void OnShowExtraForm(QObject* sender);
    void ShowExtraForm(bool show);
    void PlaceExtraForm();
    void OnCloseExtraForm(QObject* sender);

    TTimeDomainFrame* Frame() const { return m_frame; }
    TExFrame* ModeFrame() const { return m_modeFrame; }
    QWidget* ModeWindow() const { return m_modeWindow; }
    int State() const { return m_state; }
    int StimulusType() const { return m_stimulusType; }
    bool FilterBlocked() const { return m_filterBlocked; }

private:
    bool m_updating = false;
    bool m_applying = false;
    bool m_filterBlocked = false;
    bool m_stateChanged = false;
    bool m_rangeChanged = false;
    bool m_stimulusTypeChanged = false;
    bool m_permittivityChanged = false;
    bool m_conversionTypeChanged = false;
    bool m_windowChanged = false;
    bool m_responseChanged = false;
    bool m_autoZeroChanged = false;
    bool m_zeroValueChanged = false;
    double m_start;
    double m_stop;
    int m_stimulusType = 0;
    int m_state = 0;

    TTimeDomainFrame* m_frame = nullptr;  // the tool window's, so the page's frame's
    QPointer<TExFrame> m_modeFrame;       // m_frame's until the mode window takes it
    QPointer<QWidget> m_modeWindow;       // null until first shown
    FilterPage::CFilterLookup<DiagramKit::CFltTimeDomain> m_lookup;
};

} // namespace SheetTimeDomain
