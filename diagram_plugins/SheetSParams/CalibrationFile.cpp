/*
 * Turns a calibration XML file into one numeric matrix and a list of pair names.
 * ReadCalibrationFile opens the document and passes each set to ReadCalibration, which converts
 * the column texts with ReadNumberList; sets sharing one frequency list are then joined. All data
 * is gathered in local vectors first, and the caller's matrix and names are touched only after the
 * last check, so a return of -1 or 2 leaves both as they were.
 */
#include "CalibrationFile.h"

#include <algorithm>
#include <charconv>
#include <cstddef>

#include "OrbelanCommon/Diagnostics.h"
#include "OrbelanCommon/XMLDocument.h"
#include "OrbelanCommon/XMLLibrary.h"
#include "Platform/Dialogs.h"
#include "Platform/Translate.h"

namespace SheetSParams {

namespace {

std::string Tr(const char* text)
{
    return Platform::Translate("OrbDiagram", text);
}

bool IsSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

// One calibration set as read: its frequencies in Hz and its pairs that are not zero.
struct SCalibration {
    // Values are matched by position: entry j of each list belongs to frequency j. The lists may
    // differ in length until ReadCalibrationFile cuts the rows.
    std::vector<double> frequencies;
    std::vector<std::vector<double>> lists; // real, imaginary, real, imaginary ...
    std::vector<std::string> names;
};

// Takes the first column alone and the others two at a time. With six columns, 0 is the frequency
// list, (1, 2) and (3, 4) are pairs, and 5 is ignored.
SCalibration ReadCalibration(PLCore::CXmlNode calibration)
{
    SCalibration set;
    const std::vector<PLCore::CXmlNode> columns = calibration.ChildElements("column");
    std::size_t i = 0;
    for (int counter = 0; i < columns.size(); ++counter) {
        std::vector<double> values =
            ReadNumberList(PLCore::GetNodeStringValue(columns[i], "@vector", ""));
        if (counter == 0) {
            // MHz to Hz: 1.5 becomes 1500000.
            for (double& v : values)
                v *= 1000000.0;
            set.frequencies = std::move(values);
            ++i;
            continue;
        }
        if (i + 1 >= columns.size())
            break; // a last column without partner
        std::vector<double> im =
            ReadNumberList(PLCore::GetNodeStringValue(columns[i + 1], "@vector", ""));
        // An imaginary part needs its real part, so both are cut to the shorter one: 201 and 200
        // values leave 200.
        const std::size_t n = std::min(values.size(), im.size());
        values.resize(n);
        im.resize(n);
        // all_of is true for an empty list, so a pair without a single readable number is dropped
        // here too. Kept, it would cut the common row count to 0 for the whole file.
        const bool zero = std::all_of(values.begin(), values.end(), [](double v) { return v == 0; }) &&
                          std::all_of(im.begin(), im.end(), [](double v) { return v == 0; });
        if (!zero) {
            set.names.push_back(PLCore::GetNodeStringValue(columns[i + 1], "@type", "") +
                                std::to_string(PLCore::GetNodeIntValue(columns[i + 1], "@port", 0)));
            set.lists.push_back(std::move(values));
            set.lists.push_back(std::move(im));
        }
        i += 2;
    }
    return set;
}

} // namespace

std::vector<double> ReadNumberList(const std::string& text)
{
    std::vector<double> values;
    const char* p = text.data();
    const char* end = p + text.size();
    while (true) {
        while (p < end && IsSpace(*p))
            ++p;
        if (p == end)
            break;
        const char* item = p;
        while (p < end && !IsSpace(*p))
            ++p;
        double value = 0;
        const auto [stop, ec] = std::from_chars(item, p, value);
        // The whole item must be a number, otherwise reading ends and the values so far are kept:
        // "1.5 2,5 3" gives only 1.5. from_chars ignores the locale, takes no leading plus sign
        // and reports a value out of range as an error.
        if (ec != std::errc() || stop != p)
            break;
        values.push_back(value);
    }
    return values;
}

int ReadCalibrationFile(const char* fileName, PLCore::ICustomMatrix<double>* matrix,
                        std::vector<std::string>* names)
{
    if (!fileName || !*fileName || !matrix || !names)
        return -1;
    PLCore::CXMLDocument document(false);
    const int opened = document.Open(fileName);
    if (opened == 2) {
        Platform::MessageRequest box;
        box.caption = Tr("Ошибка");
        box.text = Tr("Невозможно создать экземпляр класса DOMDocument.");
        box.icon = Platform::MsgIcon::Error;
        Platform::Dialogs::showMessage(box);
        return 2;
    }
    if (opened != 0 || !document.Doc())
        return -1;
    const PLCore::CXmlNode root = document.Doc()->DocumentElement();
    if (!root || root.Name() != "calibData")
        return -1;

    // The first calibration with a frequency list decides the frequency column.
    bool haveFrequencies = false;
    std::vector<double> frequencies;
    std::vector<std::vector<double>> lists;
    std::vector<std::string> pairNames;
    for (const PLCore::CXmlNode& element : root.ChildElements("calibration")) {
        if (element.ChildElements("column").empty())
            continue;
        SCalibration set = ReadCalibration(element);
        // The first set that has columns claims the frequency list, even when that list is empty.
        // Later sets must match it exactly in length and in each value.
        if (!haveFrequencies) {
            haveFrequencies = true;
            frequencies = std::move(set.frequencies);
        } else if (set.frequencies != frequencies) {
            if (!set.lists.empty())
                PLCore::LogEvent(("Calibration file " + std::string(fileName) +
                                  ": a calibration with other frequencies is left out")
                                     .c_str());
            continue;
        }
        for (auto& list : set.lists)
            lists.push_back(std::move(list));
        for (auto& name : set.names)
            pairNames.push_back(std::move(name));
    }
    if (!haveFrequencies)
        return -1;

    // Limits the rows to the shortest list, so that lists[k][j] below stays in range for each k.
    std::size_t rows = frequencies.size();
    for (const auto& list : lists)
        rows = std::min(rows, list.size());
    // The size is given as columns, then rows. Three pairs make six lists and thus seven columns;
    // pair k, counted from 0, lies in columns 2k + 1 and 2k + 2.
    matrix->SetSize(static_cast<std::uint32_t>(lists.size() + 1),
                    static_cast<std::uint32_t>(rows));
    for (std::size_t j = 0; j < rows; ++j) {
        matrix->SetValue(0, static_cast<std::uint32_t>(j), frequencies[j]);
        for (std::size_t k = 0; k < lists.size(); ++k)
            matrix->SetValue(static_cast<std::uint32_t>(k + 1), static_cast<std::uint32_t>(j),
                             lists[k][j]);
    }
    // Appended in the order of the pairs; names already in the caller's vector stay in front.
    names->insert(names->end(), pairNames.begin(), pairNames.end());
    return 0;
}

} // namespace SheetSParams
