/*
 * Answers the calls of automation clients by passing them to the main window. SetPlotaraTarget
 * names that window and WithForm hands it to a call's body, so a call that needs it gives E_FAIL
 * while there is none. The window's integer results become S_OK for 0 and E_FAIL for anything
 * else. All objects share one live count; when it falls to zero, the callback stored by
 * RegisterPlotaraClass is queued on the application's event loop.
 */
#include "PlotaraImpl.h"

#include <unistd.h>

#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>
#include <atomic>

#include "LauncherText.h"
#include "MainUnit.h"

namespace Launcher {

using namespace Platform;
using LauncherControl::IPlotara;

namespace {

// Becomes null by itself when the window is destroyed, so a late call fails instead of reaching a
// dead window.
QPointer<TMainForm> g_form;
std::atomic<int> g_live{0};
// Set once at registration, before any object exists; read on the user-interface thread.
std::function<void()> g_onLastRelease;

} // namespace

// Words count from 0 and each single blank separates: in "A7 XY 3", index 1 skips past the blank
// at 2, starts at 3, ends at 5 and gives "XY". Two blanks in a row enclose an empty word, and an
// index past the last word gives an empty string.
std::string BlankSeparatedWord(const std::string& text, std::size_t index)
{
    std::size_t start = 0;
    for (std::size_t i = 0; i < index; ++i) {
        const std::size_t blank = text.find(' ', start);
        if (blank == std::string::npos)
            return {};
        start = blank + 1;
    }
    const std::size_t end = text.find(' ', start);
    return text.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

void SetPlotaraTarget(TMainForm* form)
{
    g_form = form;
}

TPlotaraImpl::TPlotaraImpl()
{
    setErrorSource(LauncherControl::kPlotaraProgId);
    addConnectionPoint(LauncherControl::IPlotaraEvents::iid, LauncherControl::kPlotaraMaxSinks);
    g_live.fetch_add(1);
}

TPlotaraImpl::~TPlotaraImpl()
{
    // fetch_sub returns the count before the subtraction, so 1 means this was the last object.
    // Queuing lets the destructor finish before the callback runs, and needs an application object
    // to queue on.
    if (g_live.fetch_sub(1) == 1 && g_onLastRelease && QCoreApplication::instance())
        QMetaObject::invokeMethod(QCoreApplication::instance(), [] {
            // Another client may have made a new object meanwhile.
            if (g_live.load() == 0 && g_onLastRelease)
                g_onLastRelease();
        }, Qt::QueuedConnection);
}

int TPlotaraImpl::LiveObjects()
{
    return g_live.load();
}

HRESULT TPlotaraImpl::WithForm(const std::function<HRESULT(TMainForm&)>& body)
{
    return guard(IPlotara::iid, [&]() -> HRESULT {
        if (!g_form)
            return E_FAIL;
        return body(*g_form);
    });
}

HRESULT TPlotaraImpl::Open(const std::string& szFileName, VARIANT_BOOL bRestoreProfile)
{
    return WithForm([&](TMainForm& form) {
        // A scheme that is already open also gives 0, hence S_OK; a failed opening and a busy
        // window both end as E_FAIL.
        return form.OpenScheme(szFileName, bRestoreProfile != 0) == 0 ? S_OK : E_FAIL;
    });
}

HRESULT TPlotaraImpl::get_Scheme(Ptr<IDispatch>* Value)
{
    if (!Value)
        return E_POINTER;
    // The window hands over a reference meant for the caller, so it is adopted without adding
    // another. With no scheme open the client gets null and still S_OK.
    return WithForm([&](TMainForm& form) {
        *Value = Ptr<IDispatch>::adopt(form.GetSchemeAutomation());
        return S_OK;
    });
}

HRESULT TPlotaraImpl::OpenProfile(const std::string& szProfileName)
{
    return WithForm([&](TMainForm& form) { return form.OpenProfile(szProfileName) == 0 ? S_OK : E_FAIL; });
}

HRESULT TPlotaraImpl::CloseScheme()
{
    // The window's own CloseScheme returns nothing and ignores a call while busy; testing first
    // lets the client see the refusal.
    return WithForm([](TMainForm& form) {
        // Refused while the scheme opens, stops or handles a profile.
        if (form.SchemeBusy())
            return E_FAIL;
        form.CloseScheme();
        return S_OK;
    });
}

HRESULT TPlotaraImpl::get_Visible(VARIANT_BOOL* Value)
{
    if (!Value)
        return E_POINTER;
    return WithForm([&](TMainForm& form) {
        *Value = form.isVisible() ? 1 : 0;
        return S_OK;
    });
}

HRESULT TPlotaraImpl::put_Visible(VARIANT_BOOL Value)
{
    return WithForm([&](TMainForm& form) {
        form.setVisible(Value != 0);
        return S_OK;
    });
}

HRESULT TPlotaraImpl::DefaultProfile()
{
    return WithForm([](TMainForm& form) {
        if (!form.SchemeManager())
            return S_OK;
        return form.RestoreProfile() == 0 ? S_OK : E_FAIL;
    });
}

HRESULT TPlotaraImpl::get_ProductVersion(std::string* Value)
{
    if (!Value)
        return E_POINTER;
    // Needs no window, so the version can be read before one is set.
    return guard(IPlotara::iid, [&] {
        *Value = GetProductVersion();
        return S_OK;
    });
}

HRESULT TPlotaraImpl::get_DeviceType(std::string* Value)
{
    if (!Value)
        return E_POINTER;
    // The device text holds the serial number as word 0 and the type as word 1; a missing word
    // gives an empty string with S_OK.
    return WithForm([&](TMainForm& form) {
        *Value = BlankSeparatedWord(form.GetDeviceInfo(), 1);
        return S_OK;
    });
}

HRESULT TPlotaraImpl::get_DeviceSN(std::string* Value)
{
    if (!Value)
        return E_POINTER;
    return WithForm([&](TMainForm& form) {
        *Value = BlankSeparatedWord(form.GetDeviceInfo(), 0);
        return S_OK;
    });
}

HRESULT TPlotaraImpl::SaveProfile(const std::string& szProfileName)
{
    return WithForm([&](TMainForm& form) { return form.SaveProfile(szProfileName) == 0 ? S_OK : E_FAIL; });
}

HRESULT TPlotaraImpl::get_OptionList(std::string* Value)
{
    if (!Value)
        return E_POINTER;
    *Value = std::string("Swept IMD") + ",Gain Compression" + ",Time Domain" + ",Pulse";
    return S_OK;
}

HRESULT RegisterPlotaraClass(AutomationServer& server, bool perProcess, std::function<void()> onLastRelease)
{
    // Stored before the class is registered, so that the first object served already finds it.
    g_onLastRelease = std::move(onLastRelease);
    const Guid clsid = perProcess ? LauncherControl::PerProcessClassId(LauncherControl::CLSID_Plotara,
                                                                       static_cast<std::uint32_t>(::getpid()))
                                  : LauncherControl::CLSID_Plotara;
    return server.registerClass(clsid, [](Ptr<IUnknown>& object) {
        object = Ptr<IUnknown>(MakeObject<TPlotaraImpl>()->unknown());
        return S_OK;
    });
}

} // namespace Launcher
