#pragma once
// The About window. The same window, without its OK button and identification line, is the
// splash the main window shows while it opens the scheme named on the command line.

#include <QWidget>
#include <memory>
#include <string>

class QKeyEvent;
class QLabel;
class QPushButton;
class QTextEdit;

namespace Launcher {

class CHashThread;

class TfrmAbout : public QWidget {
public:
    // A frameless light-blue window of client size 431 x 335, centred on the screen.
    // `splash`: no OK button, no identification line, no digest. Otherwise the identification
    // digest of the installation around `programPath` (the running program when empty) is
    // computed in a thread and shown when it is ready.
    TfrmAbout(QWidget* owner, bool splash, const std::string& programPath = {});
    // Stops the digest thread and waits for it.
    ~TfrmAbout() override;

    // The digest thread (null in splash mode).
    CHashThread* HashThread() const { return m_hashThread.get(); }

    bool IsSplash() const { return m_splash; }
    // The mail link (a "mailto:" link whose subject is the product name and version).
    void SetMailLink(const std::string& link) { m_mailLink = link; }
    const std::string& MailLink() const { return m_mailLink; }

    QLabel* LabelInfo;
    QLabel* LabelVersion;
    QLabel* LabelIdent;
    QLabel* Label3;
    QLabel* Label6;
    QLabel* LabelMail;
    QLabel* LabelURL;
    QLabel* Image1;
    QTextEdit* RichEdit1;
    QPushButton* ButtonOK;

protected:
    // The full box closes with Esc, Enter and Alt+F4 as with its OK button (it has no frame for
    // the window manager's close).
    void keyPressEvent(QKeyEvent* event) override;

private:
    void OpenLink(const std::string& link);

    bool m_splash;
    std::unique_ptr<CHashThread> m_hashThread;
    std::string m_mailLink;
};

// The support address and the maker's web site.
extern const char* const kSupportAddress;
extern const char* const kMakerUrl;

} // namespace Launcher
