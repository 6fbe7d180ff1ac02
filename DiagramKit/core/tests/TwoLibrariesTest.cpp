// The framework core and the display core define classes and functions of the same names with
// different meanings. Loaded into one process, each must keep its own.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <stdexcept>
#include <string>

#include "DiagramKit/DiagCommonLib.h"
#include "DiagramKit/DiagErrors.h"
#include "DiagramKit/DiagPacketTypes.h"
#include "FlowCore/CommonLib.h"
#include "FlowCore/ErrorCodes.h"
#include "FlowCore/PacketTypes.h"
#include "TestSupport/AssertCapture.h"

namespace {

// The file name of the loaded object that holds the address.
std::string LibraryOf(const void* address)
{
    Dl_info info{};
    if (!dladdr(address, &info) || !info.dli_fname)
        return "?";
    const std::string path = info.dli_fname;
    return path.substr(path.find_last_of('/') + 1);
}

// The object that holds the code of the matrix's GetValue (entry 3 of the interface's table).
std::string LibraryOfGetValue(const PLCore::ICustomMatrix<double>* matrix)
{
    const void* const* table = *reinterpret_cast<const void* const* const*>(matrix);
    return LibraryOf(table[3]);
}

TEST(TwoLibrariesTest, EachMatrixIsItsLibrarysOwn)
{
    AssertCapture asserts;
    FlowCore::RegisterPacketTypes();
    FlowCore::CDoubleMatrix framework;
    DiagramKit::CDoubleMatrix display;
    EXPECT_EQ(LibraryOfGetValue(&framework).rfind("libFlowCore.so", 0), 0u);
    EXPECT_EQ(LibraryOfGetValue(&display).rfind("libDiagramKitCore.so", 0), 0u);

    // What both promise through the common interface.
    for (PLCore::ICustomMatrix<double>* m :
         {static_cast<PLCore::ICustomMatrix<double>*>(&framework),
          static_cast<PLCore::ICustomMatrix<double>*>(&display)}) {
        m->SetSize(3, 10);
        m->SetValue(2, 9, 1.5);
        EXPECT_EQ(m->GetValue(2, 9), 1.5);
        EXPECT_EQ(m->Rows(), 10u);
        EXPECT_EQ(m->Cols(), 3u);
    }

    // Where they differ: the framework's packet reports a missing column and reads 0; the
    // display's matrix raises the range error.
    EXPECT_EQ(framework.GetValue(3, 0), 0.0);
    EXPECT_EQ(asserts.Expressions().size(), 1u);
    EXPECT_THROW(display.GetValue(3, 0), std::out_of_range);
    EXPECT_EQ(asserts.Expressions().size(), 1u);

    // Columns: the framework's are packets, the display's plain doubles.
    EXPECT_EQ(framework[2]->GetValue(9), 1.5);
    EXPECT_EQ(display[2][9], 1.5);
    EXPECT_EQ(framework.ClassName(), std::string("CDoubleMatrix"));
}

TEST(TwoLibrariesTest, FunctionsOfTheSameNameComeFromTheirOwnLibrary)
{
    EXPECT_EQ(LibraryOf(reinterpret_cast<const void*>(&FlowCore::ExExtractFileName))
                  .rfind("libFlowCore.so", 0),
              0u);
    EXPECT_EQ(LibraryOf(reinterpret_cast<const void*>(&DiagramKit::ExExtractFileName))
                  .rfind("libDiagramKitCore.so", 0),
              0u);
    EXPECT_EQ(FlowCore::ExExtractFileName("/a/b.txt"), "b");
    EXPECT_EQ(DiagramKit::ExExtractFileName("/a/b.txt"), "b");
}

// Both libraries have a GetErrorDescription of their own codes; -2 and -10 mean different
// things to each.
TEST(TwoLibrariesTest, EachErrorTextIsItsLibrarysOwn)
{
    EXPECT_EQ(DiagramKit::GetErrorDescription(-2), "Плагина с таким именем нет");
    EXPECT_EQ(DiagramKit::GetErrorDescription(-10), "Трассы с таким именем нет");
    EXPECT_EQ(DiagramKit::GetErrorDescription(-4), "Ошибка инициализации фильтра");
    EXPECT_NE(std::string(FlowCore::GetErrorDescription(-10)), "Трассы с таким именем нет");
    EXPECT_NE(std::string(FlowCore::GetErrorDescription(-2)), "Плагина с таким именем нет");
}

} // namespace
