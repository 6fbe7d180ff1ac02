#pragma once
// TFreqPropertyToolWindow: the docked panel of the frequency and power bars. Numeric edits for
// start, stop, centre, span and points, the sweep-on-list switch and list button, and either
// the full-span button (frequency bar) or the attenuator controls (power bar). One window
// serves every node of its group; it shows the active node's values, keeps start, stop, centre
// and span consistent while the user types and enables controls by the node's state. It never
// talks to the device: edits reach the node through CToolWinController, answers come back
// through OnUpdate.
//
// Everything runs on the user-interface thread.

#include <QPointer>
#include <memory>
#include <string>

#include "FlowCoreGui/PropertyToolWindow.h"
#include "FlowCoreGui/ToolWinSwitcher.h"
#include "FreqLogic.h"

class QCheckBox;
class QComboBox;
class QPushButton;

namespace NodeFreq {

// What the window asks of a frequency bar beyond the controller interface.
class IFreqController : public FlowGui::CToolWinController {
public:
    virtual int GetRangeMode() = 0;
    virtual void GetMinMaxFreq(double& lower, double& upper) = 0;
};

// The window's pictures: image 0 is the list button's glyph.
struct TFreqDataModule {
    TFreqDataModule();
    FlowGui::TImageList ImageList;
};

class TFreqPropertyToolWindow : public FlowGui::CPropertyToolWindow {
public:
    TFreqPropertyToolWindow(QWidget* parent, const char* name, const char* dockName,
                            const char* caption, int dockRow, bool hidePoints,
                            bool editListLinked, bool showList, EQuantityType quantity,
                            EDeviceType device, bool showPowerCorrection);
    ~TFreqPropertyToolWindow() override;

    void InternalOnChange(QObject* sender) override;
    void InternalOnValidate(QObject* sender) override;
    void InternalOnSetAutoIncrement(QObject* sender) override;
    void Arrange() override;
    void OnUpdate(FlowGui::CToolWinController* controller) override;
    // Writes the value into the table copy and into the control, unless that control sent it
    // and has the focus (the user is typing in it).
    void SetControlValue(int index, double value, bool silent, QObject* sender) override;
    void SetAllControlsEnabled(bool enable) override;

    // Only for indices 0 to 4, 8 and 9: kept in the table copy and passed to the base.
    void SetIncrement(unsigned index, double increment);
    void SetPercent(unsigned index, bool on);
    // True when the list check box exists and is ticked.
    bool SweepOnList() const;

    const TControls& Table() const { return m_table; }
    int RangeMode() const { return m_rangeMode; }
    EQuantityType Quantity() const { return m_quantity; }
    EDeviceType Device() const { return m_device; }

private:
    int IndexOf(QObject* sender) const;
    bool HasStep(unsigned index) const;
    // Start and stop, centre and span, and points: the coupling of the edits. `sender` is the
    // control the user edits (null for a refresh): while it has the focus it keeps the text
    // being typed and is not written back.
    void StartStopChanged(int edited, QObject* sender);
    void CenterSpanChanged(int edited, QObject* sender);
    void PointsChanged(QObject* sender);
    void Write(int index, double value, QObject* sender = nullptr)
    {
        SetControlValue(index, value, true, sender);
    }

    TControls m_table;
    EQuantityType m_quantity;
    EDeviceType m_device;
    bool m_hidePoints;
    bool m_editListLinked;
    bool m_showList;
    bool m_showPowerCorrection;
    int m_rangeMode = rmSweep;
    double m_lower;
    double m_upper;
    // Remembered while the user edits centre or span.
    double m_start;
    double m_stop;
    double m_center;
    double m_span;
    // The stop restored after a single-point interlude.
    double m_savedStop;
    bool m_singlePoint = false;
    int m_singlePointCount = 0;
    bool m_arranging = false;

    QPointer<QCheckBox> m_listBox;
    QPointer<QPushButton> m_listButton;
    QPointer<QComboBox> m_attenuator;
    QPointer<QCheckBox> m_powerCorrectionBox;
    QPointer<QPushButton> m_fullSpanButton;
    QPointer<QPushButton> m_powerCorrectionButton;
    std::unique_ptr<TFreqDataModule> m_dataModule;
};

} // namespace NodeFreq
