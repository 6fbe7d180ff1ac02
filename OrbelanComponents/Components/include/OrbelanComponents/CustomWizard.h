#pragma once
// TCustomWizard: the dialog that walks a user through a calibration or a measurement run step
// by step. A caption panel (step title and a picture), the step's instruction text with an
// optional picture beside it, an optional choice (one check box or two radio buttons), a
// progress bar with the estimated time left and an abort button, an optional tree of steps at
// the left (TStepView), and Back / Next / Cancel. The form holds no run logic: its owner fills
// it step by step and receives the user's actions through five notify events.
//
// Used modally (ShowModal) or shown and hidden (SetVisible). Close ends it with result OK and no
// cancel report; the Cancel button, Escape and the window's close box end it with result Cancel
// and the cancel event. Controls carry their designed names as objectName. GUI thread only.

#include <QDialog>
#include <QIcon>
#include <QKeySequence>
#include <QList>
#include <QPixmap>
#include <QPointer>
#include <QTreeWidget>
#include <cstdint>
#include <functional>
#include <string>

#include "OrbelanComponents/Events.h"
#include "OrbelanComponents/Export.h"

class QAction;
class QCheckBox;
class QFrame;
class QLabel;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QVBoxLayout;

namespace OrbComp {

class TStepSelection;

// The step tree. Steps are the leaf nodes counted in display order; top-level nodes with
// children are groups, which are never selected and never collapse. The user selects steps
// only after AllowStepSelect(true); a step chosen by the user is reported through OnStepChange.
class ORBCOMP_API TStepView : public QTreeWidget {
public:
    // Item data role (column 0) holding a node's state image index: 1 a step to do, 2 a step
    // marked done, 0 none.
    static constexpr int StateImageRole = Qt::UserRole + 1;

    explicit TStepView(QWidget* parent = nullptr);
    ~TStepView() override;

    // Adds a top-level node; returns its index among the top-level nodes.
    int AddItem(const char* text);
    // Adds a step under the top-level node `group` (state image 1) and expands it; 0, or -1 when
    // there is no top-level node of that index.
    int AddSubItem(int group, const char* text);
    // Lets the user select steps (and makes the tree a tab stop) or not.
    void AllowStepSelect(bool allow);
    bool GetAllowStepSelect() const { return m_allowSelect; }
    // Width that shows the widest node text: its right edge, the vertical scroll bar when one is
    // shown, the border, and 23 px.
    int CalculateWidth();
    // Removes every node; no callback fires.
    void Clear();
    // The state images, indexed by a node's state image index.
    void SetImageList(const QList<QIcon>& images);
    // The node of step `step`, or null.
    QTreeWidgetItem* GetStepNodeByIndex(int step) const;
    // The step index of a node: the number of leaves before it; -1 for a group or null.
    int GetStepIndex(const QTreeWidgetItem* node) const;
    // Selects step `step` (-1: clears the selection) without any callback; 0 when a step is now
    // selected, else -1.
    int SelectStep(int step);
    // State image 2 (marked) or 1 for step `step`.
    void SetStepMarked(int step, bool marked);

    // The user selected a step; the argument is its step index.
    std::function<void(int step)> OnStepChange;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    friend class TStepSelection;

    // The changing handler: the node the selection may move to instead of `node` (`node` itself
    // when the change is allowed, another node when it is redirected, null when it is refused).
    QTreeWidgetItem* TreeChanging(QTreeWidgetItem* node) const;
    void TreeChange(QTreeWidgetItem* node);
    void SetStateImage(QTreeWidgetItem* node, int index);
    bool IsGroup(const QTreeWidgetItem* node) const;

    QList<QIcon> m_images;
    bool m_allowSelect = false;
    bool m_keyNavigation = false;
    int m_detached = 0;   // Clear and SelectStep work without the change handlers
    int m_internal = 0;   // a selection made by the tree itself, not by the user
};

// A keyboard shortcut in the class library's 16-bit form (virtual key in the low byte, 0x2000
// Shift, 0x4000 Ctrl, 0x8000 Alt) as a key sequence; empty for 0 or an unknown key.
ORBCOMP_API QKeySequence ShortCutToKeySequence(std::uint16_t shortCut);

enum class TCloseAction { caNone, caHide, caFree, caMinimize };

class ORBCOMP_API TCustomWizard : public QDialog {
public:
    // Modal results as the owner compares them.
    static constexpr int mrNone = 0;
    static constexpr int mrOk = 1;
    static constexpr int mrCancel = 2;

    explicit TCustomWizard(QWidget* owner = nullptr);
    ~TCustomWizard() override;

    // Translates the form's texts.
    void FormCreate(QObject* sender);
    void SetVisible(bool visible);
    // The step title.
    void SetCaption(const char* text);
    // The window caption.
    void SetFormCaption(const char* text);
    // The step's instruction.
    std::string GetText() const;
    void SetText(const char* text);
    // Next reads "&Готово" on the last step, "&Далее >>" otherwise.
    void LastStep(bool last);
    void AllowBack(bool allow);
    void AllowForward(bool allow);
    void AllowCancel(bool allow);
    void VisibleProgress(bool visible);
    // Shows the abort button; the progress bar ends 5 px before it, or before the panel's edge.
    void VisibleProgressAbort(bool visible);
    // The choice: with `b` empty one check box (captioned `a`, or "Пропустить шаг"), otherwise
    // two radio buttons, `b` the first (false) and `a` the second (true).
    void VisibleCheckBox(bool show, const char* a, const char* b);
    void SetCheckBox(bool value);
    bool GetCheckBox() const;
    // Shows `frame` in the main panel instead of the previous one (which is only taken off; its
    // owner keeps it). Null takes the frame off.
    void SetFrame(QWidget* frame);
    void SetSize(int width, int height);
    // The Back, Next, cancel, abort and tweak events; abort and tweak are replaced only when
    // given.
    void SetEvents(TNotifyEvent back, TNotifyEvent next, TNotifyEvent cancel, TNotifyEvent abort,
                   TNotifyEvent tweak);
    // The share of the run done (0..1); a value not above 0 restarts the timing. The time left is
    // shown from 3 s into the run, at most once a second.
    void SetProgress(double fraction);
    // The picture beside the text; a missing or unreadable file (or null) removes it.
    void SetPictureFile(const char* fileName);
    // The tweak action's shortcut (16-bit form, see ShortCutToKeySequence).
    void SetTweak(std::uint16_t shortCut);
    void SetTreeVisible(bool visible);
    void SetTreeWidth(int width);
    TStepView* StepTree() const { return m_stepTree; }
    // The error look: red caption panel, white centred title, no header picture.
    void SetErrorState(bool on);
    // The help context asked for with F1 (0: none).
    void SetHelpID(int id) { m_helpId = id; }
    int GetHelpID() const { return m_helpId; }
    // Shows the form modally; the modal result (mrOk after Close, mrCancel after Cancel).
    int ShowModal();
    // Closes the form with the result OK; the cancel event does not fire.
    void Close();
    int ModalResult() const { return m_modalResult; }
    // The close handler: fires the cancel event unless the result is OK.
    void OnClose(QObject* sender, TCloseAction& action);

    // The clock of the progress timing, in ms (wrapping at 2^32). Tests set their own.
    void SetClock(std::function<std::uint32_t()> clock);

    // The designed controls.
    QWidget* PanelControl;
    QFrame* Bevel1;
    QPushButton* ButtonBack;
    QPushButton* ButtonForward;
    QPushButton* ButtonCancel;
    QWidget* PanelMain;
    QWidget* PanelProgress;
    QLabel* LabelProgress;
    QProgressBar* ProgressBar;
    QPushButton* ButtonAbort;
    QWidget* Panel1;
    QLabel* LabelText;
    QWidget* PanelDock;
    QWidget* PanelPicture;
    QLabel* Picture;
    QWidget* PanelCheckBox;
    QRadioButton* RadioButton1;
    QRadioButton* RadioButton2;
    QCheckBox* CheckBox1;
    QWidget* PanelCaption;
    QLabel* ImageHeader;
    QLabel* LabelCaption;
    QFrame* Bevel3;
    QWidget* PanelLeft;
    QFrame* Bevel2;
    QList<QIcon> ImageList;
    QList<QIcon> ImageListHover;
    QList<QIcon> TreeImageList;
    QAction* ActionStart;
    QAction* ActionStop;
    QAction* ActionWizard;
    QAction* ActionNext;
    QAction* ActionBack;
    QAction* ActionTweak;
    QAction* ActionAbort;

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    // Escape: the Cancel button, when it is enabled.
    void reject() override;

private:
    void BuildImages();
    void LayOutCaption();
    void LayOutControl();
    void LayOutProgress();
    void LayOutCheckBox();
    void UpdatePicture();
    void Fire(const TNotifyEvent& event, QObject* sender);

    TStepView* m_stepTree;
    QVBoxLayout* m_mainLayout;
    QPointer<QWidget> m_frame;
    QPixmap m_picture;
    TNotifyEvent m_onBack;
    TNotifyEvent m_onNext;
    TNotifyEvent m_onCancel;
    TNotifyEvent m_onAbort;
    TNotifyEvent m_onTweak;
    std::function<std::uint32_t()> m_clock;
    std::uint32_t m_progressStart = 0;
    std::uint32_t m_lastText = 0;
    int m_modalResult = mrNone;
    int m_helpId = 0;
};

} // namespace OrbComp
