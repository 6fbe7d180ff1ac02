/*
 * Answers the report engine's questions from public maps that a test fills before rendering. The
 * engine asks for a row count, then for fields and variables with the current rows passed in, and
 * nothing about the current row is kept here. Datasets, fields and variables are found whatever
 * the case of the requested name, pictures and cross-tabs only by their exact name. Picture
 * requests are also logged, so a test can check their order and sizes.
 */
#pragma once
// A client of the report engine over tables in memory: datasets of rows of named fields,
// variables computed from the current rows, pictures of one colour and cross-tabs by name.

#include <algorithm>
#include <cctype>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <QColor>
#include <QImage>

#include "PlatformReport/ReportEngine.h"

namespace ReportTest {

// Works byte by byte and so suits Latin names: "uTraces" becomes "utraces". The unsigned char
// matters, since tolower is undefined for negative values.
inline std::string LowerName(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

class FakeClient : public Platform::IReportClient {
public:
    using Row = std::map<std::string, std::string>; // field name in lower case -> value
    using VariableFn = std::function<std::optional<std::string>(const Platform::ReportRecords&)>;

    std::map<std::string, std::vector<Row>> datasets;       // by lower-case name
    std::map<std::string, VariableFn> variables;            // by lower-case name
    std::map<std::string, QColor> pictures;                 // by name, exactly
    std::map<std::string, std::optional<Platform::ReportCrossTab>> crossTabs;
    std::vector<std::string> pictureCalls;                  // "name WxH"

    int rowCount(const std::string& dataset) override
    {
        const auto found = datasets.find(LowerName(dataset));
        // -1 marks an unknown dataset, as distinct from 0 for a known one without rows.
        return found == datasets.end() ? -1 : static_cast<int>(found->second.size());
    }
    std::optional<std::string> field(const std::string& dataset, const std::string& field,
                                     const Platform::ReportRecords& records) override
    {
        const auto found = datasets.find(LowerName(dataset));
        if (found == datasets.end())
            return std::nullopt;
        const int row = records.of(dataset);
        // A known dataset without such a row gives an empty value, while an unknown dataset or
        // field gives none. The engine leaves a placeholder without a value as written.
        if (row < 0 || row >= static_cast<int>(found->second.size()))
            return std::string();
        const Row& values = found->second[static_cast<std::size_t>(row)];
        const auto value = values.find(LowerName(field));
        if (value == values.end())
            return std::nullopt;
        return value->second;
    }
    std::optional<std::string> variable(const std::string& name,
                                        const Platform::ReportRecords& records) override
    {
        const auto found = variables.find(LowerName(name));
        if (found == variables.end())
            return std::nullopt;
        return found->second(records);
    }
    QImage picture(const std::string& name, QSize pixels,
                   const Platform::ReportRecords&) override
    {
        // Logged before the lookup, so requests for unknown pictures are recorded too.
        pictureCalls.push_back(name + " " + std::to_string(pixels.width()) + "x" +
                               std::to_string(pixels.height()));
        const auto found = pictures.find(name);
        // An unknown name gives a null image.
        if (found == pictures.end())
            return {};
        QImage image(pixels, QImage::Format_RGB32);
        image.fill(found->second);
        return image;
    }
    std::optional<Platform::ReportCrossTab> crossTab(const std::string& name,
                                                     const Platform::ReportRecords&) override
    {
        const auto found = crossTabs.find(name);
        // A name can also be stored with nullopt, which reads the same as an absent one.
        return found == crossTabs.end() ? std::nullopt : found->second;
    }
};

} // namespace ReportTest
