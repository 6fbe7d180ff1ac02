/*
 * Loads a detector matrix from a file, choosing the layout by the VERSION parameter of its header.
 * The file is read once for the header alone and again for the data. Version 0 goes through an
 * adapter that shifts the columns by one and fills column 0 of the target itself; version 3 goes
 * straight into the caller's matrix.
 */
#include "OrbelanCommon/DetectorChar.h"

#include <charconv>
#include <cmath>
#include <string_view>

namespace PLCore {

int CNewDetectorMatrixConvertor::SetSize(std::uint32_t cols, std::uint32_t rows)
{
    m_target->SetSize(cols + 1, rows);
    const std::uint32_t targetRows = m_target->Rows();
    if (targetRows > 0)
        m_target->SetValue(0, 0, 0.0);
    // The value doubles every 16 rows: about 0.298 in row 1 and 0.596 in row 17. Row 0 lies
    // outside this series and is set to 0 above.
    for (std::uint32_t i = 1; i < targetRows; ++i)
        m_target->SetValue(0, i, std::exp2((i - 1) / 16.0) * 5000000.0 / 16777216.0);
    return 0;
}

std::uint32_t CNewDetectorMatrixConvertor::Rows() const
{
    return m_target->Rows();
}

std::uint32_t CNewDetectorMatrixConvertor::Cols() const
{
    return m_target->Cols() - 1;
}

double CNewDetectorMatrixConvertor::GetValue(std::uint32_t col, std::uint32_t row) const
{
    return m_target->GetValue(col + 1, row);
}

int CNewDetectorMatrixConvertor::SetValue(std::uint32_t col, std::uint32_t row, double value)
{
    return m_target->SetValue(col + 1, row, value);
}

namespace {

// An optional sign and the leading decimal digits; 0 without digits. Values beyond the range
// of long long give a value that is neither 0 nor 3.
long long VersionNumber(std::string_view text)
{
    bool negative = false;
    if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
        negative = text[0] == '-';
        text.remove_prefix(1);
    }
    long long value = 0;
    const auto r = std::from_chars(text.data(), text.data() + text.size(), value);
    if (r.ec == std::errc::result_out_of_range)
        return -1;
    return negative ? -value : value;
}

} // namespace

int LoadDetectorChar(ICustomMatrix<double>* matrix, const char* fileName, std::string* header,
                     bool loadDespiteBadDigest)
{
    if (!matrix)
        return -6;
    std::string headerText;
    int result = LoadCustomMatrixFromFile(nullptr, fileName, &headerText, 0, false);
    if (result != 0)
        return result;
    // A header without VERSION counts as version 0.
    const long long version =
        VersionNumber(GetParameter(headerText.c_str(), "VERSION", "0"));
    if (version == 0) {
        CNewDetectorMatrixConvertor convertor(matrix);
        result = LoadCustomMatrixFromFile(&convertor, fileName, nullptr, 0, loadDespiteBadDigest);
    } else if (version == 3) {
        result = LoadCustomMatrixFromFile(matrix, fileName, nullptr, mfCrc, loadDespiteBadDigest);
    } else {
        return -5;
    }
    // The header is handed out on success, or on -2 when the caller asked to load despite a bad
    // digest. In other cases *header keeps its old text.
    if (header && (result == 0 || (result == -2 && loadDespiteBadDigest)))
        *header = std::move(headerText);
    return result;
}

} // namespace PLCore
