/*
 * Runs the main window of an instrument emulator: it builds the controls, reads the command line,
 * claims the port and drives one session manager. Control input goes straight to the session
 * manager, while news from the session manager and the file watcher comes back through Post, which
 * queues it for MyWindowProc to show in the widgets. Model and trace files pass through the Load
 * methods, which hand the path to the session manager and write the outcome into labels and
 * fields. The constructor's order matters: widgets first, then arguments, port lock, session
 * manager, files and finally the thread. If one of the startup checks fails, m_Terminated is set
 * and the form is left without a session manager, which is why the handlers test the pointer.
 */
#include "MainForm.h"

#include <fnmatch.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <QApplication>
#include <QCheckBox>
#include <QEvent>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>

#include "Platform/Dialogs.h"
#include "Platform/Paths.h"
#include "Platform/Translate.h"
#include "Platform/TrIn.h"
#include "Platform/UiDispatcher.h"

namespace Emulator {

namespace {

constexpr auto& Tr = Platform::TrIn<"Emulator">;

// Widgets need a QString while the message boxes take std::string, so window texts go through here
// and box texts call Tr directly.
QString QTr(const char* text)
{
    return QString::fromStdString(Tr(text));
}

std::string FileNameOf(const std::string& path)
{
    return std::filesystem::path(path).filename().string();
}

// The error_code overload does not throw: a path that is missing or can't be examined gives false,
// and so does a directory.
bool FileExists(const std::string& path)
{
    std::error_code ec;
    return std::filesystem::is_regular_file(path, ec);
}

// Calls `fn` when the watched widget is clicked.
class ClickFilter : public QObject {
public:
    // The parent owns the filter through Qt, so a filter created with the watched widget as its
    // parent is deleted together with it and needs no cleanup.
    ClickFilter(QObject* parent, std::function<void()> fn) : QObject(parent), m_fn(std::move(fn)) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Acts on the release of whichever mouse button was pressed. Returning true ends the event
        // here, so the watched widget never receives the release.
        if (event->type() == QEvent::MouseButtonRelease) {
            m_fn();
            return true;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> m_fn;
};

// An indicator picture of 190 x 16 pixels: a coloured bar with its caption.
QPixmap Indicator(const QColor& colour, const QString& caption)
{
    QPixmap pixmap(190, 16);
    // A new QPixmap holds undefined pixels, so it is cleared first; otherwise the corners outside
    // the rounded bar could show garbage.
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(colour.darker(140));
    p.setBrush(colour);
    // The half-pixel offset puts the one-pixel outline on pixel centres, from 0.5 to 189.5 across,
    // so antialiasing does not smear it over two pixels.
    p.drawRoundedRect(QRectF(0.5, 0.5, 189, 15), 4, 4);
    QFont font;
    font.setFamilies({"DejaVu Sans"});
    font.setPixelSize(11);
    font.setBold(true);
    p.setFont(font);
    p.setPen(Qt::white);
    p.drawText(QRect(0, 0, 190, 16), Qt::AlignCenter, caption);
    return pixmap;
}

// Qt file-dialog filters from the "caption|pattern|..." form; patterns also match the other
// case, since file names here are case-sensitive.
QString DialogFilter(const std::string& filter)
{
    QStringList parts = QString::fromStdString(filter).split('|');
    QStringList out;
    // Steps over pairs; a last caption without a pattern part is dropped, because i + 1 would lie
    // past the end.
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        QStringList patterns;
        for (const QString& p : parts[i + 1].split(';')) {
            patterns << p;
            // A pattern already in lower case is not added twice: "*.xml" stays single, "*.S2P"
            // also gives "*.s2p".
            if (p.toLower() != p)
                patterns << p.toLower();
        }
        QString caption = parts[i];
        // The caption's own bracketed pattern list is cut off, since Qt reads the patterns from
        // the brackets and a fresh list is appended below.
        const int bracket = caption.indexOf('(');
        if (bracket >= 0)
            caption = caption.left(bracket).trimmed();
        out << caption + " (" + patterns.join(' ') + ")";
    }
    return out.join(";;");
}

} // namespace

// An empty dataDir selects the Data directory beside the program. After construction m_Terminated
// tells whether startup was given up; in that case the thread has not been started and
// m_SessionManager is null.
TMainForm::TMainForm(const std::vector<std::string>& args, const std::string& dataDir,
                     QWidget* parent)
    : QWidget(parent), m_DataDir(dataDir.empty() ? Platform::ProgramDir() + "/Data" : dataDir)
{
    setObjectName("MainForm");
    m_FileWatcher.SetOnChange([this] { Post(WM_FILE_CHANGED, false); });
    // This default has to be set before ReadCommandLine, where "-i" replaces it.
    m_DeviceType = Tr("Эмулятор") + "\r\n";
    // Must come before ReadCommandLine: both set the window title, and the one carrying the port
    // number has to win. The Load methods further down also need the labels and fields to exist.
    BuildControls();
    if (!ReadCommandLine(args)) {
        m_Terminated = true;
        return;
    }
    if (!LockPort()) {
        m_Terminated = true;
        return;
    }
    // These four groups are shown only with "-d". They are built in either case, so code that
    // writes to EditHot or lb_sync_used needs no check for the mode.
    GroupSynchro->setVisible(m_DebugMode);
    GroupErrors->setVisible(m_DebugMode);
    FreqRange->setVisible(m_DebugMode);
    GroupH3E->setVisible(m_DebugMode);

    m_SessionManager = std::make_unique<CEmulatorSessionManager>(m_Port, m_DataDir);
    if (!m_SessionManager->Listening()) {
        // Dropping the manager turns the control handlers into no-ops, since they test this
        // pointer before using it.
        m_SessionManager.reset();
        m_Terminated = true;
        return;
    }
    // With port 0 the system chooses the port, so the real number is read back from the manager.
    m_Port = m_SessionManager->Port();
    m_SessionManager->SetDeviceType(m_DeviceType);
    // The callbacks do no widget work themselves; they post a message and its state, and
    // MyWindowProc updates the window later.
    m_SessionManager->SetCallbacks([this](bool b) { Post(WM_MSR_CHANGED, b); },
                                   [this](bool b) { Post(WM_PWR_CHANGED, b); },
                                   [this](bool b) { Post(WM_SYNC_CHANGED, b); },
                                   [this](bool b) { Post(WM_LNK_CHANGED, b); });
    m_SessionManager->SetDebugMode(m_DebugMode);
    LoadDefaultModel();
    LoadHotFile(m_DataDir + "/hot.trc");
    LoadColdFile(m_DataDir + "/cold.trc");
    // Started last, after the callbacks, debug mode and files have been set, so the thread does
    // not begin with a half-configured manager.
    m_SessionManager->ThreadStart();
}

// Clears the alive flag first, so messages already queued by Post do nothing once the form is
// gone. The manager and the watcher, whose callbacks capture this form, are then shut down while
// its members still exist. Closing the socket last frees the port name for another emulator.
TMainForm::~TMainForm()
{
    *m_Alive = false;
    m_SessionManager.reset();
    lb_sync_used->clear();
    m_FileWatcher.Stop();
    if (m_PortLock >= 0)
        ::close(m_PortLock);
}

// Creates the widgets and connects their handlers. It runs before the session manager exists, so a
// handler that uses the manager has to check the pointer.
void TMainForm::BuildControls()
{
    QFont font;
    font.setFamilies({"Calibri", "DejaVu Sans"});
    font.setPixelSize(12);
    setFont(font);
    setWindowTitle(QTr("Эмулятор"));
    setWindowFlags(Qt::Window | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(5, 5, 5, 5);
    layout->setSpacing(5);
    // Ties the window size to the layout's size hint: the window shrinks when the debug groups are
    // hidden and can't be resized by hand.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    layout->setAlignment(Qt::AlignTop);

    // Heading panel with the link and RF output indicators.
    auto* panel = new QFrame(this);
    PanelTop = panel;
    panel->setObjectName("PanelTop");
    panel->setFrameShape(QFrame::StyledPanel);
    auto* panelLayout = new QVBoxLayout(panel);
    panelLayout->setContentsMargins(6, 4, 6, 4);
    panelLayout->setSpacing(3);
    auto* heading = new QLabel(QTr("Эмулятор приборов"), panel);
    heading->setObjectName("PanelTopCaption");
    QFont bold = font;
    bold.setPixelSize(15);
    bold.setBold(true);
    heading->setFont(bold);
    heading->setAlignment(Qt::AlignCenter);
    panelLayout->addWidget(heading);
    auto* indicators = new QHBoxLayout;
    indicators->setSpacing(4);
    Image1 = new QLabel(panel);
    Image1->setObjectName("Image1");
    Image1->setPixmap(Indicator(QColor(40, 150, 60), QTr("Соединение")));
    Image1->setFixedSize(190, 16);
    Image2 = new QLabel(panel);
    Image2->setObjectName("Image2");
    Image2->setPixmap(Indicator(QColor(200, 50, 40), QTr("ВЧ выход")));
    Image2->setFixedSize(190, 16);
    // Both indicators start hidden and appear when WM_LNK_CHANGED or WM_PWR_CHANGED arrives with a
    // true state.
    Image1->hide();
    Image2->hide();
    indicators->addWidget(Image1);
    indicators->addWidget(Image2);
    indicators->addStretch();
    panelLayout->addLayout(indicators);
    layout->addWidget(panel);

    // S-parameter model.
    GroupS2P = new QGroupBox(QTr("К4Т, К6Т"), this);
    GroupS2P->setObjectName("GroupS2P");
    auto* s2p = new QVBoxLayout(GroupS2P);
    S2PButton = new QPushButton(QTr("Загрузить файл"), GroupS2P);
    S2PButton->setObjectName("S2PButton");
    connect(S2PButton, &QPushButton::clicked, this, [this] { ChooseModel(); });
    LabelFileName = new QLabel(QTr("Имя файла:"), GroupS2P);
    LabelFileName->setObjectName("LabelFileName");
    LabelFileName->setMinimumWidth(380);
    NoiseCheckBox = new QCheckBox(QTr("Шум"), GroupS2P);
    NoiseCheckBox->setObjectName("NoiseCheckBox");
    // Checked before the signal is connected, so this initial setting does not run the handler; it
    // fires on later changes.
    NoiseCheckBox->setChecked(true);
    connect(NoiseCheckBox, &QCheckBox::toggled, this, [this](bool on) {
        if (m_SessionManager)
            m_SessionManager->SetNoise(on);
    });
    auto* row = new QHBoxLayout;
    row->addWidget(S2PButton);
    row->addStretch();
    row->addWidget(NoiseCheckBox);
    s2p->addLayout(row);
    s2p->addWidget(LabelFileName);
    layout->addWidget(GroupS2P);

    // Noise traces.
    GroupH3E = new QGroupBox(QTr("Н3Е, SQ4T, шумовые измерения"), this);
    GroupH3E->setObjectName("GroupH3E");
    auto* h3e = new QGridLayout(GroupH3E);
    // Builds one row of caption, read-only field and button, and returns the field so that its
    // file name can be set later. The handlers capture hot by value because they outlive this
    // call; a reference to the parameter would dangle.
    const auto traceRow = [&](int r, const char* caption, const char* labelName,
                              const char* editName, const char* buttonName, bool hot) {
        auto* label = new QLabel(QTr(caption), GroupH3E);
        label->setObjectName(labelName);
        auto* edit = new QLineEdit(GroupH3E);
        edit->setObjectName(editName);
        edit->setReadOnly(true);
        // The field is read-only, so a click on it opens the same chooser as the button.
        edit->installEventFilter(new ClickFilter(edit, [this, hot] { ChooseTrace(hot); }));
        auto* button = new QPushButton("...", GroupH3E);
        button->setObjectName(buttonName);
        button->setFixedWidth(30);
        connect(button, &QPushButton::clicked, this, [this, hot] { ChooseTrace(hot); });
        h3e->addWidget(label, r, 0);
        h3e->addWidget(edit, r, 1);
        h3e->addWidget(button, r, 2);
        return edit;
    };
    EditHot = traceRow(0, "ГШ  вкл", "LabelHot", "EditHot", "ButtonHot", true);
    EditCold = traceRow(1, "ГШ  выкл", "LabelCold", "EditCold", "ButtonCold", false);
    layout->addWidget(GroupH3E);

    // Frequency range.
    FreqRange = new QGroupBox(QTr("Диапазон частот"), this);
    FreqRange->setObjectName("FreqRange");
    auto* ranges = new QGridLayout(FreqRange);
    const char* items[] = {"4 ГГц", "20 ГГц", "40 ГГц", "100 ГГц"};
    for (int i = 0; i < 4; ++i) {
        auto* item = new QRadioButton(QTr(items[i]), FreqRange);
        item->setObjectName(QString("FreqRangeItem%1").arg(i));
        item->setChecked(i == 1);
        // Switching ranges toggles two buttons, the old one off and the new one on. Testing on
        // keeps it to one call, made with the index of the new item: choosing "40 ГГц" passes 2.
        connect(item, &QRadioButton::toggled, this, [this, i](bool on) {
            if (on && m_SessionManager)
                m_SessionManager->SetFrequencyRange(i);
        });
        // Fills a two-by-two grid by rows: item 2 lands in row 1, column 0.
        ranges->addWidget(item, i / 2, i % 2);
    }
    layout->addWidget(FreqRange);

    // Synchronisation.
    GroupSynchro = new QGroupBox(QTr("Синхронизация"), this);
    GroupSynchro->setObjectName("GroupSynchro");
    auto* sync = new QGridLayout(GroupSynchro);
    rbt_sync_interval = new QRadioButton(QTr("Интервал, мс"), GroupSynchro);
    rbt_sync_interval->setObjectName("rbt_sync_interval");
    rbt_sync_interval->setChecked(true);
    // The clicked signal comes from the user and not from setChecked, so checking the button above
    // applies no interval.
    connect(rbt_sync_interval, &QRadioButton::clicked, this, [this] { OnSyncIntervalClicked(); });
    edt_synchro = new QLineEdit("1000", GroupSynchro);
    edt_synchro->setObjectName("edt_synchro");
    edt_synchro->setFixedWidth(80);
    connect(edt_synchro, &QLineEdit::editingFinished, this, [this] { ApplySyncInterval(); });
    rbt_synchro_button = new QRadioButton(QTr("По кнопке"), GroupSynchro);
    rbt_synchro_button->setObjectName("rbt_synchro_button");
    // Pulse-by-button mode is expressed as an interval of 0; the button below then asks for single
    // pulses through Synchronize.
    connect(rbt_synchro_button, &QRadioButton::clicked, this, [this] {
        if (m_SessionManager)
            m_SessionManager->SetSyncInterval(0);
    });
    auto* pulse = new QPushButton(QTr("Синхра!"), GroupSynchro);
    pulse->setObjectName("bt_synchro");
    connect(pulse, &QPushButton::clicked, this, [this] {
        if (m_SessionManager)
            m_SessionManager->Synchronize();
    });
    lb_sync_used = new QLabel(GroupSynchro);
    lb_sync_used->setObjectName("lb_sync_used");
    lb_sync_used->setStyleSheet("color: red;");
    lb_sync_used->setMinimumWidth(110);
    sync->addWidget(rbt_sync_interval, 0, 0);
    sync->addWidget(edt_synchro, 0, 1);
    sync->addWidget(rbt_synchro_button, 1, 0);
    sync->addWidget(pulse, 1, 1);
    sync->addWidget(lb_sync_used, 0, 2, 2, 1);
    // Spare width goes to the status column, so the other two keep their place when the text
    // appears or vanishes.
    sync->setColumnStretch(2, 1);
    layout->addWidget(GroupSynchro);

    // Error injection and disconnect.
    GroupErrors = new QGroupBox(QTr("Ошибка"), this);
    GroupErrors->setObjectName("GroupErrors");
    auto* errors = new QGridLayout(GroupErrors);
    auto* makeError = new QPushButton(QTr("Сгенерировать"), GroupErrors);
    makeError->setObjectName("but_mk_err");
    connect(makeError, &QPushButton::clicked, this, [this] { InjectError(); });
    edt_err_code = new QLineEdit("-32756", GroupErrors);
    edt_err_code->setObjectName("edt_err_code");
    edt_err_code->setFixedWidth(80);
    auto* disconnect = new QPushButton(QTr("Прервать соединение"), GroupErrors);
    disconnect->setObjectName("ButtonDisconnect");
    connect(disconnect, &QPushButton::clicked, this, [this] {
        if (m_SessionManager)
            m_SessionManager->DisconnectAll();
    });
    errors->addWidget(makeError, 0, 0);
    errors->addWidget(edt_err_code, 0, 1);
    errors->addWidget(disconnect, 1, 0, 1, 2);
    errors->setColumnStretch(2, 1);
    layout->addWidget(GroupErrors);

    LabelMeasurement = new QLabel(QTr(" Измерение "), this);
    LabelMeasurement->setObjectName("LabelMeasurement");
    LabelMeasurement->setAlignment(Qt::AlignCenter);
    LabelMeasurement->setStyleSheet("color: red; background-color: yellow;");
    LabelMeasurement->hide();
    layout->addWidget(LabelMeasurement);
}

// Returns false after showing an error, and the constructor then gives up. An unknown argument is
// such an error, whereas "-i" or "-p" as the last argument, with no value after it, is ignored.
bool TMainForm::ReadCommandLine(const std::vector<std::string>& args)
{
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "-d") {
            m_DebugMode = true;
        } else if (a == "-m") {
            m_StartMinimised = true;
        } else if (a == "-i") {
            // The increment consumes the value as well, so the loop does not go on to treat it as
            // an option.
            if (i + 1 < args.size())
                m_DeviceType = args[++i];
        } else if (a.rfind("-p", 0) == 0) {
            if (i + 1 >= args.size())
                continue;
            const std::string& value = args[++i];
            unsigned long port = 0;
            std::size_t k = 0;
            // Stops as soon as the number passes 65535, so a long string of digits can't overflow.
            // For "70000" the value grows 7, 70, 700, 7000, 70000 and is then rejected below;
            // "65535" is still accepted.
            while (k < value.size() && value[k] >= '0' && value[k] <= '9' && port <= 65535)
                port = port * 10 + static_cast<unsigned long>(value[k++] - '0');
            if (port > 65535) {
                ShowError(Tr("Неподдерживаемый параметр командной строки") + " \"" + value + "\".");
                return false;
            }
            m_Port = static_cast<std::uint16_t>(port);
            setWindowTitle(QString::fromStdString(Tr("Эмулятор") + "(" + value + ")"));
        } else {
            ShowError(Tr("Неподдерживаемый параметр командной строки") + " \"" + a + "\".");
            return false;
        }
    }
    return true;
}

// Returns false when the socket can't be created or the name is already bound, which is how a
// second emulator on the same port is stopped. No message is shown here.
bool TMainForm::LockPort()
{
    // One emulator per port: a name in the abstract socket namespace, held while the process
    // lives. Port 0 lets the system pick a free port and needs no lock.
    if (m_Port == 0)
        return true;
    const int s = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (s < 0)
        return false;
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    const std::string name = "OrbelanInstrumentsEmulatorPort" + std::to_string(m_Port);
    // The name starts at the second byte because a leading zero byte, left by the zero
    // initialisation, marks an abstract name. The text is 30 characters plus at most 5 digits,
    // well inside sun_path.
    std::memcpy(addr.sun_path + 1, name.data(), name.size());
    // Each byte within this length is part of an abstract name, so the length must cover the zero
    // byte and the text exactly. Passing sizeof(addr) would add trailing zeros and give a
    // different name.
    const socklen_t len = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
    if (::bind(s, reinterpret_cast<sockaddr*>(&addr), len) != 0) {
        ::close(s);
        return false;
    }
    // The descriptor is kept open because the name is held by the socket; closing it, or the end
    // of the process, releases the name and leaves no file behind.
    m_PortLock = s;
    return true;
}

// Prefers DUT.s2p, then the first matching file in the data directory. When neither is there, or
// the directory is missing, it still passes the DUT.s2p path on, so that LoadModelFile shows the
// "not found" text.
void TMainForm::LoadDefaultModel()
{
    const std::string dut = m_DataDir + "/DUT.s2p";
    if (FileExists(dut) || !std::filesystem::is_directory(m_DataDir)) {
        LoadModelFile(dut);
        return;
    }
    // "*.S*P" without regard to case; the first name in sorted order.
    std::vector<std::string> matches;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(m_DataDir, ec)) {
        const std::string name = entry.path().filename().string();
        if (entry.is_regular_file(ec) && ::fnmatch("*.S*P", name.c_str(), FNM_CASEFOLD) == 0)
            matches.push_back(name);
    }
    // Directory order is unspecified, so sorting makes the choice repeatable. The order goes by
    // bytes: "B.s2p" comes before "a.s2p".
    std::sort(matches.begin(), matches.end());
    LoadModelFile(matches.empty() ? dut : m_DataDir + "/" + matches.front());
}

// Returns 0 on success. A missing file changes only the label and leaves the model and the watched
// path as they were, while a file that fails to load also brings up an error box.
int TMainForm::LoadModelFile(const std::string& path)
{
    if (!FileExists(path)) {
        LabelFileName->setText(QTr("Файл не найден"));
        return -1;
    }
    int result = m_SessionManager ? m_SessionManager->LoadModel(path, mkSParameters) : -1;
    if (result != 0) {
        ShowError(Tr("Файл поврежден или не содержит данных."));
        LabelFileName->setText(QTr("Файл не был открыт."));
    } else {
        LabelFileName->setText(QString::fromStdString(Tr("Имя файла: ") + FileNameOf(path)));
        // An XML source may also hold the noise traces, so the same file is offered for both. A
        // trace that fails to load is passed over silently: its field keeps the old name and the
        // result stays 0.
        if (std::filesystem::path(path).extension().string() == ".xml") {
            if (m_SessionManager->LoadModel(path, mkHotTrace) == 0)
                EditHot->setText(QString::fromStdString(FileNameOf(path)));
            if (m_SessionManager->LoadModel(path, mkColdTrace) == 0)
                EditCold->setText(QString::fromStdString(FileNameOf(path)));
        }
    }
    // Reached after a failed load too, so a later change to a damaged file is still noticed and
    // can lead to another attempt.
    m_FileWatcher.Watch(path);
    return result;
}

// Returns 0 or -1. On failure an error box appears and the field keeps the previous name. Unlike
// the model, a trace file is not watched for changes.
int TMainForm::LoadHotFile(const std::string& path)
{
    if (!FileExists(path)) {
        ShowError(Tr("Файл шумовой характеристики не найден."));
        return -1;
    }
    if (!m_SessionManager || m_SessionManager->LoadModel(path, mkHotTrace) != 0) {
        ShowError(Tr("Файл шумовой характеристики поврежден или не содержит данных."));
        return -1;
    }
    EditHot->setText(QString::fromStdString(FileNameOf(path)));
    return 0;
}

// The counterpart of LoadHotFile for the other trace, with the same results and messages; keep the
// two in step when changing either.
int TMainForm::LoadColdFile(const std::string& path)
{
    if (!FileExists(path)) {
        ShowError(Tr("Файл шумовой характеристики не найден."));
        return -1;
    }
    if (!m_SessionManager || m_SessionManager->LoadModel(path, mkColdTrace) != 0) {
        ShowError(Tr("Файл шумовой характеристики поврежден или не содержит данных."));
        return -1;
    }
    EditCold->setText(QString::fromStdString(FileNameOf(path)));
    return 0;
}

// Runs when editing of the interval ends, which includes leaving the field. Text that is not an
// integer is ignored without a message, as a box here would appear whenever the user left the
// field with unfinished text.
void TMainForm::ApplySyncInterval()
{
    bool ok = false;
    const int ms = edt_synchro->text().trimmed().toInt(&ok);
    if (ok && m_SessionManager)
        m_SessionManager->SetSyncInterval(ms);
}

// Runs on an explicit click, so here invalid text is reported, and the interval in the manager
// stays unchanged.
void TMainForm::OnSyncIntervalClicked()
{
    bool ok = false;
    const QString text = edt_synchro->text();
    const int ms = text.trimmed().toInt(&ok);
    if (!ok) {
        ShowError("'" + text.toStdString() + "' is not a valid integer value");
        return;
    }
    if (m_SessionManager)
        m_SessionManager->SetSyncInterval(ms);
}

void TMainForm::InjectError()
{
    bool ok = false;
    const QString text = edt_err_code->text();
    const int code = text.trimmed().toInt(&ok);
    // The code is narrowed to 16 bits below. Without this range check 40000 would turn into -25536
    // instead of being refused.
    if (!ok || code < -32768 || code > 32767) {
        ShowError("'" + text.toStdString() + "' is not a valid integer value");
        return;
    }
    if (m_SessionManager)
        m_SessionManager->SetError(static_cast<std::int16_t>(code));
}

void TMainForm::ChooseModel()
{
    QFileDialog dialog(this, QTr("Выберите файл-источник данных"),
                       QString::fromStdString(m_DataDir));
    dialog.setObjectName("OpenDialog1");
    dialog.setNameFilter(DialogFilter(
        "Touchstone SnP (*.S1P;*.S2P)|*.S1P;*.S2P|Source raw data (*.xml)|*.xml|" +
        Tr("Все поддерживаемые форматы") + "|*.S1P;*.S2P;*.xml"));
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setOption(QFileDialog::ReadOnly);
    // Cancelling leaves the current model and the reload settings as they are.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    LoadModelFile(dialog.selectedFiles().front().toStdString());
    // Choosing a model by hand turns the question back on, so an earlier "to all" answer does not
    // carry over to the new file.
    m_AskOnFileChange = true;
}

// Serves both traces with one dialog; hot decides which loader gets the path. Cancelling changes
// nothing.
void TMainForm::ChooseTrace(bool hot)
{
    QFileDialog dialog(this, QTr("Выберите файл-источник данных"),
                       QString::fromStdString(m_DataDir));
    dialog.setObjectName("OpenDialog2");
    dialog.setNameFilter(DialogFilter("Trace file (*.trc)|*.trc|Source raw data (*.xml)|*.xml|" +
                                      Tr("Все поддерживаемые форматы") + "|*.trc;*.xml"));
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setOption(QFileDialog::ReadOnly);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    const std::string path = dialog.selectedFiles().front().toStdString();
    if (hot)
        LoadHotFile(path);
    else
        LoadColdFile(path);
}

void TMainForm::ShowError(const std::string& text)
{
    Platform::MessageRequest box;
    box.caption = Tr("Эмулятор");
    box.text = text;
    box.buttons = Platform::MsgButtons::Ok;
    box.icon = Platform::MsgIcon::Error;
    Platform::Dialogs::showMessage(box);
}

// Hands a message to the UI dispatcher instead of touching widgets in the caller's context. The
// lambda holds its own copy of m_Alive, so it can test the flag after the form is destroyed, when
// reading a member through this would be invalid. The check holds only if the queued call and the
// destructor run on the same thread.
void TMainForm::Post(int message, bool state)
{
    Platform::UiDispatcher::current().post([this, alive = m_Alive, message, state] {
        if (*alive)
            MyWindowProc(message, state);
    });
}

// Applies the posted messages to the widgets. The state is the new on or off value;
// WM_FILE_CHANGED does not use it.
void TMainForm::MyWindowProc(int message, bool state)
{
    switch (message) {
    case WM_FILE_CHANGED: {
        if (m_AskOnFileChange) {
            raise();
            activateWindow();
            Platform::MessageRequest box;
            box.caption = Tr("Эмулятор");
            box.text = Tr("Файл модели S2P был изменён.\r\nПроизвести обновление данных в эмуляторе?");
            box.buttons = Platform::MsgButtons::YesNoToAll;
            box.icon = Platform::MsgIcon::Question;
            const Platform::MsgResult answer = Platform::Dialogs::showMessage(box);
            // Yes reloads and asks again next time, and No skips this change but also asks again.
            // YesToAll and NoToAll stop the questions, and m_ReloadOnFileChange then keeps the
            // answer for later changes.
            m_AskOnFileChange = answer != Platform::MsgResult::NoToAll &&
                                answer != Platform::MsgResult::YesToAll;
            m_ReloadOnFileChange = answer == Platform::MsgResult::Yes ||
                                   answer == Platform::MsgResult::YesToAll;
        }
        // Outside the question block on purpose: once asking is off, the remembered answer alone
        // decides whether the file is loaded again.
        if (m_ReloadOnFileChange)
            LoadModelFile(m_FileWatcher.GetFileName());
        break;
    }
    case WM_MSR_CHANGED:
        // A hidden label takes no room in the layout, so the fixed-size window grows and shrinks
        // with this message.
        LabelMeasurement->setVisible(state);
        GroupErrors->update();
        break;
    case WM_SYNC_CHANGED:
        // The text is emptied rather than the label hidden, so its minimum width stays reserved
        // and the window does not change size with the pulses.
        lb_sync_used->setText(state ? QTr("синхронизация") : QString());
        break;
    case WM_PWR_CHANGED:
        Image2->setVisible(state);
        break;
    case WM_LNK_CHANGED:
        Image1->setVisible(state);
        break;
    default:
        break;
    }
}

} // namespace Emulator
