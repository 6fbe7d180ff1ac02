#pragma once
// The system's abstract matrix of doubles and its plain implementation. The first index is
// always the column.

#include <cstdint>
#include <stdexcept>
#include <vector>

#include "OrbelanCommon/Export.h"

namespace PLCore {

template <typename T>
class ICustomMatrix {
public:
    virtual int SetSize(std::uint32_t cols, std::uint32_t rows) = 0;
    virtual std::uint32_t Rows() const = 0;
    virtual std::uint32_t Cols() const = 0;
    virtual T GetValue(std::uint32_t col, std::uint32_t row) const = 0;
    virtual int SetValue(std::uint32_t col, std::uint32_t row, T value) = 0;

protected:
    ~ICustomMatrix() = default;   // destroyed through the implementing class
};

// A list of columns, each a list of doubles. Indices out of range throw std::out_of_range.
class ORBCOMMON_API CSimpleMatrix : public ICustomMatrix<double> {
public:
    CSimpleMatrix() = default;
    virtual ~CSimpleMatrix() = default;

    // Keeps the values when the size is unchanged; otherwise every value becomes 0.
    int SetSize(std::uint32_t cols, std::uint32_t rows) override;
    std::uint32_t Rows() const override;
    std::uint32_t Cols() const override;
    double GetValue(std::uint32_t col, std::uint32_t row) const override;
    int SetValue(std::uint32_t col, std::uint32_t row, double value) override;

private:
    std::vector<std::vector<double>> m_data;
};

} // namespace PLCore
