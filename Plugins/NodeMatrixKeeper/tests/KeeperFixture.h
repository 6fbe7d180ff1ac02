#pragma once
// A matrix keeper "k" in a scheme: sources into its inputs, sinks on its outputs, files in a
// temporary folder, and its automation object reached through the scheme's Plugin property.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Controller/RootSchemeManager.h"
#include "Controller/SchemeAutomation.h"
#include "FlowCore/PacketTypes.h"
#include "OrbelanCommon/Matrix.h"
#include "Platform/Automation.h"
#include "TestSupport/MatrixColumns.h"
#include "TestSupport/NodeScheme.h"
#include "TestSupport/TempFolder.h"

namespace keepertest {

using nodetest::NodeScheme;
using nodetest::Texts;
using TestSupport::Columns;

inline FlowCore::CDoubleMatrix* MakeMatrix(const Columns& columns)
{
    auto* matrix = new FlowCore::CDoubleMatrix();
    for (const auto& values : columns) {
        auto* column = new FlowCore::CDoubleVector(static_cast<std::uint32_t>(values.size()));
        for (std::size_t i = 0; i < values.size(); ++i)
            column->SetValue(static_cast<std::uint32_t>(i), values[i]);
        matrix->InsertColumn(column);
    }
    return matrix;
}

using TestSupport::ColumnsOf;

// Writes a matrix text file with the common library's writer.
inline int WriteMatrixFile(const std::string& path, const Columns& columns,
                           const std::string& header = {}, int options = 0)
{
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::unique_ptr<FlowCore::CDoubleMatrix> matrix(MakeMatrix(columns));
    return PLCore::SaveCustomMatrixToFile(matrix.get(), path.c_str(), header.c_str(), options);
}

// The scheme: keeper "k" with `parameters`; sources "ctl", "load", "save", "mat", "inf", "edit",
// "cs" into control, loadfile, savefile, matrix, info, edit, centershow; sinks "m", "i", "f",
// "v", "c" on matrix, info, filename, version, center.
class KeeperFixture : public ::testing::Test {
public:
    NodeScheme& MakeScheme(const std::string& parameters, bool wireOutputs = true)
    {
        scheme = std::make_unique<NodeScheme>(std::vector<std::string>{"NodeMatrixKeeper"});
        scheme->Node("k", "TNodeMatrixKeeper", parameters);
        for (const char* source : {"ctl", "load", "save", "mat", "inf", "edit", "cs"})
            scheme->Node(source, "TTestSource");
        scheme->Wire("ctl.out", "k.control")
            .Wire("load.out", "k.loadfile")
            .Wire("save.out", "k.savefile")
            .Wire("mat.out", "k.matrix")
            .Wire("inf.out", "k.info")
            .Wire("edit.out", "k.edit")
            .Wire("cs.out", "k.centershow");
        if (wireOutputs) {
            for (const char* sink : {"m", "i", "f", "v", "c"})
                scheme->Node(sink, "TTestSink");
            scheme->Wire("k.matrix", "m.in")
                .Wire("k.info", "i.in")
                .Wire("k.filename", "f.in")
                .Wire("k.version", "v.in")
                .Wire("k.center", "c.in");
        }
        return *scheme;
    }

    void Start()
    {
        ASSERT_EQ(scheme->Open(), 0);
        scheme->Start();
        ASSERT_TRUE(scheme->Settle());
    }

    // Sends `packet` from `source` and lets the keeper handle it.
    void Send(const char* source, FlowCore::CBasePacket* packet)
    {
        scheme->Source(source).Send(packet);
        ASSERT_TRUE(scheme->Settle());
    }
    void SendText(const char* source, const std::string& text)
    {
        Send(source, new FlowCore::CStringPacket(text.c_str()));
    }

    // The matrices the sink "m" took.
    std::vector<Columns> Matrices()
    {
        std::vector<Columns> all;
        for (const auto& packet : scheme->Sink("m").Copies())
            all.push_back(ColumnsOf(dynamic_cast<FlowCore::CDoubleMatrix*>(packet.get())));
        return all;
    }
    // The last matrix, or none.
    Columns LastMatrix()
    {
        const auto all = Matrices();
        return all.empty() ? Columns{} : all.back();
    }
    std::vector<std::string> BoxTexts()
    {
        std::vector<std::string> texts;
        for (const auto& box : scheme->Boxes())
            texts.push_back(box.text);
        return texts;
    }
    std::string File(const std::string& name) const { return folder.path() + "/" + name; }

    // The keeper's automation object through the scheme's Plugin property.
    Platform::Ptr<Platform::IDispatch> KeeperObject()
    {
        using namespace Platform;
        Ptr<IDispatch> manager = Ptr<IDispatch>::adopt(scheme->Scheme().GetAutomationInterface());
        std::vector<Variant> args{Variant(std::string("k"))};
        Variant result;
        EXPECT_EQ(manager->Invoke(2, IDispatch::iid, InvokeKind::Get, args, &result, nullptr), S_OK);
        return result.type() == VarType::Object ? result.objectValue() : Ptr<IDispatch>();
    }

    TempFolder folder;
    std::unique_ptr<NodeScheme> scheme;
};

// Calls member `id` of the automation object.
inline Platform::HRESULT Call(Platform::IDispatch& object, Platform::DISPID id,
                              std::vector<Platform::Variant> args,
                              Platform::Variant* result = nullptr,
                              Platform::InvokeKind kind = Platform::InvokeKind::Method)
{
    return object.Invoke(id, Platform::IDispatch::iid, kind, args, result, nullptr);
}

enum Member : Platform::DISPID { kLoad = 1, kSetData = 2, kRowCount = 3, kSetArray = 4, kSave = 5 };

} // namespace keepertest
