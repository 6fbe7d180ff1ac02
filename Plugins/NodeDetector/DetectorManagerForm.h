#pragma once
// The detector manager: the characteristic files of the detectors folder in a sortable list,
// added (copied in), deleted and assigned to the inputs A, B and R. The rules are the
// catalogue's; the form shows them and asks the questions.

#include <QDialog>
#include <array>
#include <functional>
#include <string>

#include "DetectorCatalogue.h"

class QLabel;
class QPushButton;
class QTreeWidgetItem;

namespace OrbComp {
class TOrbBitBtn;
class TOrbListView;
} // namespace OrbComp

namespace NodeDetector {

class TDetectorManager : public QDialog {
public:
    explicit TDetectorManager(QWidget* owner);

    // Fills the list from the folder, shows the assignments and runs the window modally.
    int Execute(const std::string& fileA, const std::string& fileB, const std::string& fileR);
    // The same without the modal run (the screenshots and the tests show the window).
    void Fill(const std::string& fileA, const std::string& fileB, const std::string& fileR);
    // Closes the window without a question (the scheme stops).
    void CloseNow();

    // The owner's assignment callback: (file name, input 0 A, 1 B, 2 R, 3 all).
    std::function<void(const std::string&, int)> OnSetDetector;

    CDetectorCatalogue& Catalogue() { return m_Catalogue; }

    void OkButtonClick();
    void AddItemActionExecute();
    void DelItemActionExecute();
    void SetButtonClick(int input);
    // A double click on the list's empty area adds a file.
    void DetListDblClick(QTreeWidgetItem* item);

protected:
    void reject() override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Rebuild();
    // "Контрольная сумма" fills what the other columns leave of the list's view.
    void FitLastColumn();
    void SelectEntry(int index);
    // The entry index kept in the selected row, or -1.
    int SelectedEntry() const;
    void ShowLabels();
    void SelectionChanged();
    bool CloseQuery();
    int Ask(const std::string& text, const std::string& caption, int buttons, int icon);

    CDetectorCatalogue m_Catalogue;
    bool SkipCloseCheck = true;
    OrbComp::TOrbListView* DetList = nullptr;
    std::array<QLabel*, 3> m_Labels{};
    std::array<QPushButton*, 4> m_SetButtons{};
    OrbComp::TOrbBitBtn* DelBtn = nullptr;
};

} // namespace NodeDetector
