#pragma once
// The edit a diagram view lays over its chart for a marker's stimulus: an OrbComp::TOrbSpinEdit
// placed, set up and opened by the model (IChartEdit). Enter and Escape reach the model as
// keys; a step, the wheel or a paste as a validation; the keypad's validation and the loss of
// focus as their events. UI thread only.

#include <QObject>
#include <QPointer>

#include "DiagramKit/Export.h"
#include "DiagramKit/Seams.h"
#include "OrbelanComponents/OrbSpinEdit.h"

namespace DiagramKit {

class DIAGRAMKIT_API ChartSpinEdit final : public QObject, public IChartEdit {
public:
    // The edit is a hidden child of the chart.
    explicit ChartSpinEdit(QWidget* chart);
    ~ChartSpinEdit() override;

    OrbComp::TOrbSpinEdit* Widget() const { return m_Edit; }

    void Open(const SSetup& setup, SEvents events) override;
    void Close() override;
    bool IsOpen() const override { return m_Open; }
    void SetLeft(int left) override;
    double Value() const override;
    double Increment() const override;
    void SetTextColor(TColor color) override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Key(int virtualKey);

    QPointer<OrbComp::TOrbSpinEdit> m_Edit;
    SEvents m_Events;
    bool m_Open = false;
};

} // namespace DiagramKit
