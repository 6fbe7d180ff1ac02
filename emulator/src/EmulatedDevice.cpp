/*
 * Loads the data files of an emulated device and computes measurements from them. LoadModel picks
 * a reader by kind; S-parameters and traces are parsed into local matrices and copied into the
 * members only after the whole file was accepted. Measure then runs the generator over the stored
 * model, both traces, the port and the noise flag, and turns an exception into an error code with
 * emptied columns. m_DeviceLock guards those copies, the noise flag and the whole measurement, so
 * a load cannot swap a table while points are being computed.
 */
#include "Emulator/EmulatedDevice.h"

#include <charconv>
#include <cmath>
#include <exception>
#include <filesystem>
#include <limits>

#include "FlowCore/DeviceNames.h"
#include "OrbelanCommon/Touchstone.h"
#include "OrbelanCommon/XMLDocument.h"
#include "OrbelanCommon/XMLLibrary.h"

namespace Emulator {

namespace {

// The columns of an XML S-parameter model.
constexpr std::uint32_t kXmlModelColumns = 17;

// The extension of the file name, with its dot; empty when the name has none.
std::string Extension(const std::string& fileName)
{
    // A dot in a folder name does not count: in "dir.v2/model" the last dot comes before the last
    // slash, so the result is empty.
    const std::size_t slash = fileName.find_last_of('/');
    const std::size_t dot = fileName.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return {};
    return fileName.substr(dot);
}

// The decimal numbers of a vector attribute, separated by white space, read in the C form;
// reading stops at the first text that is not a number, or after `maxCount` numbers.
std::vector<double> ParseVector(const std::string& text,
                                std::size_t maxCount = std::numeric_limits<std::size_t>::max())
{
    std::vector<double> values;
    std::size_t pos = 0;
    const auto blank = [](char c) {
        return c == ' ' || c == '\t' || c == '\r' || c == '\n';
    };
    while (values.size() < maxCount) {
        while (pos < text.size() && blank(text[pos]))
            ++pos;
        if (pos == text.size())
            break;
        std::size_t end = pos;
        while (end < text.size() && !blank(text[end]))
            ++end;
        const char* first = text.data() + pos;
        const char* last = text.data() + end;
        // std::from_chars accepts a leading minus but no plus, so the plus is stepped over by
        // hand.
        if (*first == '+')
            ++first;
        double v = 0;
        const auto r = std::from_chars(first, last, v);
        // The whole token has to be a number: "12abc" leaves r.ptr before last and ends the
        // reading, while the numbers found earlier are kept.
        if (r.ec != std::errc() || r.ptr != last)
            break;
        values.push_back(v);
        pos = end;
    }
    return values;
}

} // namespace

CEmulatedDevice::CEmulatedDevice()
{
    // Until files are loaded each trace is a single row. Interpolation over one row returns its
    // value for any frequency, so the hot trace is flat at -95 dB and the cold one at -104 dB.
    m_Hot.SetSize(2, 1);
    m_Hot.SetValue(0, 0, 100.0);
    m_Hot.SetValue(1, 0, -95.0);
    m_Cold.SetSize(2, 1);
    m_Cold.SetValue(0, 0, 100.0);
    m_Cold.SetValue(1, 0, -104.0);
    m_Data.resize(1);
}

CEmulatedDevice::~CEmulatedDevice() = default;

int CEmulatedDevice::LoadModel(const std::string& fileName, int kind)
{
    std::error_code ec;
    // The overload with an error code does not throw on a path that cannot be examined; it returns
    // false, and the load ends in -1.
    if (fileName.empty() || !std::filesystem::exists(fileName, ec))
        return -1;
    switch (kind) {
    case mkSParameters:
        return LoadSParameters(fileName);
    case mkHotTrace:
        return LoadTrace(fileName, m_Hot);
    case mkColdTrace:
        return LoadTrace(fileName, m_Cold);
    case mkCalibration:
        return m_Calibration.Load(fileName);
    default:
        return -1;
    }
}

int CEmulatedDevice::LoadSParameters(const std::string& fileName)
{
    // Read into a matrix of its own: a failed load leaves the model as it was.
    PLCore::CSimpleMatrix model;
    const std::string ext = Extension(fileName);
    // The comparison is case-sensitive, and every other extension is read as XML.
    if (ext == ".s1p" || ext == ".s2p") {
        const int result =
            PLCore::LoadTouchstone(fileName.c_str(), &model, nullptr, nullptr, nullptr);
        if (result != 0)
            return result;
        // Three columns are the frequency and one pair of values. The table is widened to nine
        // because the generator needs at least seven columns in mode 0 and recognises the
        // Touchstone layout by exactly nine.
        if (model.Cols() == 3) {
            // A one-port model: S21, S12 and S22 are 0.
            PLCore::CSimpleMatrix wide;
            wide.SetSize(9, model.Rows());
            for (std::uint32_t c = 0; c < 3; ++c)
                for (std::uint32_t r = 0; r < model.Rows(); ++r)
                    wide.SetValue(c, r, model.GetValue(c, r));
            model = wide;
        }
    } else {
        PLCore::CXMLDocument doc(false);
        const int opened = doc.Open(fileName);
        if (opened != 0)
            return opened;
        const PLCore::CXmlNode root = doc.Doc()->DocumentElement();
        const PLCore::CXmlNode rawdata = PLCore::GetElement(root, "rawdata");
        if (!rawdata)
            return -5;
        const PLCore::CXmlNode frequency =
            PLCore::GetElement(rawdata, "column[@type='frequency']");
        if (!frequency)
            return -5;
        // Columns enter the matrix in document order, whatever their type attribute says, so the
        // first one becomes column 0, which the generator uses as the x axis.
        const std::vector<PLCore::CXmlNode> columns = rawdata.ChildElements("column");
        const std::size_t rows =
            ParseVector(PLCore::GetNodeStringValue(frequency, "@vector", "")).size();
        if (columns.empty() || rows == 0)
            return -5;
        // Seventeen columns are one for x and sixteen for data, which is room for two ports of
        // eight columns in the generator's mode 1. Further columns of the file are ignored.
        model.SetSize(kXmlModelColumns, static_cast<std::uint32_t>(rows));
        for (std::uint32_t j = 0; j < kXmlModelColumns && j < columns.size(); ++j) {
            // The rows are those of the frequency column: a longer column is cut there.
            const std::vector<double> values =
                ParseVector(PLCore::GetNodeStringValue(columns[j], "@vector", ""), rows);
            for (std::size_t r = 0; r < values.size(); ++r)
                model.SetValue(j, static_cast<std::uint32_t>(r), values[r]);
        }
    }
    // The lock is taken only for the copy, so a slow parse does not hold up a measurement.
    PLCore::CSafeLock lock(m_DeviceLock);
    m_Model = model;
    return 0;
}

int CEmulatedDevice::LoadTrace(const std::string& fileName, PLCore::CSimpleMatrix& trace)
{
    PLCore::CSimpleMatrix loaded;
    if (Extension(fileName) == ".xml") {
        PLCore::CXMLDocument doc(false);
        const int opened = doc.Open(fileName);
        if (opened != 0)
            return opened;
        const PLCore::CXmlNode root = doc.Doc()->DocumentElement();
        const std::vector<double> frequencies = ParseVector(PLCore::GetNodeStringValue(
            root, "rawdata/column[@type='frequency']/@vector", ""));
        const std::vector<double> powers = ParseVector(PLCore::GetNodeStringValue(
            root, "rawdata/column[@type='NoisePower']/@vector", ""));
        // Power is matched to frequency by row number, so both vectors need the same length.
        if (frequencies.empty() || frequencies.size() != powers.size())
            return -1;
        loaded.SetSize(2, static_cast<std::uint32_t>(frequencies.size()));
        for (std::uint32_t r = 0; r < frequencies.size(); ++r) {
            loaded.SetValue(0, r, frequencies[r]);
            // The XML holds linear power and the trace holds dB: 0.001 becomes -30. Zero power
            // becomes minus infinity, which the generator turns into an amplitude of 0.
            loaded.SetValue(1, r,
                            powers[r] == 0 ? -std::numeric_limits<double>::infinity()
                                           : 10.0 * std::log10(powers[r]));
        }
    } else {
        const int result =
            PLCore::LoadCustomMatrixFromFile(&loaded, fileName.c_str(), nullptr, 0, false);
        if (result != 0)
            return result;
    }
    PLCore::CSafeLock lock(m_DeviceLock);
    trace = loaded;
    return 0;
}

int CEmulatedDevice::Measure()
{
    // Held for the whole run, since the generator reads the shared tables and fills m_Data in
    // place.
    PLCore::CSafeLock lock(m_DeviceLock);
    try {
        m_Generator.Generate(m_Data, m_Model, m_Hot, m_Cold, m_Port, m_AddNoise);
        return FlowCore::OB_NO_ERROR;
    } catch (const std::exception&) {
        // Only the contents go; the number of columns stays, so a reader finds empty columns
        // instead of missing ones.
        for (auto& column : m_Data)
            column.clear();
        return FlowCore::OB_PARAMETER_INCORRECT;
    }
}

void CEmulatedDevice::SetNoise(bool on)
{
    PLCore::CSafeLock lock(m_DeviceLock);
    m_AddNoise = on;
}

bool CEmulatedDevice::Noise() const
{
    PLCore::CSafeLock lock(m_DeviceLock);
    return m_AddNoise;
}

} // namespace Emulator
