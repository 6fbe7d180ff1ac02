// The shipped analyser scheme K4T in the Launcher (`bin/Launcher K4T /control`, offscreen)
// against bin/emulator on a free port, reached as a controlling program reaches it: through the
// application object's scheme and the nodes' automation objects by name.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "K4TLauncher.h"

namespace {

using namespace k4ttest;

// Every path a controlling program binds: the top-level nodes, and per channel the frequency
// and the power names, with the interface each must answer.
std::vector<std::pair<std::string, EIid>> BoundPaths()
{
    std::vector<std::pair<std::string, EIid>> paths = {
        {"EthernetInterface", kVisa},   {"Diagram", kDiagram},     {"SyncIn", kValue},
        {"SyncOut", kValue},            {"ImpulseMsr", kValue},    {"ExtRefGen", kValue},
        {"DetectorManager", kDetector},
    };
    for (int n = 1; n <= 4; ++n) {
        const std::string c = "Channel" + std::to_string(n);
        const std::string s = c + "/Channel/";
        const std::pair<std::string, EIid> channel[] = {
            {c, kScheme},
            {c + "/ChannelType", kValue},
            {c + "/Channel", kScheme},
            {s + "Sweep", kRunWizard},
            {s + "FrequencyRange", kFreq},
            {s + "PowerRange", kFreq},
            {s + "Compensation", kValue},
            {s + "Averaging", kValue},
            {s + "FrequencyList", kMatrixKeeper},
            {s + "PowerList", kMatrixKeeper},
            {s + "EditAvrg", kValue},
            {s + "EditAvrgDyn", kValue},
            {s + "FrequencyOffset", kValue},
            {s + "PwrCorrection", kMatrixKeeper},
        };
        paths.insert(paths.end(), std::begin(channel), std::end(channel));
        for (int k = 1; k <= 5; ++k) {
            const std::string meas = s + "meas_" + std::to_string(k);
            const std::string dyn = s + "measurement" + std::to_string(k) + "dyn";
            const std::pair<std::string, EIid> slot[] = {
                {meas, kScheme},
                {meas + "/Measurement", kScheme},
                {meas + "/Measurement/calib_matrix", kMatrixKeeper},
                {meas + "/Measurement/calibration_wizard", kRunWizard},
                {dyn, kScheme},
                {dyn + "/calibration_matrix_keeper", kMatrixKeeper},
                {dyn + "/calibration_wizard", kRunWizard},
            };
            paths.insert(paths.end(), std::begin(slot), std::end(slot));
        }
    }
    return paths;
}

TEST_F(K4TScheme, ConnectsAndEveryBoundNodeAnswersItsInterface)
{
    ASSERT_NO_FATAL_FAILURE(Open());
    EXPECT_EQ(Connect(), 0) << Diagnostics();

    for (const auto& [path, iid] : BoundPaths()) {
        const Ptr<IDispatch> node = Node(path);
        ASSERT_TRUE(node) << path;
        EXPECT_EQ(QueryIid(node.get(), iid), S_OK) << path << " " << kIidNames[iid];
    }
    // A name the scheme lacks fails as the scheme object says.
    Ptr<IDispatch> none;
    EXPECT_EQ(Plugin(scheme.get(), "Pulse", none), E_INVALIDARG);

    // Every value node confirms its values with the instrument or takes them as scheme values.
    std::vector<std::string> values = {"SyncIn", "SyncOut", "ImpulseMsr", "ExtRefGen"};
    for (int n = 1; n <= 4; ++n) {
        const std::string c = "Channel" + std::to_string(n);
        values.push_back(c + "/ChannelType");
        for (const char* name : {"Compensation", "Averaging", "EditAvrg", "EditAvrgDyn",
                                 "FrequencyOffset"})
            values.push_back(c + "/Channel/" + name);
    }
    for (const std::string& path : values) {
        const Ptr<IDispatch> node = Node(path);
        ASSERT_TRUE(node) << path;
        // Writing back what the node holds sends it again.
        std::vector<Variant> get{Variant(std::int32_t{0})};
        Variant value;
        ASSERT_EQ(node->Invoke(1, kIids[kValue], InvokeKind::Get, get, &value, nullptr), S_OK)
            << path;
        std::vector<Variant> put{Variant(std::int32_t{0}), value};
        ASSERT_EQ(node->Invoke(1, kIids[kValue], InvokeKind::Put, put, nullptr, nullptr), S_OK)
            << path;
        // A channel's own instrument connects after the root's: until its device node has
        // done its handshake, a value may come back unanswered or refused.
        std::int32_t code = -1;
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(240);
        do {
            std::vector<Variant> none;
            Variant result;
            ASSERT_EQ(node->Invoke(2, kIids[kValue], InvokeKind::Method, none, &result, nullptr),
                      S_OK)
                << path;
            Variant number;
            ASSERT_EQ(result.changeType(VarType::Int, number), S_OK) << path;
            code = number.intValue();
        } while (code != 0 && std::chrono::steady_clock::now() < until);
        EXPECT_EQ(code, 0) << path << "\n" << Diagnostics();
    }
    Close();
}

} // namespace
