// The display's own matrix: sizes, values kept or reset, and the range error.
#include <gtest/gtest.h>

#include <stdexcept>

#include "DiagramKit/DiagPacketTypes.h"

namespace {

using DiagramKit::CDoubleMatrix;

TEST(DiagramKitMatrixTest, SetSizeThenValues)
{
    CDoubleMatrix m;
    EXPECT_EQ(m.Cols(), 0u);
    EXPECT_EQ(m.Rows(), 0u);
    // Columns come first, then rows, here and in the value calls. 0 means success.
    EXPECT_EQ(m.SetSize(3, 10), 0);
    EXPECT_EQ(m.SetValue(2, 9, 1.5), 0);
    EXPECT_EQ(m.Rows(), 10u);
    EXPECT_EQ(m.Cols(), 3u);
    // Cells not yet written read as 0.0, so the single stored value must be the sole difference.
    for (unsigned c = 0; c < 3; ++c)
        for (unsigned r = 0; r < 10; ++r)
            EXPECT_EQ(m.GetValue(c, r), c == 2 && r == 9 ? 1.5 : 0.0) << c << "," << r;
}

TEST(DiagramKitMatrixTest, SameSizeKeepsValuesOtherSizeResetsThem)
{
    CDoubleMatrix m;
    m.SetSize(3, 10);
    m.SetValue(2, 9, 1.5);
    m.SetSize(3, 10);
    EXPECT_EQ(m.GetValue(2, 9), 1.5);
    // One more row is enough to reset the values, even those whose cells exist in both sizes.
    m.SetSize(3, 11);
    EXPECT_EQ(m.GetValue(2, 9), 0.0);
    EXPECT_EQ(m.Rows(), 11u);
    // Without columns the matrix reports no rows either, although 5 were asked for.
    m.SetSize(0, 5);
    EXPECT_EQ(m.Cols(), 0u);
    EXPECT_EQ(m.Rows(), 0u);
}

TEST(DiagramKitMatrixTest, ColumnsAreContiguous)
{
    CDoubleMatrix m;
    m.SetSize(2, 3);
    // The operator gives a pointer to a column's first value, and rows follow one another from
    // there.
    double* column = m[1];
    column[0] = 1;
    column[2] = 3;
    EXPECT_EQ(m.GetValue(1, 0), 1);
    EXPECT_EQ(m.GetValue(1, 2), 3);
    EXPECT_EQ(m.GetValue(0, 2), 0);
}

TEST(DiagramKitMatrixTest, OutOfRangeThrowsAndChangesNothing)
{
    CDoubleMatrix m;
    m.SetSize(3, 2);
    // Fails when the call returns normally. The exact message is part of what is checked.
    const auto check = [](auto&& call) {
        try {
            call();
            ADD_FAILURE() << "no range error";
        } catch (const std::out_of_range& e) {
            EXPECT_STREQ(e.what(), "vector");
        }
    };
    check([&] { m.GetValue(3, 0); });
    check([&] { m.GetValue(0, 2); });
    check([&] { m.SetValue(0, 2, 1.0); });
    check([&] { m.SetValue(5, 0, 1.0); });
    check([&] { m[3]; });
    // Unlike zero columns, zero rows keep the column count at 2.
    m.SetSize(2, 0);
    check([&] { m[0]; }); // an empty column has no first value
    EXPECT_EQ(m.Cols(), 2u);
}

TEST(DiagramKitMatrixTest, UsableThroughTheCommonInterface)
{
    CDoubleMatrix m;
    PLCore::ICustomMatrix<double>& matrix = m;
    matrix.SetSize(2, 2);
    matrix.SetValue(1, 1, 4.0);
    PLCore::CSimpleMatrix copy;
    // The target was never sized, so the copy must take over the dimensions along with the values.
    EXPECT_EQ(PLCore::CopyCustomMatrix(&m, &copy), 0);
    EXPECT_EQ(copy.GetValue(1, 1), 4.0);
    EXPECT_EQ(copy.Cols(), 2u);
}

} // namespace
