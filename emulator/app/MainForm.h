#pragma once
// The emulator's window: reads the command line, keeps one emulator per port, runs the session
// manager, loads the model files new sessions receive and offers the controls that change what
// every connected session does. Sessions and the file watcher report through posted messages.

#include <QWidget>

#include <memory>
#include <string>
#include <vector>

#include "Emulator/FileWatcher.h"
#include "Emulator/SessionManager.h"

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace Emulator {

// The private messages the worker threads post to the window.
enum EWindowMessage {
    WM_FILE_CHANGED = 0x0400 + 555,
    WM_MSR_CHANGED,
    WM_SYNC_CHANGED,
    WM_PWR_CHANGED,
    WM_LNK_CHANGED,
};

class TMainForm : public QWidget {
public:
    // `args`: the command-line arguments after the program name (Qt's own removed). Check
    // Terminated() afterwards: an unsupported argument, another emulator on the port or a
    // listener that cannot open end the program. The model folder is `dataDir`, by default
    // "Data" beside the program.
    explicit TMainForm(const std::vector<std::string>& args, const std::string& dataDir = {},
                       QWidget* parent = nullptr);
    ~TMainForm() override;

    bool Terminated() const { return m_Terminated; }
    bool StartMinimised() const { return m_StartMinimised; }
    CEmulatorSessionManager* SessionManager() const { return m_SessionManager.get(); }
    std::uint16_t Port() const { return m_Port; }
    std::string DataDir() const { return m_DataDir; }

    int LoadModelFile(const std::string& path);
    int LoadHotFile(const std::string& path);
    int LoadColdFile(const std::string& path);
    void ApplySyncInterval();
    std::string WatchedFile() const { return m_FileWatcher.GetFileName(); }

    // Handles one of the private messages on the UI thread.
    void MyWindowProc(int message, bool state);

private:
    void BuildControls();
    bool ReadCommandLine(const std::vector<std::string>& args);
    bool LockPort();
    void LoadDefaultModel();
    void ChooseModel();
    void ChooseTrace(bool hot);
    void InjectError();
    void OnSyncIntervalClicked();
    void ShowError(const std::string& text);
    // Posts `message` to the window from any thread.
    void Post(int message, bool state);

    bool m_AskOnFileChange = true;
    bool m_ReloadOnFileChange = true;
    bool m_Terminated = false;
    bool m_StartMinimised = false;
    bool m_DebugMode = false;
    std::uint16_t m_Port = 8888;
    std::string m_DeviceType;
    std::string m_DataDir;
    int m_PortLock = -1;
    std::shared_ptr<bool> m_Alive = std::make_shared<bool>(true);
    CEventFileWatcher m_FileWatcher;
    std::unique_ptr<CEmulatorSessionManager> m_SessionManager;

    QWidget* PanelTop = nullptr;
    QLabel* Image1 = nullptr;
    QLabel* Image2 = nullptr;
    QGroupBox* GroupS2P = nullptr;
    QPushButton* S2PButton = nullptr;
    QLabel* LabelFileName = nullptr;
    QCheckBox* NoiseCheckBox = nullptr;
    QGroupBox* GroupH3E = nullptr;
    QLineEdit* EditHot = nullptr;
    QLineEdit* EditCold = nullptr;
    QGroupBox* FreqRange = nullptr;
    QGroupBox* GroupSynchro = nullptr;
    QLineEdit* edt_synchro = nullptr;
    QRadioButton* rbt_sync_interval = nullptr;
    QRadioButton* rbt_synchro_button = nullptr;
    QLabel* lb_sync_used = nullptr;
    QGroupBox* GroupErrors = nullptr;
    QLineEdit* edt_err_code = nullptr;
    QLabel* LabelMeasurement = nullptr;
};

} // namespace Emulator
