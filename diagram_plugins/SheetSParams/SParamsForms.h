#pragma once
// The S-parameter page's small windows: the trace choice with its comment (TSelectForm, built
// in code), the save-after-sweep settings, the progress window, the channel query, the
// reflection-parameter query and the menu pictures. Controls carry their members' names as
// objectName. Every text passes through the "OrbDiagram" catalogue when a form is made.
//
// UI thread only.

#include <functional>
#include <string>

#include <QDialog>
#include <QIcon>
#include <QPointer>

class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QTextEdit;

namespace OrbComp {
class TOrbSpinEdit;
}
namespace DiagramKit {
class DiagramInterface;
}

#ifndef SHEETSPARAMS_API
#define SHEETSPARAMS_API __attribute__((visibility("default")))
#endif

namespace SheetSParams {

// The texts of the page, translated in the "OrbDiagram" domain.
SHEETSPARAMS_API std::string Tr(const char* text);
SHEETSPARAMS_API QString QTr(const char* text);

// The page's menu pictures: 0 open, 1 save.
class SHEETSPARAMS_API TSParamsDataModule {
public:
    TSParamsDataModule();
    QIcon ImageList[2];
};

// The trace choice: a comment memo, a reflection and a transmission list, OK and Cancel. OK
// does not close the dialog: its handler (OnOkClick) decides through SetModalResult.
class SHEETSPARAMS_API TSelectForm {
public:
    static constexpr int kListWidth = 120;
    static constexpr int kCommentHeight = 70;
    static constexpr int kTraceHeight = 180;
    static constexpr int kSpace = 5;
    static constexpr int kButtonWidth = 100;

    TSelectForm();
    ~TSelectForm();
    TSelectForm(const TSelectForm&) = delete;
    TSelectForm& operator=(const TSelectForm&) = delete;

    // Empties both lists, each then starting with "(Нет)".
    void ClearLists();
    // list 0 reflection, 1 transmission.
    void AddTrace(int list, const std::string& name);
    // Each list's item index minus 1 (-1: "(Нет)" or nothing).
    void GetSelection(int& r, int& t) const;
    // A value other than 0 ends the modal loop with it (1 OK).
    void SetModalResult(int value);
    // The dialog's window, owner of the page's boxes while it is open.
    QWidget* GetHandle() const { return m_form; }
    void SetCaptions(const std::string& reflection, const std::string& transmission);
    // Preselects (r, t) unless the remembered names say otherwise, shows the dialog modally;
    // on OK gives the choice and the comment and returns true.
    bool Execute(int& r, int& t, std::string& comment, const std::string& reflectionName,
                 const std::string& transmissionName);

    std::function<void()> OnOkClick;

private:
    QComboBox* CreateTraceCombo(QGroupBox* box);

    QPointer<QDialog> m_form;
    QGroupBox* m_commentBox = nullptr;
    QTextEdit* m_memo = nullptr;
    QGroupBox* m_reflectionBox = nullptr;
    QGroupBox* m_transmissionBox = nullptr;
    QComboBox* m_reflection = nullptr;
    QComboBox* m_transmission = nullptr;
    QPushButton* m_ok = nullptr;
    QPushButton* m_cancel = nullptr;
};

// The save-after-sweep settings: folder, prefix, mode and sweep count.
class SHEETSPARAMS_API TSaveAfterSweepForm : public QDialog {
public:
    explicit TSaveAfterSweepForm(QWidget* parent = nullptr);
    // Fills the controls, shows the dialog modally; on OK gives the settings back (count 1 in
    // mode 0) and returns true; otherwise nothing changes.
    bool Execute(std::string& path, std::string& prefix, int& mode, int& count);
    int GetSaveMode() const;
    // Also enables the sweep count only for mode 1.
    void SetSaveMode(int mode);
    void OpenDirButtonClick();
    // Closes with OK only once the folder exists (asks to create a missing one).
    void OkButtonClick();

    QLineEdit* PathEdit;
    QLineEdit* BaseNameEdit;
    QRadioButton* RGData[2];
    OrbComp::TOrbSpinEdit* SweepCountEdit;
    QPushButton* OpenDirButton;
    QPushButton* OkButton;
    QPushButton* CancelButton;
};

// The progress of a save-after-sweep series: stays on top, partly transparent.
class SHEETSPARAMS_API TProgressMessageForm : public QWidget {
public:
    explicit TProgressMessageForm(QWidget* parent = nullptr);
    void Start(int n);
    void Step(int n);

    QLabel* LabelHint;
    QProgressBar* ProgressBar;

private:
    QString m_hint;
};

// Which channel loaded data bind to.
class SHEETSPARAMS_API TFormChQuery : public QDialog {
public:
    explicit TFormChQuery(QWidget* parent = nullptr);
    QListWidget* ListBoxCh;
    QLabel* Label1;
    QPushButton* ButtonOk;
};

// The channels of the diagram's measurements ("channel" parameter, each once); with two or
// more the form asks, and the selected channel is returned; otherwise, or with nothing
// selected, the empty text (any channel).
SHEETSPARAMS_API std::string QueryChannel(TFormChQuery* form, DiagramKit::DiagramInterface* diagram);

// Which reflection parameter a one-port file takes.
class SHEETSPARAMS_API TFormSQuery : public QDialog {
public:
    explicit TFormSQuery(QWidget* parent = nullptr);
    // 1 S11, 2 S22, 0 nothing selected.
    int Execute();
    QListWidget* ListBoxS;
    QLabel* Label1;
    QPushButton* ButtonOk;
};

} // namespace SheetSParams
