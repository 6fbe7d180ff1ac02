/*
 * Implements a trace that keeps its own copy of points taken from another trace, a table file or
 * saved XML. All of these routes end in ProcessCopies, which passes private buffers to
 * ProcessData, so the base class handles them like an incoming block. Quantities and filters are
 * set up before the points are handed over. The origin is kept as plain text in m_SourceTrace,
 * m_SourceDiagram and m_FileName, which feed the info string and the lookup in GetSource.
 */
#include "DiagramKit/TraceStatic.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <sstream>
#include <stdexcept>

#include "DiagramKit/DiagCommonLib.h"
#include "DiagramKit/DiagPacketTypes.h"
#include "DiagramKit/FilterBase.h"
#include "DiagramKit/Measurement.h"
#include "DiagramKit/TraceHost.h"
#include "OrbelanCommon/Diagnostics.h"
#include "OrbelanCommon/Matrix.h"
#include "OrbelanCommon/XMLLibrary.h"
#include "Platform/Dialogs.h"
#include "Platform/Translate.h"
#include "common/DiagBox.h"

namespace DiagramKit {

namespace {

constexpr const char* kUnit = "TraceStatic";

// Callers pass the untranslated literal, because the lookup of the translation happens here.
void ShowLoadWarning(const char* text)
{
    ShowBox(Platform::MsgIcon::Warning,
            Platform::Translate(DIAGRAMKIT_DOMAIN, "Ошибка при открытии трассы"),
            Platform::Translate(DIAGRAMKIT_DOMAIN, text));
}

// The words VectorToText writes for values that are not finite.
bool NonFiniteFromText(const std::string& word, double& value)
{
    // A signed nan is accepted as well, and its sign is dropped.
    if (word == "nan" || word == "NaN" || word == "-nan") {
        value = std::numeric_limits<double>::quiet_NaN();
        return true;
    }
    if (word == "inf" || word == "+inf") {
        value = std::numeric_limits<double>::infinity();
        return true;
    }
    if (word == "-inf") {
        value = -std::numeric_limits<double>::infinity();
        return true;
    }
    // The value is left untouched here, so the caller can go on and parse the word as an ordinary
    // number.
    return false;
}

// The blank-separated numbers of a "data" vector ("." and "," both decimal separators;
// "nan", "inf" and "-inf" as written). Reading stops at the first word that is not a number.
std::vector<double> VectorFromText(const std::string& text)
{
    std::vector<double> values;
    std::istringstream words(text);
    std::string word;
    while (words >> word) {
        double value = 0.0;
        if (NonFiniteFromText(word, value)) {
            values.push_back(value);
            continue;
        }
        try {
            values.push_back(StrToDouble(word.c_str()));
        } catch (const std::invalid_argument&) {
            // Numbers read before the bad word are kept: "1 2 x 4" gives 1 and 2, and the 4 is
            // lost.
            break;
        }
    }
    return values;
}

// Counterpart of VectorFromText. NaN is spelled out here, while other values, infinities included,
// go through StoredNumberText. The blank goes before each value but the first, so an empty vector
// gives an empty string.
std::string VectorToText(const std::vector<double>& values)
{
    std::string text;
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (i)
            text += ' ';
        text += std::isnan(values[i]) ? std::string("nan") : StoredNumberText(values[i]);
    }
    return text;
}

} // namespace

// The base class already has the diagram; the second pass through SetDiagram is what gives a new
// trace its default name.
CTraceStatic::CTraceStatic(ITraceHost* diagram) : CTraceMathSource(diagram)
{
    SetDiagram(diagram);
}

CTraceStatic::~CTraceStatic() = default;

std::string CTraceStatic::GetTraceType()
{
    return "Memory";
}

bool CTraceStatic::IsFixedRef()
{
    return false;
}

// The default name is given only with a host present and while the name is still empty, so a named
// trace keeps its name when it moves to another diagram.
void CTraceStatic::SetDiagram(ITraceHost* diagram)
{
    ExSetDiagram(diagram);
    if (GetHost() && GetName().empty())
        SetName(Platform::Translate(DIAGRAMKIT_DOMAIN, "П"));
}

std::string CTraceStatic::OwnDiagramName()
{
    DiagramInterface* diagram = GetDiagram();
    return diagram ? diagram->GetName() : std::string();
}

// Only kind 1 gets the origin in front of the base text. A source trace "S21" on a diagram "D2"
// gives "S21 (D2) " plus the base text; the diagram is dropped when it is empty or is this trace's
// own. A source trace takes precedence over a file name.
std::string CTraceStatic::GetStringInfo(int kind)
{
    const std::string base = CTraceMathSource::GetStringInfo(kind);
    if (kind != 1)
        return base;
    if (!m_SourceTrace.empty()) {
        std::string text = m_SourceTrace + " ";
        if (!m_SourceDiagram.empty() && m_SourceDiagram != OwnDiagramName())
            text += "(" + m_SourceDiagram + ") ";
        return text + base;
    }
    if (!m_FileName.empty())
        return m_FileName + " " + base;
    return base;
}

// The answer is no for each channel, even the one returned by Measurement(), because the points
// here are stored copies.
bool CTraceStatic::IsMeasurementUsed(CMeasurement*)
{
    return false;
}

// True only for this trace's own channel, and only while the trace is shown and listed by its
// host; a negative index means that the host does not hold it.
bool CTraceStatic::IsMeasurementVisible(CMeasurement* measurement)
{
    return measurement && measurement == Measurement() && GetVisible() && GetHost() &&
           GetHost()->GetTraceIndex(this) >= 0;
}

// Looks the source up by name on each call and keeps no pointer, so a source deleted in the
// meantime cannot leave a dangling one. An empty or matching diagram name means the search stays
// on the own diagram.
TraceInterface* CTraceStatic::GetSource()
{
    if (m_SourceTrace.empty())
        return nullptr;
    DiagramInterface* diagram = GetDiagram();
    if (diagram && !m_SourceDiagram.empty() && m_SourceDiagram != diagram->GetName()) {
        DiagramControlInterface* control = diagram->GetControl();
        // Cleared before the search so that an unknown diagram name ends in nullptr and does not
        // fall back to a trace of the same name on the own diagram.
        diagram = nullptr;
        for (int i = 0; control && i < control->GetDiagramCount(); ++i) {
            DiagramInterface* d = control->GetDiagram(static_cast<unsigned>(i));
            if (d && d->GetName() == m_SourceDiagram) {
                diagram = d;
                break;
            }
        }
    }
    return diagram ? diagram->Trace(m_SourceTrace.c_str()) : nullptr;
}

void CTraceStatic::FixHorizAxis(bool fixed)
{
    m_FixedHorizAxis = fixed;
    SetOwnHorizAxis(fixed);
}

bool CTraceStatic::IsFixedHorizAxis()
{
    return m_FixedHorizAxis;
}

void CTraceStatic::ProcessDataEx(bool& restart, int& size, int& offset, int& count, double*& x,
                                 double*& y, double*& z)
{
    ProcessData(restart, size, offset, count, x, y, z);
}

// Marks the time spent in the base processing, so that SetCoorSystemType can tell a change made
// from inside it from one made outside.
void CTraceStatic::ProcessData(bool& restart, int& size, int& offset, int& count, double*& x,
                               double*& y, double*& z)
{
    // Only the outermost call clears the flag; a nested call would otherwise end the marked
    // section while the outer one is still running.
    const bool outer = !m_Processing;
    m_Processing = true;
    CTraceMathSource::ProcessData(restart, size, offset, count, x, y, z);
    if (outer)
        m_Processing = false;
}

// Outside processing, a real change of type asks for a filter update when there are source points
// but no resulting ones. Within ProcessData this is skipped, since the points are still being
// worked on.
bool CTraceStatic::SetCoorSystemType(ECoorSystemType type)
{
    const ECoorSystemType before = GetCoorSystemType();
    const bool result = CTraceMathSource::SetCoorSystemType(type);
    if (result && !m_Processing && GetCoorSystemType() != before && Count() == 0 && SrcSize() > 0)
        FilterParametersUpdated(true);
    return result;
}

// ProcessData takes writable pointers by reference, so the caller's const arrays are copied first.
// This also lets Deserialize pass the trace's own m_Data without the processing writing into the
// arrays it reads from. A null z means that there is no third column.
void CTraceStatic::ProcessCopies(bool restart, int count, const double* x, const double* y,
                                 const double* z)
{
    // A negative count is treated as zero for the allocation and the copy loop.
    const auto n = static_cast<std::size_t>(count > 0 ? count : 0);
    double* bx = new double[n];
    double* by = new double[n];
    double* bz = z ? new double[n] : nullptr;
    for (std::size_t i = 0; i < n; ++i) {
        bx[i] = x[i];
        by[i] = y[i];
        if (bz)
            bz[i] = z[i];
    }
    // The whole set goes as one block: 201 points give size 201, offset 0 and block count 201.
    int size = count;
    int offset = 0;
    int blockCount = count;
    ProcessData(restart, size, offset, blockCount, bx, by, bz);
    delete[] bx;
    delete[] by;
    delete[] bz;
}

// With raw set, takes the source points of the other trace, otherwise its processed ones. The old
// values are cleared first, so a null source leaves this trace without points.
void CTraceStatic::SetValues(TraceInterface* source, bool raw)
{
    ClearValues();
    if (!source)
        return;
    const unsigned n = raw ? source->SrcSize() : source->Count();
    // Raw points have a third value when the source quantity name contains "Cmplx"; for processed
    // points the coordinate system decides.
    const bool withZ =
        raw ? source->GetSrcQuantity(dvtResponse).find("Cmplx") != std::string::npos
            : (source->GetCoorSystemType() == cstSmith || source->GetCoorSystemType() == cstPoints);
    std::vector<double> x(n), y(n), z(withZ ? n : 0);
    for (unsigned i = 0; i < n; ++i) {
        x[i] = raw ? source->SrcValue(dvtStimulus, i) : source->Value(dvtStimulus, i, false);
        y[i] = raw ? source->SrcValue(dvtResponse, i) : source->Value(dvtResponse, i, false);
        if (withZ)
            z[i] = raw ? source->SrcValue(dvtExtraResponse, i)
                       : source->Value(dvtExtraResponse, i, false);
    }
    ProcessCopies(false, static_cast<int>(n), x.data(), y.data(), withZ ? z.data() : nullptr);
}

// Copies the points of another trace and, unless only stpData is asked for, its quantities,
// channel and scale too. stpNew also gives this trace a new name. The order matters: quantities
// and filters are prepared first, then SetValues sends the points through them.
void CTraceStatic::Remember(TraceInterface* source, EStaticTraceParams what)
{
    auto* trace = dynamic_cast<CTrace*>(source);
    if (!trace) {
        PLCore::Assert("pTrace!=NULL", kUnit, "CTraceStatic::Remember");
        return;
    }
    m_SourceTrace = trace->GetName();
    DiagramInterface* sourceDiagram = trace->GetDiagram();
    m_SourceDiagram = sourceDiagram ? sourceDiagram->GetName() : std::string();
    m_FileName.clear();
    BlockUpdate(true);
    // Without accumulated data the source points are copied and the filters here repeat the work.
    // Otherwise the processed points are copied, and the matching dynamic filters are switched off
    // below so that they do not act twice.
    const bool raw = !trace->HasAccumulatedData();
    if (what == stpData) {
        // A points-only refresh is widened to stpAll when the channel or quantity differs, as the
        // new points would not fit the current settings. In the processed case the other trace's
        // displayed quantity is compared with the source quantity here, because that is where it
        // gets stored.
        const bool otherQuantity =
            raw ? trace->GetSrcQuantity(dvtResponse) != GetSrcQuantity(dvtResponse)
                : trace->GetQuantity(dvtResponse) != GetSrcQuantity(dvtResponse);
        if (trace->Measurement() != Measurement() || otherQuantity)
            what = stpAll;
    }
    if (what == stpNew) {
        // The own name is emptied first, so that a host comparing the names of its traces does not
        // find the old one taken.
        SetName("");
        if (GetHost())
            SetName(GetHost()->UniqueTraceName(trace->GetName() + "_" +
                                               Platform::Translate(DIAGRAMKIT_DOMAIN, "П")));
    }
    if (what != stpData) {
        if (raw) {
            SetSrcQuantity(dvtResponse, trace->GetSrcQuantity(dvtResponse).c_str());
            SetSrcQuantity(dvtStimulus, trace->GetSrcQuantity(dvtStimulus).c_str());
        } else {
            // The displayed quantity of the other trace becomes the source quantity here, since
            // the copied points are already converted to it.
            SetSrcQuantity(dvtResponse, trace->GetQuantity(dvtResponse).c_str());
            SetSrcQuantity(dvtStimulus, trace->GetQuantity(dvtStimulus).c_str());
            SetCoorSystemType(trace->GetCoorSystemType());
        }
        m_FixedHorizAxis = false;
        SetMeasurement(trace->Measurement());
    }
    BlockUpdate(false);
    const std::vector<SFilterStruct>& theirs = trace->Filters();
    const std::vector<SFilterStruct>& ours = Filters();
    // Filters are paired by position, up to the end of the shorter list, so both traces need the
    // same filter order for the settings to match.
    for (std::size_t i = 0; i < theirs.size() && i < ours.size(); ++i) {
        if (!dynamic_cast<CDynamicFilter*>(theirs[i].filter))
            continue;
        if (raw)
            ours[i].filter->Assign(theirs[i].filter);
        else if (ours[i].filter->GetEnabled())
            ours[i].filter->SetEnabled(false, false);
    }
    if (what != stpData) {
        BlockUpdate(true);
        SetScale(trace->GetScaleRef(), trace->GetScaleDiv());
        SetRefPosition(trace->GetRefPosition());
        BlockUpdate(false);
    }
    FiltersTraceChanged();
    bool changed = true;
    FiltersTraceMeasurementChanged(changed, static_cast<EMeasureParam>(0));
    Update();
    SetValues(trace, raw);
    // An own horizontal axis is taken over only along with processed points and settings. Its
    // range and quantity are set after the points are in, and only if the other trace has such an
    // axis.
    if (what != stpData && !raw) {
        SetOwnHorizAxis(trace->GetOwnHorizAxis());
        if (trace->GetOwnHorizAxis()) {
            SetStimulusRange(trace->GetStimulusStart(), trace->GetStimulusStop());
            SetSrcQuantity(dvtStimulus, trace->GetQuantity(dvtStimulus).c_str());
        }
    }
}

// Returns 0 on success, the reader's own code when reading fails, or -1 for a table that does not
// fit. All checks come before the first change to the trace, so a refused file leaves the old
// points and origin in place.
int CTraceStatic::Load(const std::string& fileName, ETraceFileType type)
{
    CDoubleMatrix table;
    const int result =
        PLCore::LoadCustomMatrixFromFile(&table, fileName.c_str(), nullptr, 0, false);
    if (result != 0)
        return result;
    const std::uint32_t rows = table.Rows();
    const std::uint32_t cols = table.Cols();
    if (cols <= 1) {
        ShowLoadWarning("Неверный формат файла.");
        return -1;
    }
    if (cols > 3) {
        ShowLoadWarning("Таблица трассы должна содержать 2-3 столбца.");
        return -1;
    }
    // A Smith point needs two response values besides the stimulus, hence three columns.
    if (cols == 2 && GetQuantity(dvtResponse) == "Smith") {
        ShowLoadWarning(
            "Недостаточно данных в файле для отображения в текущем формате трассы.\r\n");
        return -1;
    }
    MeasurementInterface* m = Measurement();
    // Display units are turned into base units by the channel's multiplier: with a multiplier of
    // 1000, a stimulus of 2.5 becomes 2500. Without a channel, or for a stimulus other than
    // frequency, the column stays as read.
    if (type == tftDisplayUnits && m && StimulusIsFrequency(GetQuantity(dvtStimulus))) {
        const auto multiplier = static_cast<double>(m->GetStimulusMultiplier());
        double* x = table[0];
        for (std::uint32_t i = 0; i < rows; ++i)
            x[i] *= multiplier;
    }
    m_SourceTrace.clear();
    m_SourceDiagram.clear();
    // Only the part after the last slash is kept: "/data/run/a.txt" is shown as "a.txt".
    const std::size_t slash = fileName.find_last_of('/');
    m_FileName = slash == std::string::npos ? fileName : fileName.substr(slash + 1);
    // The file holds values in the quantity now displayed, so that quantity becomes the source
    // one. Dynamic filters are reset before the points arrive.
    SetSrcQuantity(dvtResponse, GetQuantity(dvtResponse).c_str());
    for (const SFilterStruct& f : Filters())
        if (auto* dynamic = dynamic_cast<CDynamicFilter*>(f.filter))
            dynamic->Reset();
    ProcessCopies(true, static_cast<int>(rows), table[0], table[1], cols == 3 ? table[2] : nullptr);
    FilterParametersUpdated(true);
    return 0;
}

// Points are copied only from another static trace, and then the processed ones. The origin is
// cleared afterwards, so GetSource finds nothing for the copy.
void CTraceStatic::Assign(CTrace* source)
{
    CTraceMathSource::Assign(source);
    if (auto* other = dynamic_cast<CTraceStatic*>(source)) {
        SetValues(other, false);
        m_SourceTrace.clear();
        m_SourceDiagram.clear();
    }
}

int CTraceStatic::Serialize(PLCore::CXmlNode element, const char* unused)
{
    CTraceMathSource::Serialize(element, unused);
    PLCore::AddAttribute(element, "source", m_SourceTrace.c_str());
    PLCore::AddAttribute(element, "source_diagram", m_SourceDiagram.c_str());
    PLCore::AddAttribute(element, "format", GetSrcQuantity(dvtResponse).c_str());
    MeasurementInterface* m = Measurement();
    // The range is saved only for an own axis whose quantity differs from the channel's, or when
    // there is no channel. Deserialize takes the presence of both ends as the sign of an own axis.
    if (GetOwnHorizAxis() && (!m || GetQuantity(dvtStimulus) != m->GetStimulusQuantity())) {
        PLCore::AddAttribute(element, "stimulus_start", GetStimulusStart());
        PLCore::AddAttribute(element, "stimulus_stop", GetStimulusStop());
        PLCore::AddAttribute(element, "stimulus_quantity", GetQuantity(dvtStimulus).c_str());
    }
    // Source points are saved, not processed ones. With no points the data element is left out,
    // which Deserialize accepts as an empty trace.
    const unsigned n = SrcSize();
    if (n == 0)
        return 0;
    PLCore::CXmlNode data = PLCore::AddElement(element, "data");
    const char* names[] = {"X", "Y", "Z"};
    const int kinds = m_HasExtraResponse ? 3 : 2;
    // The index serves both as the value kind and as the position in names, so the vectors are
    // written in the order X, Y, Z that Deserialize relies on.
    for (int k = 0; k < kinds; ++k) {
        std::vector<double> values(n);
        for (unsigned i = 0; i < n; ++i)
            values[i] = SrcValue(static_cast<EDataValueType>(k), i);
        PLCore::CXmlNode vector = PLCore::AddElement(data, "vector");
        PLCore::AddAttribute(vector, names[k], VectorToText(values).c_str());
    }
    return 0;
}

// Reads the origin and response quantity before the base settings, then the stimulus axis, and the
// points last. Missing or empty vectors still return 0, with no points handed over.
int CTraceStatic::Deserialize(PLCore::CXmlNode element, const char* unused)
{
    m_SourceTrace = PLCore::GetNodeStringValue(element, "@source");
    // When the attribute is absent, the source is taken to be on this trace's own diagram.
    m_SourceDiagram = element.HasAttribute("source_diagram")
                          ? PLCore::GetNodeStringValue(element, "@source_diagram")
                          : OwnDiagramName();
    SetSrcQuantity(dvtResponse, PLCore::GetNodeStringValue(element, "@format").c_str());
    CTraceMathSource::Deserialize(element, unused);
    // An own stimulus axis only when both ends were saved (any value, 666 too).
    if (element.HasAttribute("stimulus_start") && element.HasAttribute("stimulus_stop")) {
        SetOwnHorizAxis(true);
        SetStimulusRange(PLCore::GetNodeDoubleValue(element, "@stimulus_start", 0.0),
                         PLCore::GetNodeDoubleValue(element, "@stimulus_stop", 0.0));
        SetSrcQuantity(dvtStimulus,
                       PLCore::GetNodeStringValue(element, "@stimulus_quantity").c_str());
    } else {
        SetOwnHorizAxis(false);
    }
    // Cleared before the early returns below, so old points cannot remain when the element has no
    // usable data.
    for (std::vector<double>& values : m_Data)
        values.clear();
    PLCore::CXmlNode data = element.FirstChildElement("data");
    const std::vector<PLCore::CXmlNode> vectors =
        data ? data.ChildElements("vector") : std::vector<PLCore::CXmlNode>();
    const char* names[] = {"X", "Y", "Z"};
    const std::size_t read = std::min<std::size_t>(vectors.size(), 3);
    if (read < 2)
        return 0; // without Y values there are no points
    // The shortest vector sets the number of points: 5 X values and 4 Y values give 4 points. The
    // starting maximum just lets the first vector set the count.
    std::size_t count = SIZE_MAX;
    for (std::size_t k = 0; k < read; ++k) {
        // Vectors are matched by position: the second must carry "Y". A missing attribute reads as
        // empty text, which brings the count to 0.
        m_Data[k] = VectorFromText(vectors[k].GetAttribute(names[k]).value_or(""));
        count = std::min(count, m_Data[k].size());
    }
    if (count == 0)
        return 0;
    // Zero span means that all stimulus values are equal: 5 5 5 keeps the flag, 5 5 6 clears it,
    // and a single point counts as zero span.
    m_ZeroSpanData = true;
    for (std::size_t i = 1; i < count; ++i)
        if (m_Data[0][i] != m_Data[0][0])
            m_ZeroSpanData = false;
    ProcessCopies(true, static_cast<int>(count), m_Data[0].data(), m_Data[1].data(),
                  read == 3 ? m_Data[2].data() : nullptr);
    FilterParametersUpdated(true);
    return 0;
}

} // namespace DiagramKit
