// The keeper's files against independent readers and writers (numpy, scikit-rf).
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <cmath>
#include <memory>

#include "FlowCore/PacketTypes.h"
#include "MatrixFiles.h"
#include "TestSupport/TempFolder.h"

namespace {

using MatrixKeeper::SFileOptions;

// Checks the keeper's file code against a Python script run as a separate process, in both
// directions: the keeper saves and the script reads, or the script writes and the keeper loads.
// Oracle passes its arguments to the script, waits up to 60 seconds and returns the JSON object
// from the last output line. A timeout or a non-zero exit code is recorded as a failure, but the
// test goes on with whatever was parsed.
QJsonObject Oracle(const QStringList& arguments)
{
    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"),
                 QStringList{QStringLiteral(KEEPER_ORACLE)} + arguments);
    EXPECT_TRUE(python.waitForFinished(60000));
    EXPECT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
    // scikit-rf may print notes of its own first: the answer is the last line.
    const QList<QByteArray> lines = python.readAllStandardOutput().trimmed().split('\n');
    // Output that is not JSON gives an empty object, whose missing numbers read as 0.
    return QJsonDocument::fromJson(lines.isEmpty() ? QByteArray() : lines.last()).object();
}

// Builds a matrix from a list of columns. The first column sets the row count, so the list must
// not be empty and the columns must have equal lengths.
std::unique_ptr<FlowCore::CDoubleMatrix> Table(const std::vector<std::vector<double>>& columns)
{
    auto matrix = std::make_unique<FlowCore::CDoubleMatrix>();
    matrix->SetSize(static_cast<std::uint32_t>(columns.size()),
                    static_cast<std::uint32_t>(columns[0].size()));
    for (std::uint32_t c = 0; c < columns.size(); ++c)
        for (std::uint32_t r = 0; r < columns[c].size(); ++r)
            matrix->SetValue(c, r, columns[c][r]);
    return matrix;
}

TEST(KeeperOracle, TabAndCsvTablesReadByNumpy)
{
    TempFolder folder;
    const auto table = Table({{1e6, 2.5e6, 3e9}, {-0.125, 1e-7, 42}, {0, -1, 7.75}});
    // The extension picks the delimiter, whatever its letter case: .CSV gives commas, .txt tabs.
    for (const auto& [name, delimiter] :
         std::vector<std::pair<std::string, QString>>{{"t.txt", "tab"}, {"t.CSV", ","}}) {
        SCOPED_TRACE(name);
        const std::string path = folder.path() + "/" + name;
        ASSERT_EQ(MatrixKeeper::SaveMatrix(path, table.get(), "Cable 2\r\n#VERSION 3", SFileOptions{}), 0);
        const QJsonObject read = Oracle({"table", QString::fromStdString(path), delimiter});
        // Each line of the info text becomes a header line of its own behind "! ", including the
        // one that already starts with #.
        EXPECT_EQ(read["header"].toArray(), (QJsonArray{"! Cable 2", "! #VERSION 3"}));
        const QJsonArray rows = read["values"].toArray();
        ASSERT_EQ(rows.size(), 3);
        // The script's values are indexed row first, GetValue column first: r = 1, c = 0 is 2.5e6
        // in both. The comparison allows only four units in the last place, so the writer must not
        // shorten the numbers.
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c)
                EXPECT_DOUBLE_EQ(rows.at(r).toArray().at(c).toDouble(), table->GetValue(c, r)) << r << c;
    }
}

TEST(KeeperOracle, DecibelTableSavedAsTwoPortReadByScikitRf)
{
    TempFolder folder;
    const std::string path = folder.path() + "/dut.s2p";
    const auto table = Table({{1e9, 2e9, 3e9}, {-3, 0, -20}});
    SFileOptions options;
    options.s21db = true;
    ASSERT_EQ(MatrixKeeper::SaveMatrix(path, table.get(), "", options), 0);
    const QJsonObject read = Oracle({"s2p", QString::fromStdString(path)});
    for (int r = 0; r < 3; ++r) {
        // Decibels to amplitude: -3 gives about 0.708, 0 gives 1 and -20 gives 0.1. The table has
        // no phase and no reflection, so the file must hold this magnitude in both S21 and S12,
        // with zero phase and zero S11 and S22.
        const double magnitude = std::pow(10.0, table->GetValue(1, r) / 20);
        EXPECT_NEAR(read["f"].toArray().at(r).toDouble(), table->GetValue(0, r), 1e-3);
        EXPECT_NEAR(read["s21_abs"].toArray().at(r).toDouble(), magnitude, 1e-6);
        EXPECT_NEAR(read["s12_abs"].toArray().at(r).toDouble(), magnitude, 1e-6);
        EXPECT_NEAR(read["s21_deg"].toArray().at(r).toDouble(), 0.0, 1e-9);
        EXPECT_NEAR(read["s11_abs"].toArray().at(r).toDouble(), 0.0, 1e-9);
        EXPECT_NEAR(read["s22_abs"].toArray().at(r).toDouble(), 0.0, 1e-9);
    }
}

TEST(KeeperOracle, TwoPortWrittenByScikitRfLoadsAsDecibels)
{
    TempFolder folder;
    const std::string path = folder.path() + "/net.s2p";
    const QJsonObject written = Oracle({"write-s2p", QString::fromStdString(path)});
    FlowCore::CDoubleMatrix table;
    std::string info;
    SFileOptions options;
    options.s21db = true;
    options.quiet = true;
    ASSERT_EQ(MatrixKeeper::LoadMatrix(path, &table, info, options), 0);
    // A two-port file has nine numbers per frequency; the S21 form keeps the frequency and one
    // level.
    ASSERT_EQ(table.Cols(), 2u);
    ASSERT_EQ(table.Rows(), 3u);
    for (std::uint32_t r = 0; r < 3; ++r) {
        EXPECT_NEAR(table.GetValue(0, r), written["f"].toArray().at(static_cast<int>(r)).toDouble(), 1e-3);
        // The level is 20 log10 of the S21 magnitude, so an amplitude of 0.1 would load as -20.
        // The reference comes from the script's own answer, not from reading the file again.
        EXPECT_NEAR(table.GetValue(1, r), written["s21_db"].toArray().at(static_cast<int>(r)).toDouble(), 1e-9);
    }
}

} // namespace
