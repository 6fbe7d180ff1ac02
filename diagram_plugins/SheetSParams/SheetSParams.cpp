/*
 * Loads Touchstone, calibration and trace files into static traces of a diagram, and writes the
 * diagram's traces to Touchstone files, once or as a series after sweeps. Loading goes from
 * LoadDataFromFile through DataToTrace to CreateStaticTrace, or through DataToTraceTRC. Saving
 * first fills m_shots in CreateTraceVectors, lets the trace choice mark shots through
 * SetTraceUsing, and then TracesToFile writes the marked ones. For a series,
 * SaveAfterSweepButtonClick hooks the traces' filters and EndSweep writes one file per completed
 * round until EndRun. The filters hold a pointer to the page, so the hooks must be cleared before
 * the page goes.
 */
#include "SheetSParams.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <limits>
#include <system_error>

#include <QApplication>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QWidget>

#include "CalibrationFile.h"
#include "DiagramKit/AutomationSlot.h"
#include "DiagramKit/ChartWidget.h"
#include "DiagramKit/DiagCommonLib.h"
#include "DiagramKit/Interfaces.h"
#include "DiagramKit/Measurement.h"
#include "DiagramKit/PluginExport.h"
#include "DiagramKit/Seams.h"
#include "DiagramKit/Trace.h"
#include "DiagramKit/TraceStatic.h"
#include "FlowCore/CommonLib.h"
#include "FltSParams.h"
#include "OrbelanCommon/Touchstone.h"
#include "OrbelanCommon/XMLLibrary.h"
#include "Platform/Dialogs.h"
#include "Platform/UiDispatcher.h"
#include "SParamsAutomation.h"
#include "SParamsForms.h"

namespace SheetSParams {

using DiagramKit::MeasurementInterface;
using DiagramKit::TraceInterface;
using Platform::MsgButtons;
using Platform::MsgIcon;
using Platform::MsgResult;

namespace {

// Checked before RememberTrace is called, by both loading paths; the number also appears in the
// warning text.
constexpr unsigned kMaxTraces = 30;
constexpr double kPi = 3.14159265358979323846;
constexpr const char* kS1PFilter = "Файлы Touchstone S1P (*.s1p)|*.s1p";
constexpr const char* kS2PFilter = "Файлы Touchstone S2P (*.s2p)|*.s2p";
constexpr const char* kS1PS2PFilter =
    "Файлы Touchstone S1P (*.s1p)|*.s1p|Файлы Touchstone S2P (*.s2p)|*.s2p";

bool Contains(const std::string& text, const char* part)
{
    return text.find(part) != std::string::npos;
}

// Changes ASCII letters alone, so the bytes of UTF-8 text outside a to z pass through untouched.
// Used to compare file extensions without regard to case.
std::string Upper(std::string text)
{
    for (char& c : text)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return text;
}

// A box of the page: caption and text translated.
MsgResult Box(QWidget* owner, MsgIcon icon, const char* caption, const std::string& text,
              MsgButtons buttons = MsgButtons::Ok)
{
    // The caption is translated here, while the text is shown as given: callers pass it through Tr
    // first, because some of them fill in arguments after the translation.
    Platform::MessageRequest box;
    box.owner = owner;
    box.caption = Tr(caption);
    box.text = text;
    box.icon = icon;
    box.buttons = buttons;
    return Platform::Dialogs::showMessage(box);
}

std::string ResponseQuantity(MeasurementInterface* m)
{
    return m ? m->GetResponseQuantity() : std::string();
}

// The quantity of the trace's own source data, which can differ from that of its measurement; a
// null trace gives the empty text, which matches none of the quantities tested here.
std::string SourceQuantity(TraceInterface* trace)
{
    return trace ? trace->GetSrcQuantity(DiagramKit::dvtResponse) : std::string();
}

// The folder of a file name, with its separator ("" for a bare name).
std::string FolderOf(const std::string& fileName)
{
    const std::size_t slash = fileName.find_last_of("/\\");
    return slash == std::string::npos ? std::string() : fileName.substr(0, slash + 1);
}

// The quantities a column of that S-parameter takes without a complex measurement of its name.
struct SExpected {
    // Also the quantity DataToTrace gives a new trace when no measurement fits. Null means there
    // is no such substitute, and the column is then left out.
    const char* first = nullptr;
    const char* second = nullptr;
};

// An unknown name gives two nulls, so such a column can be taken only by a complex measurement of
// that name. NF has a second quantity but no first one: without a noise measurement it is not
// loaded at all.
SExpected ExpectedQuantities(const std::string& sName)
{
    if (sName == "S11" || sName == "S22")
        return {"R(dB)", nullptr};
    if (sName == "S12" || sName == "S21")
        return {"T(dB)", "dB(P)"};
    if (sName == "NF")
        return {nullptr, "tms(P)"};
    return {};
}

// Releases the arrays ProcessData leaves in its references.
struct SBlock {
    // All three start as null, because z is allocated for complex measurements only and deleting a
    // null pointer does nothing.
    double* x = nullptr;
    double* y = nullptr;
    double* z = nullptr;
    ~SBlock()
    {
        delete[] x;
        delete[] y;
        delete[] z;
    }
};

} // namespace

// Replaces the keys %0 to %4, one argument after another and at each place the key occurs: "S%0%0"
// with "2" gives "S22". The search resumes behind the inserted text, so an argument that contains
// its own key cannot make the loop endless.
std::string FormatArgs(const std::string& fmt, const std::string& a0, const std::string& a1,
                       const std::string& a2, const std::string& a3, const std::string& a4)
{
    const std::string* args[] = {&a0, &a1, &a2, &a3, &a4};
    std::string text = fmt;
    for (int k = 0; k < 5; ++k) {
        const std::string key = "%" + std::to_string(k);
        for (std::size_t at = text.find(key); at != std::string::npos;
             at = text.find(key, at + args[k]->size()))
            text.replace(at, key.size(), *args[k]);
    }
    return text;
}

// Pads the number with zeros to five digits: "/tmp", "Data" and 7 give "/tmp/Data00007". A number
// of more than five digits is written whole. The extension is left to WithTouchstoneExtension.
std::string SeriesFileName(const std::string& path, const std::string& baseName, int n)
{
    std::string number = std::to_string(n);
    if (number.size() < 5)
        number.insert(0, 5 - number.size(), '0');
    return path + "/" + baseName + number;
}

// Looks for a dot behind the last separator only, so a dot in a folder name does not count:
// "/a.b/Data" with 2 ports gives "/a.b/Data.s2p". A name that already has a dot is kept as it is,
// whatever follows the dot. Error boxes call this too, so that they name the file really written.
std::string WithTouchstoneExtension(const std::string& fileName, int ports)
{
    const std::size_t slash = fileName.find_last_of("/\\");
    const std::size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    if (fileName.find('.', nameStart) != std::string::npos)
        return fileName;
    return fileName + ".s" + std::to_string(ports) + "p";
}

// ---------------------------------------------------------------- construction

CPropPageSParameters::CPropPageSParameters()
    : m_dataModule(std::make_unique<TSParamsDataModule>()),
      m_reflectionTrace(Tr("(Нет)")), m_transmissionTrace(Tr("(Нет)")),
      m_path(FlowCore::GetPLDir(FlowCore::dirDocuments)),
      m_selectForm(std::make_unique<TSelectForm>()),
      m_saveAfterSweepForm(std::make_unique<TSaveAfterSweepForm>()),
      m_queue(std::make_unique<QObject>())
{
    // The form calls back into this page, which owns it, so the captured pointer is valid as long
    // as the form exists. SelectTraceFrameCall sets the same handler if it has to build the form
    // anew.
    m_selectForm->OnOkClick = [this] { SelectTraceFrameOKClick(); };
    m_openDialog.filter = Tr("Все файлы данных|*.s1p;*.s2p;*.trc;*.tr|Файлы Touchstone S1P "
                             "(*.s1p)|*.s1p|Файлы Touchstone S2P (*.s2p)|*.s2p|Файлы трасс "
                             "(*.trc;*.tr)|*.trc;*.tr|Все файлы |*.*|");
    m_saveDialog.defaultExt = "s1p";
    m_saveDialog.filter = Tr(kS1PS2PFilter);
    m_saveDialog.filterIndex = 2;
}

CPropPageSParameters::~CPropPageSParameters()
{
    // Takes the page's pointer back from the hooked filters, which could otherwise report a sweep
    // end to a destroyed page.
    ClearFilters();
    DiagramKit::ReleaseAutomation(m_automationObject);
}

std::string CPropPageSParameters::GetName()
{
    return "S-parameters";
}

std::string CPropPageSParameters::GetType()
{
    return Tr("Диаграмма");
}

DiagramKit::DiagramControlInterface* CPropPageSParameters::Control() const
{
    return m_Diagram ? m_Diagram->GetControl() : nullptr;
}

// Finds the top-level window that shows this diagram's chart by going through the application's
// widgets, since the page itself holds no widget of the chart. Gives null without a diagram, an
// application or a matching chart view; message boxes and dialogs then get no owner.
QWidget* CPropPageSParameters::ChartWindow() const
{
    if (!m_Diagram || !qApp)
        return nullptr;
    DiagramKit::ChartModel* chart = m_Diagram->GetChartControl();
    if (!chart)
        return nullptr;
    for (QWidget* widget : QApplication::allWidgets())
        if (auto* view = dynamic_cast<DiagramKit::ChartWidget*>(widget))
            if (view->Chart() == chart)
                return view->window();
    return nullptr;
}

// ---------------------------------------------------------------- menu, keys, XML

void CPropPageSParameters::PrepareMenu(DiagramKit::IMenuBuilder* menu)
{
    if (!menu)
        return;
    menu->AddSeparator();
    // The handlers capture the page, so the menu's items must not be triggered after the page is
    // gone. The two shortcuts name the same keys that KeyDown handles.
    DiagramKit::IMenuBuilder::SMenuItem open;
    open.caption = Tr("&Открыть данные...");
    open.shortcut = "Ctrl+Y";
    open.picture = &m_dataModule->ImageList[0];
    open.handler = [this](int) { LoadButtonClick(); };
    menu->AddItemEx(open);
    DiagramKit::IMenuBuilder::SMenuItem save;
    save.caption = Tr("&Сохранить данные...");
    save.shortcut = "Ctrl+T";
    save.picture = &m_dataModule->ImageList[1];
    save.handler = [this](int) { SaveButtonClick(); };
    menu->AddItemEx(save);
    DiagramKit::IMenuBuilder::SMenuItem afterSweep;
    afterSweep.caption = Tr("&Периодическое сохранение SnP файлов...");
    afterSweep.picture = &m_dataModule->ImageList[1];
    afterSweep.handler = [this](int) { SaveAfterSweepButtonClick(); };
    menu->AddItemEx(afterSweep);
}

void* CPropPageSParameters::ToolBar(void*, void*)
{
    return nullptr;
}

void CPropPageSParameters::KeyDown(void*, std::uint16_t& key, unsigned shift)
{
    const bool ctrl = (shift & DiagramKit::kShiftCtrl) != 0;
    if (key == 'Y' && ctrl)
        LoadButtonClick();
    if (key == 'T' && ctrl)
        SaveButtonClick();
}

// Stores the settings of the series only. The file comment and the remembered trace names last no
// longer than the page. The attribute names must match those read in Deserialize.
int CPropPageSParameters::Serialize(PLCore::CXmlNode element, const char*)
{
    if (!element)
        return 0;
    PLCore::AddAttribute(element, "save_mode", m_saveMode);
    PLCore::AddAttribute(element, "sweepcount", m_sweepCount);
    PLCore::AddAttribute(element, "basename", m_baseName.c_str());
    PLCore::AddAttribute(element, "path", m_path.c_str());
    return 0;
}

int CPropPageSParameters::Deserialize(PLCore::CXmlNode element, const char*)
{
    const std::string documents = FlowCore::GetPLDir(FlowCore::dirDocuments);
    // Set before the element is looked at, so that a missing element also leaves the documents
    // folder as the path; the other defaults are the same in both branches.
    m_path = documents;
    if (element) {
        const int count = PLCore::GetNodeIntValue(element, "@sweepcount", 64);
        // A stored count of zero or less becomes 1, because SaveAfterSweepButtonClick refuses to
        // start a run with such a count; a missing attribute gives 64.
        m_sweepCount = count > 0 ? count : 1;
        m_saveMode = PLCore::GetNodeIntValue(element, "@save_mode", 0);
        m_baseName = PLCore::GetNodeStringValue(element, "@basename", "Data");
        m_path = PLCore::GetNodeStringValue(element, "@path", documents.c_str());
    } else {
        m_sweepCount = 64;
        m_saveMode = 0;
        m_baseName = "Data";
    }
    return 0;
}

Platform::IDispatch* CPropPageSParameters::GetAutomationInterface()
{
    return DiagramKit::AutomationDispatch(m_automationObject, [this] {
        return DiagramKit::CPluginAutomation<TSParams_COMImpl>::Make(this);
    });
}

// ---------------------------------------------------------------- snapshots

bool CPropPageSParameters::CreateTraceVectors()
{
    // The old shots go first, even if no new ones can be made. TraceCheck and TracesToFile
    // therefore work on the traces found by the last call, not on those of an earlier save.
    m_shots.clear();
    DiagramKit::DiagramControlInterface* control = Control();
    if (!control)
        return false;
    bool usable = false;
    for (int i = 0; i < control->GetDiagramCount(); ++i) {
        DiagramKit::DiagramInterface* diagram = control->GetDiagram(static_cast<unsigned>(i));
        if (!diagram)
            continue;
        for (unsigned k = 0; k < diagram->GetTraceCount(); ++k) {
            TraceInterface* trace = diagram->Trace(k);
            if (!trace)
                continue;
            const std::string type = trace->GetTraceType();
            // Other trace types get no shot and so can be neither offered nor saved.
            if (type != "Measuring" && type != "Memory")
                continue;
            auto shot = std::make_unique<CTraceShot>();
            const std::string quantity = SourceQuantity(trace);
            bool skipped = false;
            if (Contains(quantity, "Cmplx")) {
                const std::string name = trace->Measurement() ? trace->Measurement()->GetName()
                                                              : std::string();
                const int c1 = name.size() > 1 ? static_cast<unsigned char>(name[1]) : 0;
                const int c2 = name.size() > 2 ? static_cast<unsigned char>(name[2]) : 0;
                // Turns the digits of the measurement's name into the place of the parameter in a
                // two-port file. "S11" gives 49 + 2 * 49 + 110 = 257, and modulo 256 that is 1; in
                // the same way "S21" gives 2, "S12" 3 and "S22" 4. A missing name gives 110, which
                // TracesToFile writes nowhere.
                shot->sPosition = static_cast<std::uint8_t>((c1 + 2 * c2 + 110) % 256);
                // Complex traces are marked for the file from the start; the OK handler of the
                // trace choice clears the mark when scalar traces are chosen instead.
                shot->forFile = 1;
            } else if (diagram != m_Diagram) {
                continue; // scalar traces are saved from the page's own diagram only
            } else if (quantity == "R(dB)") {
                shot->sPosition = 1;
            } else if (quantity == "T(dB)" || quantity == "dB(P)") {
                shot->sPosition = 2;
            } else if (quantity == "tms(P)") {
                // Place 5 stands for the noise column. It lies outside the four S-parameters and
                // goes to a separate matrix in TracesToFile.
                shot->sPosition = 5;
            } else {
                skipped = true;
            }
            // One trace of a known quantity is enough for success. A scalar trace of another
            // quantity still gets a shot but does not count here.
            usable = usable || !skipped;
            const unsigned count = trace->SrcSize();
            shot->count = static_cast<int>(count);
            for (int kind = 0; kind < 3; ++kind) {
                // A copy of the three value kinds: 0 the stimulus, 1 the response (real part or
                // dB), 2 the imaginary part. A single save writes these copies, so data measured
                // while the dialogs are open do not change the file; a series reads the live trace
                // instead.
                shot->data[kind] = std::make_unique<double[]>(count);
                for (unsigned j = 0; j < count; ++j)
                    shot->data[kind][j] =
                        trace->SrcValue(static_cast<DiagramKit::EDataValueType>(kind), j);
            }
            shot->trace = trace;
            m_shots.push_back(std::move(shot));
        }
    }
    return usable;
}

// ---------------------------------------------------------------- loading

void CPropPageSParameters::LoadButtonClick()
{
    if (!m_Diagram)
        return;
    bool a = false, b = false, c = false;
    // Sees which files the measurements can take. A complex quantity sets both a and b and so ends
    // the loop early; c matters only when neither of them is set.
    for (unsigned i = 0; i < m_Diagram->MeasurementCount() && !(a && b); ++i) {
        const std::string q = ResponseQuantity(m_Diagram->Measurement(i));
        a = a || Contains(q, "Cmplx") || q == "R(dB)" || q == "T(dB)";
        b = b || Contains(q, "Cmplx");
        c = c || Contains(q, "dB(P)");
    }
    if (b)
        m_openDialog.filter =
            Tr("Все файлы данных|*.s1p;*.s2p;*.trc;*.tr;*.k6tc|Файлы Touchstone S1P "
               "(*.s1p)|*.s1p|Файлы Touchstone S2P (*.s2p)|*.s2p|Файлы трасс "
               "(*.trc;*.tr)|*.trc;*.tr|Калибровочные данные К6Т (*.k6tc)|*.k6tc|Все файлы "
               "|*.*|");
    else if (a)
        m_openDialog.filter =
            Tr("Все файлы данных|*.s1p;*.s2p;*.trc;*.tr|Файлы Touchstone S1P "
               "(*.s1p)|*.s1p|Файлы Touchstone S2P (*.s2p)|*.s2p|Файлы трасс "
               "(*.trc;*.tr)|*.trc;*.tr|Все файлы |*.*|");
    else if (c)
        m_openDialog.filter = Tr("Все файлы данных|*.s2p;*.trc;*.tr|Файлы Touchstone S2P "
                                 "(*.s2p)|*.s2p|Файлы трасс (*.trc;*.tr)|*.trc;*.tr|Все файлы "
                                 "|*.*|");
    Platform::FileDialogRequest request;
    request.owner = ChartWindow();
    // The folder of the last load from this page comes first; the diagram's working folder is used
    // until there has been one.
    request.initialDir = m_openDialog.initialDir.empty() && Control()
                             ? Control()->GetDiagramString("WorkingDir")
                             : m_openDialog.initialDir;
    request.filter = m_openDialog.filter;
    request.filterIndex = m_openDialog.filterIndex;
    // The dialog writes the chosen filter back here, so the next load starts with the same one.
    request.chosenFilterIndex = &m_openDialog.filterIndex;
    const std::optional<std::string> fileName = Platform::Dialogs::chooseFile(request);
    if (!fileName)
        return;
    // Remembered by the page and given to the diagram as well, since saving starts from the
    // diagram's working folder.
    m_openDialog.initialDir = FolderOf(*fileName);
    if (Control())
        Control()->SetDiagramString("WorkingDir", m_openDialog.initialDir);
    LoadDataFromFile(*fileName, false);
}

// Chooses the reader by the extension, in either letter case; an extension that is not K6TC, S1P
// or S2P goes to the trace reader. Returns the Touchstone reader's code if that reader fails or
// finds no rows, otherwise 0, also when no trace could be made. A silent load asks for no channel
// and shows no boxes of its own.
int CPropPageSParameters::LoadDataFromFile(const std::string& fileName, bool silent)
{
    if (!m_Diagram)
        return 0;
    const std::string base = DiagramKit::ExExtractFileName(fileName.c_str());
    const std::string ext = Upper(DiagramKit::ExExtractFileExt(fileName.c_str()));
    std::string channel;
    if (!silent) {
        TFormChQuery query(ChartWindow());
        channel = QueryChannel(&query, m_Diagram);
    }
    // Puts m_silent back on each way out, including the early return for a bad file. DataToTrace,
    // CreateStaticTrace and DataToTraceTRC read the flag instead of taking a parameter.
    struct SQuiet {
        bool& flag;
        bool before;
        ~SQuiet() { flag = before; }
    } quiet{m_silent, m_silent};
    m_silent = silent;
    if (ext == "K6TC") {
        PLCore::CSimpleMatrix data;
        std::vector<std::string> names;
        ReadCalibrationFile(fileName.c_str(), &data, &names);
        std::vector<std::string> traceNames, sNames;
        for (const std::string& name : names) {
            traceNames.push_back(base + "_" + name);
            // The last character of the column's name decides: a name ending in "1" is loaded as
            // S11, one with another ending as S22. The text has at least the underscore, so back()
            // has a character to read.
            sNames.push_back(traceNames.back().back() == '1' ? "S11" : "S22");
        }
        DataToTrace(&data, nullptr, traceNames, sNames, channel);
    } else if (ext == "S1P" || ext == "S2P") {
        bool scalar = false;
        // Finds out whether the diagram measures scalar power. The search ends at the first
        // complex measurement, so a dB(P) measurement counts only if it comes no later than that
        // one.
        for (unsigned i = 0; i < m_Diagram->MeasurementCount(); ++i) {
            const std::string q = ResponseQuantity(m_Diagram->Measurement(i));
            scalar = scalar || Contains(q, "dB(P)");
            if (Contains(q, "Cmplx"))
                break;
        }
        PLCore::CSimpleMatrix data, noise;
        std::string comment;
        const int code =
            PLCore::LoadTouchstone(fileName.c_str(), &data, &comment, nullptr, &noise);
        if (code != 0 || data.Rows() == 0) {
            if (!silent)
                Box(ChartWindow(), MsgIcon::Error, "Сохранение S2P",
                    Tr("Файл содержит неподдерживаемый формат данных."));
            return code;
        }
        std::vector<std::string> traceNames, sNames;
        if (ext == "S1P") {
            // The reflection parameter of a one-port file is known from its comment alone; without
            // "S22" in it the data are taken as S11.
            const char* s = Contains(comment, "S22") ? "S22" : "S11";
            traceNames.push_back(base + "_" + s);
            sNames.push_back(s);
        } else if (scalar) {
            // The position in these lists is the number of the column pair in the file, in the
            // order S11, S21, S12, S22. Empty names keep the places of the pairs that are not
            // loaded, so that S21 stays at index 1 and NF follows at index 4, behind the four
            // pairs.
            traceNames = {"", base + Tr("_КП"), "", ""};
            sNames = {"", "S21", "", ""};
            if (noise.Rows() > 0) {
                traceNames.push_back(base + Tr("_КШ"));
                sNames.push_back("NF");
            }
        } else {
            for (const char* s : {"S11", "S21", "S12", "S22"}) {
                traceNames.push_back(base + "_" + s);
                sNames.push_back(s);
            }
        }
        DataToTrace(&data, scalar ? &noise : nullptr, traceNames, sNames, channel);
    } else {
        DataToTraceTRC(fileName);
    }
    return 0;
}

void CPropPageSParameters::DataToTrace(PLCore::ICustomMatrix<double>* data,
                                       PLCore::ICustomMatrix<double>* noise,
                                       const std::vector<std::string>& traceNames,
                                       const std::vector<std::string>& sNames,
                                       const std::string& channel)
{
    if (!m_Diagram || !data)
        return;
    const unsigned rows = data->Rows();
    // Column 0 is the frequency and the rest are pairs of real and imaginary part: 9 columns give
    // (9 - 1) / 2 = 4 pairs. The test for 0 keeps the unsigned subtraction from wrapping round.
    const unsigned pairs = data->Cols() > 0 ? (data->Cols() - 1) / 2 : 0;
    const unsigned noiseColumns = noise && noise->Cols() > 0 ? noise->Cols() - 1 : 0;
    // Names beyond the columns present are dropped. With 4 pairs, a 5-column noise block and 5
    // names, n is min(5, 4 + 4) = 5, and the last name, at j = 4, reads noise column pair number 4
    // - 4 = 0.
    const std::size_t n = std::min<std::size_t>(sNames.size(), pairs + noiseColumns);
    DiagramKit::DiagramControlInterface* control = Control();
    if (control)
        control->BlockPropPagesUpdate(true);
    bool created = false, partial = false;
    for (std::size_t j = 0; j < n; ++j) {
        const std::string& sName = sNames[j];
        if (sName.empty())
            continue;
        const SExpected expected = ExpectedQuantities(sName);
        int taken = -1, fallback = -1;
        for (unsigned i = 0; i < m_Diagram->MeasurementCount(); ++i) {
            MeasurementInterface* m = m_Diagram->Measurement(i);
            if (!m)
                continue;
            const std::string q = m->GetResponseQuantity();
            const std::string own = m->GetParameter("channel");
            // The first measurement of the asked channel, whatever it measures, kept in case none
            // fits by quantity. Without an asked channel it stays -1.
            if (!channel.empty() && fallback < 0 && own == channel)
                fallback = static_cast<int>(i);
            const bool candidate = (Contains(q, "Cmplx") && m->GetName() == sName) ||
                                   (expected.first && q == expected.first) ||
                                   (expected.second && q == expected.second);
            if (candidate && (channel.empty() || own == channel)) {
                taken = static_cast<int>(i);
                break;
            }
        }
        std::string quantity;
        if (taken < 0) {
            // NF and unknown names end here: there is no quantity to give to another measurement,
            // so the column is left out and reported once at the end.
            if (!expected.first) {
                partial = true;
                continue;
            }
            // Uses the asked channel's first measurement, else measurement 0. The trace then
            // carries the expected quantity in place of that measurement's own.
            taken = fallback >= 0 ? fallback : 0;
            quantity = expected.first;
        }
        // Without a noise matrix the columns are pairs; with one, those from index pairs onwards
        // are single columns of the noise matrix and are counted from 0 again.
        const bool complexSource = j < pairs || !noise;
        PLCore::ICustomMatrix<double>* source = complexSource ? data : noise;
        const unsigned column = complexSource ? static_cast<unsigned>(j)
                                              : static_cast<unsigned>(j - pairs);
        // A noise column has the noise block's own rows.
        const unsigned sourceRows = complexSource ? rows : noise->Rows();
        const std::string name = j < traceNames.size() ? traceNames[j] : std::string();
        if (!CreateStaticTrace(static_cast<unsigned>(taken), column, sourceRows, source,
                               complexSource, name, quantity))
            return; // the diagram is full: the warning was shown, the pages updated
        created = true;
    }
    // One message at most is shown: the first if nothing was loaded, the second if some columns
    // were. Columns with an empty name count for neither.
    if (!created && !m_silent)
        Box(ChartWindow(), MsgIcon::Error, "Сохранение S2P",
            Tr("Данные не были загружены,\nт.к. отсутствуют измерения соответствующих типов."));
    else if (partial && !m_silent)
        Box(ChartWindow(), MsgIcon::Error, "Сохранение S2P",
            Tr("Не все данные были загружены,\nт.к. отсутствуют измерения соответствующих "
               "типов."));
    if (control) {
        control->BlockPropPagesUpdate(false);
        control->UpdatePropPages(DiagramKit::ppuSelection);
    }
}

// Copies one column, or one pair, into new arrays, converting complex values to dB when the
// measurement is not complex, and hands them to a new memory trace. An empty quantity leaves the
// trace with what AssignMeasurement gave it.
TraceInterface* CPropPageSParameters::CreateStaticTrace(unsigned measurement, unsigned pair,
                                                        unsigned rows,
                                                        PLCore::ICustomMatrix<double>* matrix,
                                                        bool complexSource,
                                                        const std::string& name,
                                                        const std::string& quantity)
{
    if (!m_Diagram || !matrix)
        return nullptr;
    MeasurementInterface* m = m_Diagram->Measurement(measurement);
    const bool complexMeasurement = Contains(ResponseQuantity(m), "Cmplx");
    DiagramKit::DiagramControlInterface* control = Control();
    if (m_Diagram->GetTraceCount() >= kMaxTraces) {
        if (!m_silent)
            Box(ChartWindow(), MsgIcon::Warning, "Сохранение S2P",
                FormatArgs(Tr("Диаграмма не может содержать более %0 трасс.\nУдалите "
                              "неиспользуемые трассы."),
                           std::to_string(kMaxTraces)));
        // DataToTrace returns at once when it gets null here, so the block it set on the page
        // updates is released at this point.
        if (control) {
            control->BlockPropPagesUpdate(false);
            control->UpdatePropPages(DiagramKit::ppuSelection);
        }
        return nullptr;
    }
    // Pair 1 (S21) lies in columns 3 and 4 and needs at least 5 columns; noise column 0 lies in
    // column 1 and needs 2.
    const unsigned yColumn = complexSource ? 2 * pair + 1 : pair + 1;
    const unsigned needed = complexSource ? 2 * pair + 3 : pair + 2;
    // A matrix that is too narrow gives a trace without points instead of a read past its last
    // column.
    if (matrix->Cols() < needed)
        rows = 0;
    rows = std::min(rows, matrix->Rows());
    SBlock block;
    // Plain arrays, because ProcessData takes the pointers by reference; SBlock deletes whatever
    // they point to afterwards. z stays null for a scalar measurement.
    block.x = new double[rows];
    block.y = new double[rows];
    if (complexMeasurement)
        block.z = new double[rows];
    for (unsigned i = 0; i < rows; ++i) {
        block.x[i] = matrix->GetValue(0, i);
        if (complexSource) {
            const double re = matrix->GetValue(yColumn, i);
            const double im = matrix->GetValue(yColumn + 1, i);
            if (complexMeasurement) {
                block.y[i] = re;
                block.z[i] = im;
            } else {
                const double magnitude = std::sqrt(re * re + im * im);
                // 20 log10 of the magnitude: 0.1 gives -20 dB. A zero has no logarithm, so -200 dB
                // stands for it in the trace.
                block.y[i] = magnitude > 0 ? 20.0 * std::log10(magnitude) : -200.0;
            }
        } else {
            block.y[i] = matrix->GetValue(yColumn, i);
            // A noise column has no second part, so a complex measurement gets zeros instead of
            // uninitialised values.
            if (complexMeasurement)
                block.z[i] = 0;
        }
    }
    TraceInterface* trace = m_Diagram->RememberTrace(nullptr, "");
    auto* memory = dynamic_cast<DiagramKit::CTrace*>(trace);
    if (!memory)
        return nullptr;
    memory->AssignMeasurement(m);
    // The trace is given a quantity that its measurement lacks. Since the measurement itself does
    // not change, the trace is told of the change by a direct call.
    if (!quantity.empty()) {
        memory->SetSrcQuantity(DiagramKit::dvtResponse, quantity.c_str());
        if (auto* channel = dynamic_cast<DiagramKit::CMeasurement*>(m))
            memory->CallbackChanged(channel, DiagramKit::mpResponseQuantity);
    }
    memory->SetName(name);
    bool restart = true;
    int size = static_cast<int>(rows), offset = 0, count = static_cast<int>(rows);
    memory->ProcessData(restart, size, offset, count, block.x, block.y, block.z);
    return trace;
}

// Makes the trace first and lets it read the file itself, bound to measurement 0. It has the same
// limit and warning as CreateStaticTrace, but the block on the page updates is released at the end
// on both branches.
void CPropPageSParameters::DataToTraceTRC(const std::string& fileName)
{
    if (!m_Diagram)
        return;
    DiagramKit::DiagramControlInterface* control = Control();
    if (control)
        control->BlockPropPagesUpdate(true);
    if (m_Diagram->GetTraceCount() >= kMaxTraces) {
        if (!m_silent)
            Box(ChartWindow(), MsgIcon::Warning, "Сохранение S2P",
                FormatArgs(Tr("Диаграмма не может содержать более %0 трасс.\nУдалите "
                              "неиспользуемые трассы."),
                           std::to_string(kMaxTraces)));
    } else if (TraceInterface* trace = m_Diagram->RememberTrace(nullptr, "")) {
        trace->AssignMeasurement(m_Diagram->Measurement(0));
        trace->SetName(DiagramKit::ExExtractFileName(fileName.c_str()));
        // ".trc" (either letter case) holds display units, every other file base units.
        const std::string ext = Upper(DiagramKit::ExExtractFileExt(fileName.c_str()));
        const auto kind = ext == "TRC" ? DiagramKit::tftDisplayUnits : DiagramKit::tftBaseUnits;
        if (auto* memory = dynamic_cast<DiagramKit::ITraceStatic*>(trace))
            memory->Load(fileName, kind);
    }
    if (control) {
        control->BlockPropPagesUpdate(false);
        control->UpdatePropPages(DiagramKit::ppuSelection);
    }
}

// ---------------------------------------------------------------- saving

bool CPropPageSParameters::TakeSnapshots()
{
    if (!m_Diagram)
        return false;
    if (!CreateTraceVectors()) {
        Box(ChartWindow(), MsgIcon::Warning, "Сохранение S2P",
            Tr("Сохранение данных невозможно, т.к. отсутствуют трассы измерения коэффициента "
               "отражения или передачи"));
        return false;
    }
    return true;
}

void CPropPageSParameters::SaveButtonClick()
{
    if (!TakeSnapshots())
        return;
    // The OK handler marks shots through this member, and it must be set before the choice opens:
    // the single save and the series use different marks.
    m_forSweep = false;
    std::string comment;
    if (!SelectTraceFrameCall(comment))
        return;
    Platform::FileDialogRequest request;
    request.save = true;
    request.owner = ChartWindow();
    request.initialDir = Control() ? Control()->GetDiagramString("WorkingDir") : std::string();
    request.filter = m_saveDialog.filter;
    request.filterIndex = m_saveDialog.filterIndex;
    request.defaultExt = m_saveDialog.defaultExt;
    request.confirmOverwrite = true;
    request.chosenFilterIndex = &m_saveDialog.filterIndex;
    const std::optional<std::string> fileName = Platform::Dialogs::chooseFile(request);
    if (!fileName)
        return;
    if (Control())
        Control()->SetDiagramString("WorkingDir", FolderOf(*fileName));
    // The choice of traces has set the filter before this. In the combined list, entry 1 is S1P
    // and entry 2 S2P, so the index alone does not tell the format: entry 1 of the list with S2P
    // only is a two-port file.
    const bool onePort =
        (m_saveDialog.filterIndex == 1 && m_saveDialog.filter == Tr(kS1PS2PFilter)) ||
        m_saveDialog.filter == Tr(kS1PFilter);
    const int written = TracesToFile(*fileName, comment, onePort, false, false);
    // Negative codes are write failures. A result of 1 means there was no S-parameter data to
    // write and that no file was made.
    if (written < 0)
        Box(ChartWindow(), MsgIcon::Error, "Сохранение S2P",
            FormatArgs(Tr("Не удалось записать файл \"%0\"."),
                       WithTouchstoneExtension(*fileName, onePort ? 1 : 2)));
}

// Fills the lists with the scalar traces, runs the choice and prepares the save dialog's filter.
// When the shots are complex only, there is nothing to choose: they are all marked and just
// checked, and the save filter stays as it was. False means that the save is to stop, and the user
// has cancelled or been told why.
bool CPropPageSParameters::SelectTraceFrameCall(std::string& comment)
{
    if (!m_selectForm) {
        m_selectForm = std::make_unique<TSelectForm>();
        m_selectForm->OnOkClick = [this] { SelectTraceFrameOKClick(); };
    }
    m_selectForm->ClearLists();
    bool noiseMode = false;
    int r = -1, t = -1, reflections = 0, transmissions = 0;
    bool reflectionFound = false, transmissionFound = false;
    for (const auto& shot : m_shots) {
        // Complex traces are not offered. SelectTraceFrameOKClick must skip the same shots in the
        // same order, since it finds the chosen trace by counting.
        if (!shot->trace || Contains(SourceQuantity(shot->trace), "Cmplx"))
            continue;
        const std::string name = shot->trace->GetName();
        // Noise traces share the list with the reflection traces; one of them is enough to switch
        // the captions and the checks below to noise mode.
        if (shot->sPosition == 1 || shot->sPosition == 5) {
            m_selectForm->AddTrace(0, name);
            if (name == m_reflectionTrace) {
                r = reflections;
                reflectionFound = true;
            }
            ++reflections;
            noiseMode = noiseMode || shot->sPosition == 5;
        } else if (shot->sPosition == 2) {
            m_selectForm->AddTrace(1, name);
            if (name == m_transmissionTrace) {
                t = transmissions;
                transmissionFound = true;
            }
            ++transmissions;
        }
    }
    const std::string none = Tr("(Нет)");
    // A remembered trace that no longer exists is forgotten. The empty text differs from the
    // "(Нет)" entry, which is the user's own choice of no trace and is kept.
    if (m_reflectionTrace != none && !reflectionFound)
        m_reflectionTrace.clear();
    if (m_transmissionTrace != none && !transmissionFound)
        m_transmissionTrace.clear();
    if (reflections == 0 && transmissions == 0) {
        for (std::size_t i = 0; i < m_shots.size(); ++i)
            SetTraceUsing(static_cast<int>(i), true, m_forSweep);
        return TraceCheck(ChartWindow());
    }
    if (noiseMode)
        m_selectForm->SetCaptions(Tr("Трасса КШ"), Tr("Трасса КП"));
    else
        m_selectForm->SetCaptions(Tr("Трасса S11"), Tr("Трасса S21"));
    if (!m_selectForm->Execute(r, t, comment, m_reflectionTrace, m_transmissionTrace))
        return false;
    if (noiseMode) {
        // A noise trace cannot be saved alone, because TracesToFile writes no file without
        // S-parameter data; the gain trace supplies them.
        if (t < 0) {
            Box(ChartWindow(), MsgIcon::Error, "Сохранение S2P",
                Tr("Не выбрана или отсутствует трасса коэффициента передачи, сохранение "
                   "невозможно!"));
            return false;
        }
        m_saveDialog.filter = Tr(kS2PFilter);
        // The filter follows the choice: reflection alone starts with S1P but can become S2P,
        // transmission alone allows S2P only, and both together start with S2P, entry 2 of the
        // combined list.
        m_saveDialog.filterIndex = 1;
    } else if (t < 0) {
        m_saveDialog.filter = Tr(kS1PS2PFilter);
        m_saveDialog.filterIndex = 1;
    } else if (r < 0) {
        m_saveDialog.filter = Tr(kS2PFilter);
        m_saveDialog.filterIndex = 1;
    } else {
        m_saveDialog.filter = Tr(kS1PS2PFilter);
        m_saveDialog.filterIndex = 2;
    }
    return true;
}

void CPropPageSParameters::SelectTraceFrameOKClick()
{
    if (!m_selectForm)
        return;
    // The result stays 0 until the choice has passed the checks, so on each early return the
    // dialog remains open for another choice.
    m_selectForm->SetModalResult(0);
    int r = -1, t = -1;
    m_selectForm->GetSelection(r, t);
    QWidget* owner = m_selectForm->GetHandle();
    // Both are list indices less one, so -1 means "(Нет)" or nothing selected.
    if (r < 0 && t < 0) {
        Box(owner, MsgIcon::Error, "Сохранение S2P",
            Tr("Необходимо выбрать трассы для сохранения."));
        return;
    }
    const std::string none = Tr("(Нет)");
    std::string reflection = m_reflectionTrace.empty() ? none : m_reflectionTrace;
    std::string transmission = m_transmissionTrace.empty() ? none : m_transmissionTrace;
    // Clears this mark on all shots first, the complex ones included, so that an earlier failed
    // attempt leaves nothing marked behind.
    for (std::size_t i = 0; i < m_shots.size(); ++i)
        SetTraceUsing(static_cast<int>(i), false, m_forSweep);
    int reflections = 0, transmissions = 0;
    bool reflectionChosen = false, transmissionChosen = false;
    for (std::size_t i = 0; i < m_shots.size(); ++i) {
        CTraceShot& shot = *m_shots[i];
        if (!shot.trace || Contains(SourceQuantity(shot.trace), "Cmplx"))
            continue;
        if (shot.sPosition == 1 || shot.sPosition == 5) {
            // The counter goes up for each listed trace, whether chosen or not. With r = 1 the
            // second reflection or noise trace is taken; r = -1 matches none.
            if (reflections++ == r) {
                SetTraceUsing(static_cast<int>(i), true, m_forSweep);
                reflection = shot.trace->GetName();
                reflectionChosen = true;
            }
        } else if (shot.sPosition == 2) {
            if (transmissions++ == t) {
                SetTraceUsing(static_cast<int>(i), true, m_forSweep);
                transmission = shot.trace->GetName();
                transmissionChosen = true;
            }
        }
    }
    if (!TraceCheck(owner))
        return;
    // The names are remembered only after the check, and a list left at "(Нет)" is remembered as
    // such. The next choice preselects from them.
    m_reflectionTrace = reflectionChosen ? reflection : none;
    m_transmissionTrace = transmissionChosen ? transmission : none;
    m_selectForm->SetModalResult(1);
}

// Sets the mark for the series or for the single file and leaves the other one alone. An index
// outside the shots is ignored.
void CPropPageSParameters::SetTraceUsing(int index, bool use, bool forSweep)
{
    if (index < 0 || static_cast<std::size_t>(index) >= m_shots.size())
        return;
    CTraceShot& shot = *m_shots[static_cast<std::size_t>(index)];
    (forSweep ? shot.forSweep : shot.forFile) = use ? 1 : 0;
}

// Compares the marked traces with the first marked one. Point counts are left out for a series,
// whose data are read later at each sweep end; for a single save a differing or zero count is put
// to the user, and the answer is the result. Differing frequency limits, compared exactly, make
// the save impossible.
bool CPropPageSParameters::TraceCheck(QWidget* ownerWindow)
{
    QWidget* owner = ownerWindow ? ownerWindow : ChartWindow();
    const CTraceShot* reference = nullptr;
    for (const auto& shot : m_shots) {
        // Either mark is enough. A shot whose trace has been deleted is passed over, so the
        // pointers used below are not null.
        if (!(shot->forFile || shot->forSweep) || !shot->trace)
            continue;
        if (!reference) {
            reference = shot.get();
        }
        if (!shot->forSweep &&
            (shot->trace->Count() != reference->trace->Count() || shot->trace->Count() == 0))
            return Box(owner, MsgIcon::Warning, "Сохранение S2P",
                       Tr("Одна или несколько трасс не заполнены данными, либо содержат "
                          "различное количество точек.\nПродолжить сохранение?"),
                       MsgButtons::YesNo) == MsgResult::Yes;
        if (shot->trace->GetStimulusStart() != reference->trace->GetStimulusStart() ||
            shot->trace->GetStimulusStop() != reference->trace->GetStimulusStop()) {
            Box(owner, MsgIcon::Error, "Сохранение S2P",
                Tr("Частотные диапазоны трасс отличаются, сохранение невозможно!"));
            return false;
        }
    }
    if (!reference) {
        Box(owner, MsgIcon::Warning, "Сохранение S2P",
            Tr("Не найдены трассы для сохранения, сохранение невозможно!"));
        return false;
    }
    return true;
}

// Collects the marked traces into one matrix of frequency, dB and angle columns and writes it with
// the comment as heading. Returns 1 without writing when no S-parameter trace is marked, otherwise
// the writer's code, negative on failure. A series reads the live traces, a single save the copies
// in the shots. Boxes and the parameter query occur for one-port files only.
int CPropPageSParameters::TracesToFile(const std::string& fileName, const std::string& comment,
                                       bool onePort, bool afterSweep, bool quiet)
{
    auto used = [afterSweep](const CTraceShot& s) {
        return (afterSweep ? s.forSweep : s.forFile) != 0;
    };
    auto count = [afterSweep](const CTraceShot& s) {
        return afterSweep ? static_cast<int>(s.trace->SrcSize()) : s.count;
    };
    auto value = [afterSweep](const CTraceShot& s, int k, int j) {
        if (afterSweep)
            return j < static_cast<int>(s.trace->SrcSize())
                       ? s.trace->SrcValue(static_cast<DiagramKit::EDataValueType>(k),
                                           static_cast<unsigned>(j))
                       : 0.0;
        // An index past the end gives 0 instead of a read outside the copy.
        return j < s.count ? s.data[k][j] : 0.0;
    };

    // The place of the one parameter a one-port file holds, S11 unless complex traces say
    // otherwise.
    int chosen = 1;
    if (onePort) {
        bool warned = false, s11 = false, s22 = false;
        for (const auto& shot : m_shots) {
            if (!shot->trace)
                continue;
            const bool complex = Contains(SourceQuantity(shot->trace), "Cmplx");
            // One warning per save, naming the first marked scalar trace that is not a reflection.
            if (!quiet && !warned && used(*shot) && shot->sPosition != 1 && !complex) {
                warned = true;
                Box(ChartWindow(), MsgIcon::Warning, "Сохранение S2P",
                    FormatArgs(Tr("В формате S1P данные трассы \"%0\" не будут сохранены"),
                               shot->trace->GetName()));
            }
            if (complex && shot->sPosition == 1) {
                s11 = true;
                chosen = 1;
            } else if (complex && shot->sPosition == 4) {
                s22 = true;
                chosen = 4;
            }
        }
        if (s11 && s22) {
            TFormSQuery query(ChartWindow());
            // Asks only if both complex reflections exist. Everything but S11, also a query closed
            // without a selection, gives S22.
            chosen = query.Execute() == 1 ? 1 : 4;
        }
    }

    PLCore::CSimpleMatrix data, noise;
    bool haveData = false, haveNoise = false;
    for (const auto& shot : m_shots) {
        const CTraceShot& s = *shot;
        if (!used(s) || !s.trace || s.sPosition < 1)
            continue;
        if (onePort && s.sPosition != chosen)
            continue;
        const bool complex = Contains(SourceQuantity(s.trace), "Cmplx");
        if (s.sPosition <= 4) {
            // The first trace used sets the rows and the frequency column for the whole file.
            // Longer traces are cut to that length, and where a shorter one ends the prepared
            // values remain.
            if (!haveData) {
                haveData = true;
                const int rows = count(s);
                // The frequency and two columns for each parameter: one parameter needs 3 columns,
                // four need 9.
                const std::uint32_t cols = onePort ? 3 : 9;
                data.SetSize(cols, static_cast<std::uint32_t>(rows));
                for (int j = 0; j < rows; ++j) {
                    const auto row = static_cast<std::uint32_t>(j);
                    data.SetValue(0, row, value(s, 0, j));
                    // A parameter no trace fills is written as a zero magnitude.
                    for (std::uint32_t c = 1; c < cols; c += 2)
                        data.SetValue(c, row, -std::numeric_limits<double>::infinity());
                }
            }
            // The file's own form, dB and angle: a level in dB is written as it stands, however
            // far beyond the range of a linear magnitude.
            const unsigned p = onePort ? 1 : s.sPosition;
            const int rows = std::min<int>(count(s), static_cast<int>(data.Rows()));
            for (int j = 0; j < rows; ++j) {
                const auto row = static_cast<std::uint32_t>(j);
                if (complex) {
                    // Re 0 and im 0.5 give about -6.02 dB and 90 degrees. A zero magnitude gets
                    // the same minus infinity as a parameter without a trace.
                    const double re = value(s, 1, j), im = value(s, 2, j);
                    const double magnitude = std::sqrt(re * re + im * im);
                    data.SetValue(2 * p - 1, row,
                                  magnitude == 0 ? -std::numeric_limits<double>::infinity()
                                                 : 20 * std::log10(magnitude));
                    data.SetValue(2 * p, row, std::atan2(im, re) * 180 / kPi);
                } else {
                    data.SetValue(2 * p - 1, row, value(s, 1, j));
                    // A scalar trace knows no phase, so its angle is written as 0.
                    data.SetValue(2 * p, row, 0.0);
                }
            }
        } else if (s.sPosition == 5) {
            // The noise block has its own rows and frequencies, taken from the first noise trace
            // and independent of the S-parameter data.
            if (!haveNoise) {
                haveNoise = true;
                const int rows = count(s);
                noise.SetSize(5, static_cast<std::uint32_t>(rows));
                for (int j = 0; j < rows; ++j)
                    noise.SetValue(0, static_cast<std::uint32_t>(j), value(s, 0, j));
            }
            const int rows = std::min<int>(count(s), static_cast<int>(noise.Rows()));
            for (int j = 0; j < rows; ++j)
                noise.SetValue(1, static_cast<std::uint32_t>(j), value(s, 1, j));
        }
        // A one-port file holds one trace; the first that matches is written.
        if (onePort)
            break;
    }
    // Noise alone makes no file.
    if (!haveData)
        return 1;
    std::string text = comment;
    // The user's comment comes first and the column heading on a line of its own below it;
    // LoadDataFromFile later looks for "S22" in this text to recognise a one-port file.
    if (!text.empty())
        text += "\n";
    text += onePort ? FormatArgs("Frequency\tS%0%0\n", chosen == 1 ? "1" : "2")
                    : std::string("Frequency\tS11\tS21\tS12\tS22\n");
    const std::string name = WithTouchstoneExtension(fileName, onePort ? 1 : 2);
    return PLCore::SaveTouchstoneDb(name.c_str(), &data, text.c_str(),
                                    noise.Cols() > 0 ? &noise : nullptr);
}

// ---------------------------------------------------------------- save after each sweep

DiagramKit::CFilterSParams* CPropPageSParameters::FindSParamsFilter(TraceInterface* trace)
{
    if (!trace)
        return nullptr;
    for (unsigned i = trace->GetFilterCount(); i-- > 0;)
        if (auto* filter = dynamic_cast<DiagramKit::CFilterSParams*>(trace->GetFilter(i)))
            return filter;
    return nullptr;
}

void CPropPageSParameters::SaveAfterSweepButtonClick()
{
    if (!TakeSnapshots())
        return;
    // Set only while the choice is open, so that its OK handler marks the shots for the series.
    m_forSweep = true;
    const bool chosen = SelectTraceFrameCall(m_comment);
    m_forSweep = false;
    if (!chosen)
        return;
    // Ends an earlier run's hooks and sets the counters to 0 before new hooks are added; the hooks
    // would otherwise mix in m_hooks.
    ClearFilters();
    // The form works on copies, so a cancelled dialog or a count of zero or less leaves the stored
    // settings as they were.
    std::string path = m_path, baseName = m_baseName;
    int mode = m_saveMode, count = m_sweepCount;
    if (!m_saveAfterSweepForm)
        m_saveAfterSweepForm = std::make_unique<TSaveAfterSweepForm>();
    if (!m_saveAfterSweepForm->Execute(path, baseName, mode, count) || count <= 0) {
        EndRun();
        return;
    }
    m_path = path;
    m_baseName = baseName;
    m_saveMode = mode;
    m_sweepCount = count;
    if (Control())
        Control()->SetDiagramString("WorkingDir", m_path);
    for (const auto& shot : m_shots) {
        if (!shot->forSweep || !shot->trace)
            continue;
        // A marked trace without such a filter is still written to each file, but it neither
        // reports sweep ends nor tells of its deletion.
        DiagramKit::CFilterSParams* filter = FindSParamsFilter(shot->trace);
        if (!filter)
            continue;
        // A memory trace never ends a sweep: it is written as it stands and only watched, so
        // that its deletion ends the run.
        const bool measuring = shot->trace->GetTraceType() == "Measuring";
        filter->SetEndSweepEvent(measuring ? &OnEndSweep : nullptr, this, &OnFilterDestroyed);
        m_hooks.push_back({filter, shot->trace, measuring});
        // Counts measuring hooks only: it is the number of sweep ends EndSweep waits for, and a
        // memory trace would never supply its share.
        if (measuring)
            ++m_hookCount;
    }
    if (m_hookCount == 0) {
        ClearFilters();
        Box(ChartWindow(), MsgIcon::Warning, "Сохранение S2P",
            Tr("Ни одна из выбранных трасс не сообщает о конце развёртки (нет фильтра SPARAMS "
               "у трасс измерения), сохранение после развёрток невозможно."));
        return;
    }
    // Mode 1 writes a set number of files and shows its progress. In another mode the count starts
    // over and the run goes on until it is ended.
    if (m_saveMode == 1) {
        if (!m_progressForm)
            m_progressForm = std::make_unique<TProgressMessageForm>();
        m_progressForm->Start(m_sweepCount);
        m_progressForm->show();
    }
}

void CPropPageSParameters::OnEndSweep(void* owner, DiagramKit::CFilterSParams* sender)
{
    static_cast<CPropPageSParameters*>(owner)->EndSweep(sender);
}

// Called while a hooked filter is being destroyed. It removes the hook, marks the trace as lost
// and, if that was the last measuring hook, ends the run from the UI loop. While other measuring
// hooks remain, the next EndSweep ends it instead. A filter without a hook is ignored.
void CPropPageSParameters::OnFilterDestroyed(void* owner, DiagramKit::CFilterSParams* sender)
{
    auto* page = static_cast<CPropPageSParameters*>(owner);
    auto hook = std::find_if(page->m_hooks.begin(), page->m_hooks.end(),
                             [&](const SHook& h) { return h.filter == sender; });
    if (hook == page->m_hooks.end())
        return;
    // The shot's trace is gone: a trace made later at its address is not it.
    for (const auto& shot : page->m_shots)
        if (shot->forSweep && shot->trace == hook->trace)
            shot->trace = nullptr;
    // Told from the filter's destructor, which has already dropped its handler.
    const bool measuring = hook->measuring;
    // ClearFilters calls into each filter in the list, so the dying one must leave it now. The
    // hook's fields are read before this line, because erasing makes the iterator invalid.
    page->m_hooks.erase(hook);
    page->m_traceLost = true;
    if (measuring)
        --page->m_hookCount;
    if (page->m_hookCount > 0)
        return;
    // No hooked trace is left to tell of a sweep end: the run ends once the deletion is over.
    QMetaObject::invokeMethod(
        page->m_queue.get(),
        [page] {
            // ClearFilters resets the flag, so if the run has ended or another has begun by the
            // time this is called, nothing happens. The call is bound to m_queue, and Qt drops it
            // if the page, with its queue object, is destroyed first.
            if (page->m_traceLost && !page->CheckTraceExist())
                page->EndRun();
        },
        Qt::QueuedConnection);
}

// Runs at each sweep end of a hooked measuring trace and writes the next file of the series once
// the whole round is in. It may end the run itself, after which the counters are back at 0.
void CPropPageSParameters::EndSweep(void*)
{
    if (m_hookCount <= 0)
        return;
    // Counts calls until there is one for each measuring hook: with two traces the first call
    // gives 1 < 2 and returns, the second writes the file. After a trace is lost the round can no
    // longer be relied on, so the call goes straight on to the check that ends the run.
    if (!m_traceLost && ++m_endSweepCalls < m_hookCount)
        return;
    m_endSweepCalls = 0;
    // Closing the progress window stops the series: the count is set as if all files were written,
    // so nothing more is saved and the run ends below.
    if (m_progressForm && !m_progressForm->isVisible())
        m_savedCount = m_sweepCount;
    // The run's boxes are queued on the UI loop, never shown from here: this handler runs inside
    // the trace's data path, which a box's loop would leave open to the scheme's stop (the trace,
    // the filter and the page destroyed under it) and to sweep ends arriving meanwhile.
    if (m_savedCount < m_sweepCount) {
        // Must come before the writing, because TracesToFile reads the live traces through the
        // pointers kept in the shots.
        if (!CheckTraceExist()) {
            EndRun();
            return;
        }
        const std::string fileName = SeriesFileName(m_path, m_baseName, m_savedCount + 1);
        // Always a two-port file read from the live traces. With onePort false none of the boxes
        // or the query in TracesToFile can open, which this handler depends on.
        if (TracesToFile(fileName, m_comment, false, true, false) < 0) {
            EndRun();
            QueueBox(ChartWindow(), "Сохранение S2P",
                     FormatArgs(Tr("Не удалось записать файл \"%0\"."),
                                WithTouchstoneExtension(fileName, 2)));
            return;
        }
        ++m_savedCount;
        if (m_progressForm)
            m_progressForm->Step(m_savedCount);
    }
    if (m_savedCount >= m_sweepCount) {
        // In mode 1 the run is complete. Otherwise numbering begins again and the earlier files
        // are written over: with a count of 1, each round rewrites the file numbered 00001.
        if (m_saveMode == 1)
            EndRun();
        else
            m_savedCount = 0;
    }
}

// The hooks go first, so no sweep end can reach the page while the progress window is being
// removed.
void CPropPageSParameters::EndRun()
{
    ClearFilters();
    m_progressForm.reset();
}

void CPropPageSParameters::ClearFilters()
{
    // Needs each filter in the list to be alive, which OnFilterDestroyed ensures by taking out
    // those being destroyed.
    for (const SHook& hook : m_hooks)
        hook.filter->ClearEndSweepEvent();
    m_hooks.clear();
    m_hookCount = 0;
    m_savedCount = 0;
    m_endSweepCalls = 0;
    m_traceLost = false;
}

void CPropPageSParameters::QueueBox(QWidget* owner, const char* caption, const std::string& text)
{
    // Becomes null if the window is destroyed before the box is shown; the box then has no owner.
    // The page is not captured, so the box does not need it. The caption is kept as a bare pointer
    // and must outlive the call, as string literals do.
    QPointer<QWidget> window(owner);
    Platform::UiDispatcher::current().post(
        [window, caption, text] { Box(window.data(), MsgIcon::Error, caption, text); });
}

// Tells whether each trace marked for the series is still in one of the diagrams. Stops at the
// first that is not, queues a message and returns false; ending the run is left to the caller.
// Without a diagram control no trace counts as present.
bool CPropPageSParameters::CheckTraceExist()
{
    DiagramKit::DiagramControlInterface* control = Control();
    auto exists = [control](TraceInterface* trace) {
        if (!trace || !control)
            return false;
        for (int i = 0; i < control->GetDiagramCount(); ++i) {
            DiagramKit::DiagramInterface* diagram = control->GetDiagram(static_cast<unsigned>(i));
            if (!diagram)
                continue;
            for (unsigned k = 0; k < diagram->GetTraceCount(); ++k)
                if (diagram->Trace(k) == trace)
                    return true;
        }
        return false;
    };
    for (const auto& shot : m_shots) {
        if (!shot->forSweep || exists(shot->trace))
            continue;
        // Leaves no pointer to a deleted trace in the shot; the other methods pass over shots with
        // a null trace.
        shot->trace = nullptr;
        QueueBox(ChartWindow(), "Ошибка",
                 Tr("Одна из трасс выбранных для поточного сохранения была удалена. Дальнейшее "
                    "сохранение невозможно."));
        return false;
    }
    return true;
}

} // namespace SheetSParams

DIAGRAMKIT_EXPORT_PLUGIN(DiagramKit::CPropPageBase, SheetSParams::CPropPageSParameters,
                         "TOUCHSTONE", "PROPPAGE")
