/*
 * Keeps one table with its info text and file name, and passes all of it on to the node's outputs
 * whenever it changes. The table comes from a file, an input packet, the saved parameters or the
 * editor; each route puts it in m_Matrix, sets the name or clears it, and then calls MatrixUpdate,
 * which fills one pending slot per wired output. Slots that a full queue refused are offered again
 * from Process, under the same mutex. Initialize must run first, as it looks up the link points
 * and binds the handlers. The editor works on its own copy of the table, which reaches the node
 * only when the user confirms it.
 */
#include "NodeMatrixKeeper.h"

#include <QDialog>
#include <QGuiApplication>
#include <QScreen>
#include <QVBoxLayout>
#include <cmath>

#include "FlowCore/CommonLib.h"
#include "FlowCore/Environment.h"
#include "FlowCore/NodeWindows.h"
#include "FlowCoreGui/Docking.h"
#include "FlowCoreGui/GUIPlugin.h"
#include "MatrixEditorFrame.h"
#include "OrbelanCommon/Diagnostics.h"
#include "OrbelanCommon/Utilities.h"
#include "Platform/Dialogs.h"
#include "Platform/UiDispatcher.h"

namespace MatrixKeeper {

namespace {

constexpr const char* kUnit = "NodeMatrixKeeper";
constexpr int kDefaultPrecision = -15;

// The version number of an info text: "#VERSION n" on one of its lines, else 0.
double VersionOf(const std::string& info)
{
    // The info line "#VERSION 3" gives 3.0; an info text without such a line takes the default
    // "0".
    const std::string text = PLCore::GetParameter(info.c_str(), "VERSION", "0");
    try {
        return FlowCore::StrToDouble(text);
    } catch (const std::exception&) {
        // A version that does not read as a number counts as 0, so a malformed header never stops
        // the table from being sent.
        return 0.0;
    }
}

// The file name with its extension, without the folder.
std::string NameOnly(const std::string& path)
{
    // Both separators count, so "C:\data\a.s2p" is cut after the backslash at index 7 and gives
    // "a.s2p". A name without a folder comes back whole.
    const std::size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Null when there is no environment. Callers must allow for that: the tool window then gets no
// start position, and the modal form goes to the middle of the screen.
QWidget* MainWindow()
{
    FlowCore::IEnvironmentInterface* environment = FlowCore::GetEnvironment();
    return environment ? FlowGui::AsQt(environment->GetParent()) : nullptr;
}

// A table with columns but no rows, or rows but no columns, is empty too: it is neither sent nor
// serialized.
bool Empty(const FlowCore::CDoubleMatrix* matrix)
{
    return !matrix || matrix->Cols() == 0 || matrix->Rows() == 0;
}

} // namespace

TNodeMatrixKeeper::TNodeMatrixKeeper() : m_Matrix(std::make_unique<FlowCore::CDoubleMatrix>()) {}

// The editor goes first, because its callbacks hold a bare pointer to this node.
TNodeMatrixKeeper::~TNodeMatrixKeeper()
{
    DestroyHost();
    DetachAutomation();
}

// Initialize finds the link points by these same names, so a renamed point has to be changed in
// both places. The "edit" input takes four packet classes because EditEvent never looks at the
// packet; the other handlers cast theirs and check the result.
int TNodeMatrixKeeper::Register(PLCore::CXmlNode)
{
    using namespace FlowCore;
    RegisterInLinkPoint("control", NodeKit::ClassesOf<CStringPacket>(), lptData);
    RegisterInLinkPoint("edit",
                        NodeKit::ClassesOf<CDoubleVector, CDoubleMatrix, CDoublePacket, CStringPacket>(),
                        lptData);
    RegisterInLinkPoint("loadfile", NodeKit::ClassesOf<CStringPacket>(), lptData);
    RegisterInLinkPoint("savefile", NodeKit::ClassesOf<CStringPacket>(), lptData);
    RegisterInLinkPoint("centershow", NodeKit::ClassesOf<CDoublePacket>(), lptData);
    RegisterInLinkPoint("matrix", NodeKit::ClassesOf<CDoubleMatrix>(), lptData);
    RegisterInLinkPoint("info", NodeKit::ClassesOf<CStringPacket>(), lptData);
    RegisterOutLinkPoint("info", NodeKit::ClassesOf<CStringPacket>(), lptData);
    RegisterOutLinkPoint("matrix", NodeKit::ClassesOf<CDoubleMatrix>(), lptData);
    RegisterOutLinkPoint("filename", NodeKit::ClassesOf<CStringPacket>(), lptData);
    RegisterOutLinkPoint("version", NodeKit::ClassesOf<CDoublePacket>(), lptData);
    RegisterOutLinkPoint("center", NodeKit::ClassesOf<CDoublePacket>(), lptData);
    return 0;
}

// Brings the node back to a fresh state before reading the settings, so a second call leaves
// nothing of the earlier table, editor or pending packets. The inputs are bound last, when every
// setting their handlers use is in place.
int TNodeMatrixKeeper::Initialize(PLCore::CXmlNode parameters)
{
    m_FileName.clear();
    m_Info.clear();
    m_DefaultMatrix.reset();
    m_CenterShown = false;
    DetachAutomation();
    m_OutMatrix = GetOutLinkPoint("matrix");
    m_OutFilename = GetOutLinkPoint("filename");
    m_OutVersion = GetOutLinkPoint("version");
    m_OutCenter = GetOutLinkPoint("center");
    m_OutInfo = GetOutLinkPoint("info");
    m_Matrix = std::make_unique<FlowCore::CDoubleMatrix>();
    DestroyHost();
    m_noEditorLogged = false;
    // A new token makes the weak pointers taken from the old one expire, so a form display posted
    // before this call finds nothing to do.
    m_alive = std::make_shared<int>(0);
    {
        // The pending slots are touched only under this mutex, here as in Process, MatrixUpdate
        // and Finalize.
        std::lock_guard lock(m_sendMutex);
        m_pendingMatrix.Clear();
        m_pendingInfo.Clear();
        m_pendingFilename.Clear();
        m_pendingVersion.Clear();
    }

    const NodeKit::CSettings settings(parameters);
    m_Caption = NodeKit::Tr(settings.Text("caption", "").c_str());
    m_DefaultFileName = FlowCore::FormatPath(settings.Text("filename", ""));
    m_DefaultExt = settings.Text("defaultext", "");
    m_InitialDir = FlowCore::FormatPath(settings.Text("initialdir", ""));
    // Without a folder of its own the dialogs start in the user's documents, not where the
    // program happens to run.
    if (m_InitialDir.empty())
        m_InitialDir = FlowCore::GetPLDir(FlowCore::dirDocuments);
    m_Filter = NodeKit::Tr(settings.Text("filter", "").c_str());
    m_FilterSave = NodeKit::Tr(settings.Text("filter_save", "").c_str());
    if (m_FilterSave.empty())
        m_FilterSave = m_Filter;
    m_Type = settings.Text("type", "");
    m_Editable = settings.Bool("editable", true);
    m_Form = settings.Bool("form", false);
    m_Hash = settings.Bool("hash", false);
    m_S21db = settings.Bool("S21db", false);

    m_Titles.clear();
    m_Precisions.clear();
    m_DispMults.clear();
    const std::vector<PLCore::CXmlNode> columns =
        parameters ? parameters.ChildElements("column") : std::vector<PLCore::CXmlNode>{};
    for (const PLCore::CXmlNode& column : columns) {
        const NodeKit::CSettings definition(column);
        if (!m_Titles.empty())
            m_Titles += '\r';
        m_Titles += NodeKit::Tr(definition.Text("title", "").c_str());
        // The precision is read as a double and cut toward zero: 3.7 gives 3 and -2.5 gives -2.
        // One entry goes into each of the two vectors per column element, so index n in both means
        // the n-th column.
        m_Precisions.push_back(static_cast<int>(std::trunc(definition.Double("precision", kDefaultPrecision))));
        m_DispMults.push_back(definition.Double("disp_mult", 1.0));
    }
    if (!columns.empty() && parameters.IsElement()) {
        // The settings' own table is read twice: once as the current table, and once as a spare
        // that Deserialize falls back on when no file can be loaded. A spare with neither rows nor
        // columns is dropped, so a non-null m_DefaultMatrix means there is something to fall back
        // on.
        m_Matrix->DeserializeData(parameters);
        m_DefaultMatrix = std::make_unique<FlowCore::CDoubleMatrix>();
        m_DefaultMatrix->DeserializeData(parameters);
        if (m_DefaultMatrix->Rows() == 0 && m_DefaultMatrix->Cols() == 0)
            m_DefaultMatrix.reset();
    }

    // Gives back the input it found, or null, so that m_InInfo can be kept for ViewFlags, which
    // asks whether it is wired.
    auto bind = [this](const char* name,
                       void (TNodeMatrixKeeper::*handler)(FlowCore::ISubscriber*,
                                                          FlowCore::CBasePacket*, bool&)) {
        FlowCore::IInLinkPoint* input = GetInLinkPoint(name);
        if (input)
            input->SetEvent(FlowCore::BindInPacketEvent(this, handler), true);
        return input;
    };
    bind("loadfile", &TNodeMatrixKeeper::OpenEventA);
    bind("savefile", &TNodeMatrixKeeper::SaveEvent);
    bind("edit", &TNodeMatrixKeeper::EditEvent);
    bind("matrix", &TNodeMatrixKeeper::MatrixEvent);
    m_InInfo = bind("info", &TNodeMatrixKeeper::InfoEvent);
    bind("control", &TNodeMatrixKeeper::ControlEvent);
    bind("centershow", &TNodeMatrixKeeper::CenterEvent);
    return 0;
}

int TNodeMatrixKeeper::Finalize()
{
    DetachAutomation();
    m_Matrix = std::make_unique<FlowCore::CDoubleMatrix>();
    m_DefaultMatrix.reset();
    DestroyHost();
    // Without the token, a form display still waiting in the dispatcher does nothing when its turn
    // comes.
    m_alive.reset();
    m_Titles.clear();
    std::lock_guard lock(m_sendMutex);
    m_pendingMatrix.Clear();
    m_pendingInfo.Clear();
    m_pendingFilename.Clear();
    m_pendingVersion.Clear();
    return 0;
}

// Gives packets that an earlier offer could not deliver another try; nothing new is built here.
void TNodeMatrixKeeper::Process()
{
    std::lock_guard lock(m_sendMutex);
    OfferPending();
}

// A null name is treated as "params"; for other names there is nothing to store and the result is
// 0. A table that belongs to a file is stored as its path alone, and Deserialize reads the file
// again, so the table and the info text are written out only when there is no file name.
int TNodeMatrixKeeper::Serialize(PLCore::CXmlNode element, const char* name)
{
    if (name && std::string(name) != "params")
        return 0;
    if (!element)
        return -1;
    if (!m_FileName.empty()) {
        element.SetAttribute("filename", FlowCore::UnformatPath(m_FileName));
        return 0;
    }
    if (!Empty(m_Matrix.get()))
        m_Matrix->SerializeData(element);
    if (!m_Info.empty())
        element.SetAttribute("info", m_Info);
    return 0;
}

// Tries its sources in order: the stored file, then the file named in the settings, then the
// settings' own table. Without a stored file name the table comes from the element itself. The
// result is 0 even when no source gave a table, and the current table then stays.
int TNodeMatrixKeeper::Deserialize(PLCore::CXmlNode element, const char* name)
{
    if (name && std::string(name) != "params")
        return 0;
    const std::string fileName = element ? element.GetAttribute("filename").value_or("") : "";
    if (fileName.empty()) {
        const std::vector<PLCore::CXmlNode> columns =
            element ? element.ChildElements("column") : std::vector<PLCore::CXmlNode>{};
        if (element) {
            m_Info = NodeKit::Tr(element.GetAttribute("info").value_or("").c_str());
            if (!columns.empty()) {
                auto matrix = std::make_unique<FlowCore::CDoubleMatrix>();
                // Read into a new matrix first, so that a failed read leaves the current table in
                // place.
                if (matrix->DeserializeData(element) == 0)
                    m_Matrix = std::move(matrix);
                m_FileName.clear();
                MatrixUpdate();
            }
        }
    } else {
        bool loaded = LoadMatrixFromFile(fileName) == 0;
        if (!loaded && !m_DefaultFileName.empty())
            loaded = LoadMatrixFromFile(m_DefaultFileName) == 0;
        if (!loaded && m_DefaultMatrix) {
            m_Matrix = std::move(m_DefaultMatrix);
            m_FileName.clear();
            MatrixUpdate();
        }
    }
    // The spare serves only the first restore after Initialize. Later calls have just the files to
    // try.
    m_DefaultMatrix.reset();
    return 0;
}

SFileOptions TNodeMatrixKeeper::FileOptions() const
{
    SFileOptions options;
    options.type = m_Type;
    options.hash = m_Hash;
    options.s21db = m_S21db;
    // There is one multiplier per column element, so the length of this vector is the number of
    // defined columns.
    options.definedColumns = m_DispMults.size();
    // While the automation object exists, loads and saves started from the inputs or the editor
    // are quiet as well, not only the client's own.
    options.quiet = m_Automation != nullptr;
    return options;
}

// Loads a file as the node's table. The reader fills a new matrix, and m_Matrix and m_FileName
// change only after it returned 0, so a failed load keeps the old table and its name. The name is
// kept as it was given; only the path handed to the reader goes through FormatPath.
int TNodeMatrixKeeper::LoadMatrixFromFile(const std::string& fileName)
{
    auto matrix = std::make_unique<FlowCore::CDoubleMatrix>();
    const int result = LoadMatrixFromFile(FlowCore::FormatPath(fileName), matrix.get(), m_Info);
    if (result != 0)
        return result;
    m_Matrix = std::move(matrix);
    m_FileName = fileName;
    MatrixUpdate();
    return 0;
}

// Reads into a target of the caller's choice and leaves the node's table and file name alone,
// which lets the editor load a file into its grid before anything is confirmed.
int TNodeMatrixKeeper::LoadMatrixFromFile(const std::string& fileName,
                                          PLCore::ICustomMatrix<double>* target, std::string& info)
{
    return LoadMatrix(fileName, target, info, FileOptions());
}

int TNodeMatrixKeeper::SaveMatrixToFile(const std::string& fileName,
                                        const PLCore::ICustomMatrix<double>* matrix)
{
    if (fileName.empty())
        return -1;
    // Only the node's own table takes over the file name. The editor saves its grid through this
    // method too, and that grid is not the node's table until the user confirms it.
    if (matrix == m_Matrix.get())
        m_FileName = fileName;
    return SaveMatrix(fileName, matrix, m_Info, FileOptions());
}

// Takes ownership of the matrix, so the caller must not delete it or use it as its own afterwards.
// Null gives an empty table, for which nothing is sent and 0 is returned. The file name is cleared
// because the new table no longer matches a file.
int TNodeMatrixKeeper::SetMatrix(FlowCore::CDoubleMatrix* matrix)
{
    m_Matrix.reset(matrix ? matrix : new FlowCore::CDoubleMatrix());
    m_FileName.clear();
    return MatrixUpdate();
}

void TNodeMatrixKeeper::ExecCommand(const std::string& command)
{
    if (command == "resend") {
        MatrixUpdate();
        return;
    }
    NodeKit::ReportFailure(NODEKIT_SITE(kUnit, "TNodeMatrixKeeper::ExecCommand"),
                           NodeKit::WithMessage("1==0", NodeKit::Tr("Неизвестная команда")), Name());
}

// Each wired output gets its packet in its pending slot, replacing one that still waits, and
// the slots are offered at once; what a full queue refuses is offered again at the processing
// step the queue gives the node when it has room. Nothing waits here.
int TNodeMatrixKeeper::MatrixUpdate()
{
    // An empty table holds back all four outputs, so a new info text or a "resend" command sends
    // nothing until there is a table.
    if (Empty(m_Matrix.get()))
        return 0;
    std::lock_guard lock(m_sendMutex);
    auto renew = [](NodeKit::CPendingSlot& slot, FlowCore::IOutLinkPoint* output,
                    FlowCore::CBasePacket* packet) {
        // Owned from the start, so a packet built for an unwired output is freed on the early
        // return.
        std::unique_ptr<FlowCore::CBasePacket> owned(packet);
        if (!output || !output->IsLinked())
            return;
        slot.Clear();
        slot.Put(owned.release());
    };
    // The output gets a copy, so m_Matrix stays with the node and can be replaced while the packet
    // waits.
    renew(m_pendingMatrix, m_OutMatrix, m_Matrix->Copy());
    renew(m_pendingInfo, m_OutInfo, new FlowCore::CStringPacket(m_Info.c_str()));
    renew(m_pendingFilename, m_OutFilename, new FlowCore::CStringPacket(NameOnly(m_FileName).c_str()));
    renew(m_pendingVersion, m_OutVersion, new FlowCore::CDoublePacket(VersionOf(m_Info)));
    return OfferPending();
}

// The caller must hold m_sendMutex. The result speaks for the table alone: a full queue counts as
// success, because the packet stays in its slot for Process to offer again, and the outcome of the
// other three outputs is not reported.
int TNodeMatrixKeeper::OfferPending()
{
    int result = m_pendingMatrix.Offer(*this, m_OutMatrix);
    if (result == FlowCore::PLT_ERROR_QUEUE_FULL)
        result = 0;
    m_pendingInfo.Offer(*this, m_OutInfo);
    m_pendingFilename.Offer(*this, m_OutFilename);
    m_pendingVersion.Offer(*this, m_OutVersion);
    return result;
}

// ---------------------------------------------------------------- input handlers

void TNodeMatrixKeeper::ControlEvent(FlowCore::ISubscriber*, FlowCore::CBasePacket* packet, bool&)
{
    if (auto* text = dynamic_cast<FlowCore::CStringPacket*>(packet))
        ExecCommand(text->GetString());
}

// An empty name asks the user for a file; a cancelled dialog leaves it empty and nothing happens.
// The name is passed on unformatted, since LoadMatrixFromFile formats it itself.
void TNodeMatrixKeeper::OpenEventA(FlowCore::ISubscriber*, FlowCore::CBasePacket* packet, bool&)
{
    auto* text = dynamic_cast<FlowCore::CStringPacket*>(packet);
    if (!text)
        return;
    std::string fileName = text->GetString();
    if (fileName.empty()) {
        Platform::FileDialogRequest request;
        request.owner = MainWindow();
        request.initialDir = m_InitialDir;
        request.filter = m_Filter;
        fileName = Platform::Dialogs::chooseFile(request).value_or("");
    }
    if (!fileName.empty())
        LoadMatrixFromFile(fileName);
}

void TNodeMatrixKeeper::SaveEvent(FlowCore::ISubscriber*, FlowCore::CBasePacket* packet, bool&)
{
    auto* text = dynamic_cast<FlowCore::CStringPacket*>(packet);
    if (!text)
        return;
    // Formatted here, unlike in OpenEventA, because SaveMatrixToFile uses the name as it gets it.
    std::string fileName = FlowCore::FormatPath(text->GetString());
    if (fileName.empty()) {
        Platform::FileDialogRequest request;
        request.save = true;
        request.owner = MainWindow();
        request.initialDir = m_InitialDir;
        request.filter = m_FilterSave;
        request.defaultExt = m_DefaultExt;
        fileName = Platform::Dialogs::chooseFile(request).value_or("");
    }
    if (!fileName.empty())
        SaveMatrixToFile(fileName, m_Matrix.get());
}

void TNodeMatrixKeeper::MatrixEvent(FlowCore::ISubscriber* subscriber, FlowCore::CBasePacket*,
                                    bool& taken)
{
    if (!subscriber)
        return;
    NodeKit::PacketPtr packet(subscriber->GetPacketCopyAndRelease());
    // Set before the type check: the packet has left the subscriber by now, whatever its class
    // turns out to be, and the smart pointer frees one that is not a table.
    taken = true;
    auto* matrix = dynamic_cast<FlowCore::CDoubleMatrix*>(packet.get());
    if (!matrix)
        return;
    // m_Matrix becomes the owner on the next line. Without this release both pointers would delete
    // the same table.
    packet.release();
    m_Matrix.reset(matrix);
    m_FileName.clear();
    MatrixUpdate();
}

void TNodeMatrixKeeper::InfoEvent(FlowCore::ISubscriber*, FlowCore::CBasePacket* packet, bool&)
{
    auto* text = dynamic_cast<FlowCore::CStringPacket*>(packet);
    if (!text)
        return;
    m_Info = text->GetString();
    // Sends the table, file name and version again along with the info text, since the version is
    // read from that text.
    MatrixUpdate();
}

void TNodeMatrixKeeper::CenterEvent(FlowCore::ISubscriber*, FlowCore::CBasePacket* packet, bool&)
{
    auto* value = dynamic_cast<FlowCore::CDoublePacket*>(packet);
    if (!value) {
        NodeKit::ReportFailure(NODEKIT_SITE(kUnit, "TNodeMatrixKeeper::CenterEvent"), "DP != NULL");
        return;
    }
    // The state is kept even while the editor is closed, and EditEvent applies it at the next
    // opening. Any value other than 0 switches it on.
    m_CenterShown = value->GetValue() != 0;
    if (m_Frame && m_Host && m_Host->isVisible())
        m_Frame->SetViewFlags(ViewFlags(false));
}

// ---------------------------------------------------------------- the editor

int TNodeMatrixKeeper::ViewFlags(bool opening) const
{
    // The flags depend on the wiring at the time of the call, so they are worked out anew for each
    // use. With opening set, the type "ENR" shows the info part even when the info input is not
    // wired.
    int flags = 0;
    if (m_Editable)
        flags |= vfEditable;
    if (m_OutCenter && m_OutCenter->IsLinked() && m_CenterShown)
        flags |= vfCenter;
    const bool infoWired = m_InInfo && m_InInfo->IsLinked();
    if (infoWired || (opening && m_Type == "ENR"))
        flags |= vfInfo;
    return flags;
}

// Builds the editor hidden, inside a dialog or a tool window as m_Form says. EditEvent fills it
// and shows it, and it is then kept and reused until DestroyHost.
void TNodeMatrixKeeper::CreateHost()
{
    QWidget* main = MainWindow();
    if (m_Form) {
        auto* form = new QDialog(main, Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
        form->setObjectName(QStringLiteral("FormEditMatrix"));
        form->setWindowTitle(QString::fromStdString(m_Caption));
        auto* layout = new QVBoxLayout(form);
        layout->setContentsMargins(0, 0, 0, 0);
        m_Frame = new TFrameEditMatrix(form);
        layout->addWidget(m_Frame);
        form->setMinimumSize(m_Frame->minimumSize());
        form->resize(m_Frame->size());
        m_Frame->OnWantWidth = [form](int width) {
            if (form->width() != width)
                form->resize(width, form->height());
        };
        form->hide();
        m_Host = form;
    } else {
        auto* window = new FlowGui::TTBXToolWindow(main);
        window->setObjectName(QStringLiteral("ToolWindowEditMatrix"));
        window->SetCaption(QString::fromStdString(m_Caption));
        window->SetDragHandleStyle(FlowGui::TTBDragHandleStyle::dhSingle);
        window->SetShowHint(true);
        window->SetVisible(false);
        auto* layout = new QVBoxLayout(window->Client());
        layout->setContentsMargins(0, 0, 0, 0);
        m_Frame = new TFrameEditMatrix(window->Client());
        layout->addWidget(m_Frame);
        window->Client()->setMinimumSize(m_Frame->minimumSize());
        window->SetClientAreaWidth(m_Frame->width());
        window->SetClientAreaHeight(m_Frame->height());
        m_Frame->OnWantWidth = [window](int width) {
            if (window->ClientAreaWidth() != width)
                window->SetClientAreaWidth(width);
        };
        window->SetFloating(true);
        if (main) {
            const QRect frame = main->frameGeometry();
            const QSize size = window->DockedSize(false);
            // Centres the window over the main one. With a frame at left 100, 1000 wide, and a
            // window 400 wide, the left edge is 100 + |500 - 200| = 400. For a window wider than
            // the main one, the absolute value moves it right instead of past the left edge: 600
            // against 800 gives an offset of 100.
            window->SetFloatingPosition(
                QPoint(frame.left() + std::abs(frame.width() / 2 - size.width() / 2),
                       frame.top() + std::abs(frame.height() / 2 - size.height() / 2)));
        }
        m_Host = window;
    }
    m_Frame->OnOpenFile = [this](const std::string& name, std::string& info, bool& ok) {
        OnOpenFileClick(name, info, ok);
    };
    m_Frame->OnSaveFile = [this](const std::string& name, bool& ok) { OnSaveFileClick(name, ok); };
}

void TNodeMatrixKeeper::DestroyHost()
{
    QWidget* host = m_Host;
    // Both pointers are cleared before the host goes, so a callback that runs during the closing
    // finds no frame and no host. The frame is a child of the host and is deleted with it.
    m_Frame = nullptr;
    m_Host = nullptr;
    if (!host)
        return;
    if (auto* form = dynamic_cast<QDialog*>(host))
        form->reject();   // ends a modal loop that shows it
    delete host;
}

// Opens the editor on a copy of the current table. Without a window host this is logged once per
// Initialize and then passed over in silence.
void TNodeMatrixKeeper::EditEvent(FlowCore::ISubscriber*, FlowCore::CBasePacket*, bool&)
{
    if (!FlowCore::GetNodeWindowHost()) {
        if (!m_noEditorLogged)
            PLCore::LogEvent((Name() + ": " + NodeKit::Tr("редактор таблицы недоступен без окна программы")).c_str(), 0);
        m_noEditorLogged = true;
        return;
    }
    if (!m_Host)
        CreateHost();
    // An editor already open is left as it is; filling it again would overwrite what the user has
    // typed.
    if (m_Host->isVisible())
        return;

    TFrameEditMatrix* frame = m_Frame;
    frame->SetInitialDir(m_InitialDir);
    frame->SetFilters(m_Filter, m_FilterSave);
    frame->SetDefaultExt(m_DefaultExt);
    frame->SetColumnTitles(m_Titles);
    frame->OnMatrixEvent = [this](TFrameEditMatrix* sender, int kind) { OnEditMatrixEvent(sender, kind); };
    frame->SetPrecisions(m_Precisions);
    frame->SetDispMults(m_DispMults);
    frame->SetViewFlags(ViewFlags(true));
    PLCore::CopyCustomMatrix(m_Matrix.get(), frame->Matrix());
    frame->SetInfo(m_Info.empty() && m_Type == "ENR" ? NodeKit::Tr("Нет информации") : m_Info);
    frame->SetFileName(m_FileName);

    if (m_Form) {
        // The modal loop runs from the dispatcher, because exec called here would keep this input
        // handler from returning until the user closed the form. The weak token covers a node that
        // was finalized or initialized again in the meantime.
        std::weak_ptr<int> alive = m_alive;
        const bool posted = Platform::UiDispatcher::current().post([this, alive] {
            if (alive.lock())
                ShowModalForm();
        });
        if (!posted)
            NodeKit::ReportFailure(NODEKIT_SITE(kUnit, "TNodeMatrixKeeper::EditEvent"),
                                   "PostMessage(pParent->Handle, WM_SHOW_MODAL, (WPARAM)this, (LPARAM)this)!=0");
    } else if (auto* window = dynamic_cast<FlowGui::TTBXToolWindow*>(m_Host.data())) {
        window->SetVisible(true);
    }
    frame->FocusCell(0, 0);
}

void TNodeMatrixKeeper::ShowModalForm()
{
    auto* form = dynamic_cast<QDialog*>(m_Host.data());
    // Two edit packets can each post a display before the first one runs. The second then arrives
    // inside the modal loop of the first, finds the form visible and leaves.
    if (!form || form->isVisible())
        return;
    // Over its owner, the main window, as the tool window is, at the size the table gave it;
    // the screen's middle without one.
    const QSize size = form->frameGeometry().size();
    if (QWidget* main = form->parentWidget()) {
        form->move(main->frameGeometry().center() - QPoint(size.width() / 2, size.height() / 2));
    } else if (QScreen* screen = QGuiApplication::primaryScreen()) {
        form->move(screen->availableGeometry().center() -
                   QPoint(size.width() / 2, size.height() / 2));
    }
    form->exec();
}

// Handles the editor's buttons. OK and Cancel both close the host, but only OK brings the grid,
// info text and file name into the node. The centre event sends the first column's value in the
// selected row and leaves the editor open.
void TNodeMatrixKeeper::OnEditMatrixEvent(TFrameEditMatrix* sender, int kind)
{
    if (kind == meOK || kind == meCancel) {
        if (auto* form = dynamic_cast<QDialog*>(m_Host.data()))
            kind == meOK ? form->accept() : form->reject();
        else if (auto* window = dynamic_cast<FlowGui::TTBXToolWindow*>(m_Host.data()))
            window->SetVisible(false);
    }
    if (kind == meOK && sender) {
        auto matrix = std::make_unique<FlowCore::CDoubleMatrix>();
        PLCore::CopyCustomMatrix(sender->Matrix(), matrix.get());
        // Table, info text and file name are all replaced before MatrixUpdate, which builds its
        // packets from the three together.
        m_Matrix = std::move(matrix);
        m_Info = sender->GetInfo();
        m_FileName = sender->GetFileName();
        MatrixUpdate();
    } else if (kind == meCenter && sender) {
        const int row = sender->SelectedRow();
        if (row < 0 || static_cast<std::uint32_t>(row) >= sender->Rows())
            return;
        double value = 0;
        try {
            value = sender->GetValue(0, static_cast<std::uint32_t>(row));
        } catch (const std::exception&) {
            return;   // no number to send
        }
        if (!m_OutCenter)
            return;
        // Handed over once: a refused packet is dropped.
        auto* packet = new FlowCore::CDoublePacket(value);
        // A result of 0 means the packet has been handed over; otherwise it still belongs to this
        // method and must be freed here.
        if (TrySend(packet, m_OutCenter) != 0)
            delete packet;
    }
}

void TNodeMatrixKeeper::OnOpenFileClick(const std::string& fileName, std::string& info, bool& ok)
{
    // The file goes into the editor's grid and the editor's info text, so Cancel still leaves the
    // node's table as it was.
    ok = m_Frame && LoadMatrixFromFile(fileName, m_Frame->Matrix(), info) == 0;
}

void TNodeMatrixKeeper::OnSaveFileClick(const std::string& fileName, bool& ok)
{
    ok = m_Frame && SaveMatrixToFile(fileName, m_Frame->Matrix()) == 0;
}

// ---------------------------------------------------------------- automation

Platform::IDispatch* TNodeMatrixKeeper::GetAutomationInterface()
{
    return AutomationDispatch(m_Automation, this);
}

// Called from Initialize, Finalize and the destructor. FileOptions reads m_Automation to decide
// whether message boxes may appear.
void TNodeMatrixKeeper::DetachAutomation()
{
    ReleaseAutomationObject(m_Automation);
}

} // namespace MatrixKeeper

PL_EXPORT_NODE(MatrixKeeper::TNodeMatrixKeeper)
