#pragma once
// The shipped analyser scheme K4T in a Launcher of the suite (`bin/Launcher K4T /control`,
// offscreen, a home of its own) beside bin/emulator on a free port, reached as a controlling
// program reaches it: the application object's scheme and the nodes' automation objects by name.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "LauncherControl/LauncherControl.h"
#include "Platform/Automation.h"
#include "TestSupport/EmulatorClient.h"
#include "TestSupport/LauncherProcess.h"

namespace k4ttest {

using namespace Platform;
using LauncherControl::IPlotara;

// ---------------------------------------------------------------- interfaces by IID

// The interfaces a controlling program binds, by IID: a probe interface per IID lets the
// client's query reach the Launcher, which answers whether the node's object offers it.
constexpr Guid kIids[] = {
    Guid::fromLiteral("{55BA95E9-27BF-4E53-9BFE-3E716674D148}"),  // ISchemeManager
    Guid::fromLiteral("{A7CD66FC-043C-4222-921F-07134AF2640B}"),  // IVISA_COM
    Guid::fromLiteral("{D9DB45F1-1986-4CA7-B63D-C17945DCFCF9}"),  // IDiagramControl_COM
    Guid::fromLiteral("{12191367-6DA3-4CE8-97E6-E2A7AD47F62D}"),  // IValue_COM
    Guid::fromLiteral("{722EA8F9-140C-49EB-AD38-ED931D6BFCA7}"),  // IDetector_COM
    Guid::fromLiteral("{696AC126-F2F7-4D82-B697-3F7C69E4FB6C}"),  // IRunWizard_COM
    Guid::fromLiteral("{496FBEA7-CBB9-419F-ADB7-5CF6865A79B4}"),  // IFreq_COM
    Guid::fromLiteral("{984A0379-63DD-4BE5-BB9C-7DAC05ADCFB1}"),  // IMatrixKeeper_COM
};
enum EIid { kScheme, kVisa, kDiagram, kValue, kDetector, kRunWizard, kFreq, kMatrixKeeper };
const char* const kIidNames[] = {"ISchemeManager", "IVISA_COM", "IDiagramControl_COM",
                                 "IValue_COM", "IDetector_COM", "IRunWizard_COM", "IFreq_COM",
                                 "IMatrixKeeper_COM"};

template <int N>
class IProbe : public IDispatch {
public:
    static constexpr Guid iid = kIids[N];
    static const InterfaceInfo& info();
};
template <int N>
class ProbeProxy final : public TypedProxy<IProbe<N>> {
public:
    using TypedProxy<IProbe<N>>::TypedProxy;
};
template <int N>
const InterfaceInfo& IProbe<N>::info()
{
    static const InterfaceInfo& i =
        InterfaceBuilder<IProbe<N>>(kIidNames[N]).template proxy<ProbeProxy<N>>().build();
    return i;
}

template <int... N>
HRESULT QueryIid(IDispatch* object, int which, std::integer_sequence<int, N...>)
{
    HRESULT hr = E_NOINTERFACE;
    ((N == which ? (void)(IProbe<N>::info(), hr = [&] {
        void* p = nullptr;
        const HRESULT r = object->QueryInterface(IProbe<N>::iid, &p);
        if (Succeeded(r) && p)
            static_cast<IUnknown*>(p)->Release();
        return r;
    }())
                 : (void)0),
     ...);
    return hr;
}

inline HRESULT QueryIid(IDispatch* object, EIid which)
{
    return QueryIid(object, which, std::make_integer_sequence<int, 8>{});
}

// ---------------------------------------------------------------- the fixture


class K4TScheme : public ::testing::Test, protected LauncherProcess {
protected:
    K4TScheme()
    {
        env.set("PLOTARA_UNATTENDED", "1");
        env.set("PLOTARA_VISA_LIBRARY", OBVISA_LIBRARY);
    }

    // Starts `bin/Launcher K4T /control` with its standard error in a file of the home, connects
    // to its application object and takes the open scheme's object.
    void Open()
    {
        ASSERT_TRUE(emulator.WaitListening(port)) << emulator.Log();
        const int log = ::open(stderrPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        ASSERT_GE(log, 0);
        const int saved = ::dup(2);
        ::dup2(log, 2);
        launcher = LauncherControl::StartLauncher(PLOTARA_LAUNCHER, {"K4T", "/control"});
        ::dup2(saved, 2);
        ::close(saved);
        ::close(log);
        ASSERT_GT(launcher.pid, 0);
        ASSERT_EQ(LauncherControl::WaitForLauncherStart(launcher, std::chrono::seconds(120)),
                  LauncherControl::EStartWait::Posted)
            << Diagnostics();
        ASSERT_EQ(ConnectToApplication(client, app), S_OK) << Diagnostics();
        ASSERT_EQ(app->get_Scheme(&scheme), S_OK);
        ASSERT_TRUE(scheme) << Diagnostics();
    }

    void Close()
    {
        scheme.reset();
        app.reset();
        EXPECT_EQ(LauncherControl::RequestLauncherClose(launcher.pid, launcher.pid), S_OK);
        EXPECT_EQ(WaitExit(std::chrono::seconds(120)), 0) << Diagnostics();
    }

    // The node `name` of the scheme object `from` through its Plugin property (DISPID 2).
    HRESULT Plugin(IDispatch* from, const std::string& name, Ptr<IDispatch>& node)
    {
        std::vector<Variant> args{Variant(name)};
        Variant result;
        const HRESULT hr = from->Invoke(2, Guid(), InvokeKind::Get | InvokeKind::Method, args,
                                        &result, nullptr);
        node = Succeeded(hr) ? result.objectValue() : Ptr<IDispatch>();
        return hr;
    }

    // The node at `path` ("Channel1/Channel/Sweep"), each step but the last a nested scheme.
    Ptr<IDispatch> Node(const std::string& path)
    {
        Ptr<IDispatch> at = scheme;
        std::istringstream steps(path);
        for (std::string step; std::getline(steps, step, '/');) {
            Ptr<IDispatch> next;
            const HRESULT hr = Plugin(at.get(), step, next);
            EXPECT_EQ(hr, S_OK) << path << " at " << step;
            if (Failed(hr) || !next)
                return {};
            at = next;
        }
        return at;
    }

    // Connects "EthernetInterface" to the emulator: the connection status.
    std::int32_t Connect()
    {
        Ptr<IDispatch> visa = Node("EthernetInterface");
        if (!visa)
            return -1;
        std::int32_t status = -1;
        Variant statusOut(std::int32_t{-1});
        std::vector<Variant> args{Variant(Address()), Variant::byRef(statusOut),
                                  Variant(std::int32_t{20000})};
        Variant none;
        EXPECT_EQ(visa->Invoke(1, kIids[kVisa], InvokeKind::Method, args, &none, nullptr), S_OK);
        Variant number;
        if (statusOut.changeType(VarType::Int, number) == S_OK)
            status = number.intValue();
        return status;
    }

    std::string Address() const
    {
        return "TCPIP::127.0.0.1::" + std::to_string(port) + "::SOCKET";
    }

    std::string Diagnostics()
    {
        return "launcher stderr:\n" + ReadFile(stderrPath).substr(0, 8000) + "\nemulator stderr:\n" +
               emulator.Log();
    }

    const std::uint16_t port = EmuTest::FreePort();
    EmuTest::Program emulator{EMULATOR_PROGRAM, {"-p", std::to_string(port)},
                              home.path() + "/emulator.log"};
    const std::string stderrPath = home.path() + "/launcher.log";
    AutomationClient client;
    Ptr<IPlotara> app;
    Ptr<IDispatch> scheme;
};

} // namespace k4ttest
