#pragma once
// The marker properties dialog: every setting of one marker. It edits a copy of the marker's
// parameter record and applies each change to the marker at once, so the chart follows while the
// dialog is open; Cancel puts the record back. The controls carry their names as objectName.
// The markers manager of each diagram view opens it (CMarkersManager::ShowMarkerPropForm).
// UI thread only.

#include <QDialog>

#include "DiagramKit/Export.h"
#include "DiagramKit/Markers.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace OrbComp {
class TOrbSpinEdit;
}

namespace DiagramKit {

class CMarker;

class DIAGRAMKIT_API TMarkerProperties : public QDialog {
public:
    explicit TMarkerProperties(QWidget* owner);
    ~TMarkerProperties() override;

    // Fills the dialog from the marker and shows it modally; the modal result (Accepted or
    // Rejected).
    int ShowPropModal(CMarker* marker);

    // The mode tree's leaf of that state index (1 free, 2 minimum, 3 maximum, 4 level, 5 and 6
    // the minimum and maximum of a difference, 7 a level of a difference) is selected.
    void TreeViewSelectItem(int state);
    // The working record from the control that changed (nothing while the dialog is filled).
    void OnParamsChange(QObject* sender);
    // The units of the offset, level and excursion edits from the linked traces.
    void UpdateUnits();
    void SetFullRange(bool full);
    void UpdateCaption();

    CMarker* Marker() const { return m_marker; }
    const SMarkParams& Working() const { return m_working; }

protected:
    void done(int result) override;

private:
    void TreeViewModeChange(int state);
    // Commits or restores as the dialog closes.
    void FormClose();
    void SetupStimulusEdits();
    void FillTraceLists();
    void Relayout();
    static int StateOf(QTreeWidgetItem* item);

    CMarker* m_marker = nullptr;
    SMarkParams m_working;
    SMarkParams m_saved;
    bool m_wasFixed = false;
    bool m_okPressed = false;
    bool m_loading = false;
    bool m_fractionsChanged = false;

    QGroupBox* m_groupBox1;
    OrbComp::TOrbSpinEdit* m_editFrequency;
    QCheckBox* m_checkBoxStat;
    QCheckBox* m_checkBoxDiscrete;
    QCheckBox* m_checkBoxFixed;
    OrbComp::TOrbSpinEdit* m_editStimFrac;
    OrbComp::TOrbSpinEdit* m_editRespFrac;
    QGroupBox* m_groupBox2;
    QCheckBox* m_checkBoxTracking;
    QTreeWidget* m_treeViewMode;
    QGroupBox* m_groupBoxLink;
    QComboBox* m_comboBoxSeries1;
    QLabel* m_labelSeries2;
    QComboBox* m_comboBoxSeries2;
    QGroupBox* m_groupBoxRange;
    QCheckBox* m_checkBoxUseRange;
    OrbComp::TOrbSpinEdit* m_editMinFreq;
    OrbComp::TOrbSpinEdit* m_editMaxFreq;
    QGroupBox* m_groupBoxDelta;
    OrbComp::TOrbSpinEdit* m_editDeltaP;
    OrbComp::TOrbSpinEdit* m_editPower;
    QRadioButton* m_radioLeft;
    QRadioButton* m_radioRight;
    QGroupBox* m_groupBoxAutoSearch;
    QCheckBox* m_extremeCheckBox;
    OrbComp::TOrbSpinEdit* m_editExcursion;
    QComboBox* m_comboExtremeMode;
    OrbComp::TOrbSpinEdit* m_editNumber;
    QPushButton* m_ok;
    QPushButton* m_cancel;
};

} // namespace DiagramKit
