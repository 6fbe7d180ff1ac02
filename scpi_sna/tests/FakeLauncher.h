/*
 * Builds a tree of in-memory automation objects whose answers are plain public fields, so a test
 * can script a status before a message runs and read the effect afterwards. K4T makes the objects,
 * hangs them under named Scheme nodes and keeps a second handle to them by path. The driver goes
 * from Plotara through the schemes to the leaves, or through DiagramControl to diagrams, traces,
 * markers and filters. Calls are recorded in one shared CallLog or in the object's own list or
 * counter. The log is held by raw pointer and must outlive the objects that write to it.
 */
#pragma once
// In-process stand-ins for what a Launcher running the analyser scheme hands the driver: the
// application object, a scheme tree with the node names the bridge binds, and the node, diagram
// and trace objects, each recording its calls and answering what the test scripts. A CDevice is
// bound to them through BindLauncher and runs messages through ProcessMessage on the test's
// thread, as its device thread would.
//
// A call the driver must never make is a test failure; a fuzz target that defines
// FAKE_LAUNCHER_ABORT (and links no test framework) ends its run on it instead.

#ifdef FAKE_LAUNCHER_ABORT
#include <cstdio>
#include <cstdlib>
// The temporary std::string lets `what` be a literal or a string, and it lives until the whole
// expression ends, which covers the fprintf call.
#define FAKE_MISUSE(what) (std::fprintf(stderr, "fake misused: %s\n", std::string(what).c_str()), std::abort())
#else
#include <gtest/gtest.h>
// This form records the failure and carries on, so code that uses the macro must still return an
// error status of its own.
#define FAKE_MISUSE(what) (ADD_FAILURE() << (what))
#endif

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "LauncherControl/LauncherControl.h"
#include "Platform/Automation.h"
#include "ScpiSna/Device.h"
#include "ScpiSna/Interfaces.h"

namespace fake {

using namespace Platform;
using namespace ScpiSna;

// The calls every fake of one tree makes, in order ("Name.Member(args)").
struct CallLog {
    // Taken inside Add and Has. Code that reads `calls` directly does so without the lock, so it
    // should run when no other thread can still add to it.
    std::mutex lock;
    std::vector<std::string> calls;
    void Add(std::string call)
    {
        std::lock_guard g(lock);
        calls.push_back(std::move(call));
    }
    // Compares the whole text, arguments included: "Diagram2.MarkersReset" is found, but a part of
    // an entry such as "Diagram2" is not.
    bool Has(const std::string& call)
    {
        std::lock_guard g(lock);
        for (const std::string& c : calls)
            if (c == call)
                return true;
        return false;
    }
};

// A named node that finds its children in a map. The children are held by counted pointers from
// the parent downwards, so holding the root keeps the whole tree alive.
class Scheme final : public DispatchObject<ISchemeManager> {
public:
    Scheme(std::string name, CallLog* log) : m_name(std::move(name)), m_log(log) {}
    // A null object: the node has no automation object (E_NOTIMPL).
    void Add(const std::string& name, Ptr<IDispatch> object) { m_nodes[name] = std::move(object); }
    // Afterwards a look-up of the name answers E_INVALIDARG, as for a name that was never added.
    // That differs from a name added with a null object.
    void Remove(const std::string& name) { m_nodes.erase(name); }
    HRESULT get_Description(std::string* v) override { *v = m_name; return S_OK; }
    HRESULT get_Plugin(const std::string& name, Ptr<IDispatch>* v) override
    {
        // Logged before the search, so look-ups that fail appear in the log too.
        m_log->Add(m_name + ".Plugin(" + name + ")");
        const auto it = m_nodes.find(name);
        // Two failures are kept apart: an unknown name gives E_INVALIDARG and a known node without
        // an object E_NOTIMPL. In both cases the caller's pointer is left untouched.
        if (it == m_nodes.end())
            return E_INVALIDARG;
        if (!it->second)
            return E_NOTIMPL;
        *v = it->second;
        return S_OK;
    }
    HRESULT get_Version(std::int32_t* v) override { *v = 1; return S_OK; }

private:
    std::string m_name;
    CallLog* m_log;
    std::map<std::string, Ptr<IDispatch>> m_nodes;
};

// A node holding numbers by index. Puts and validations are logged under the node's path, and
// their statuses can be scripted separately.
class Value final : public DispatchObject<IValue_COM> {
public:
    Value(std::string name, CallLog* log) : m_name(std::move(name)), m_log(log) {}
    // An index that was never put reads as 0 with S_OK. The count check keeps a read from adding
    // an entry to the map.
    HRESULT get_Value(std::int32_t index, double* v) override
    {
        *v = values.count(index) ? values[index] : 0.0;
        return S_OK;
    }
    HRESULT put_Value(std::int32_t index, double v) override
    {
        // The put is logged even if it is then refused. std::to_string writes six decimals, so a
        // put of 3 to index 0 of SyncIn is logged as "SyncIn.Value(0)=3.000000".
        m_log->Add(m_name + ".Value(" + std::to_string(index) + ")=" + std::to_string(v));
        if (Failed(putResult))
            return putResult;
        values[index] = v;
        return S_OK;
    }
    HRESULT Validate(std::int32_t* result) override
    {
        // There are two separate outcomes: validateCall is the status of the call itself, and
        // validateResult is the verdict handed back when the call succeeds. A failed call leaves
        // the caller's variable unwritten.
        m_log->Add(m_name + ".Validate");
        if (Failed(validateCall))
            return validateCall;
        *result = validateResult;
        return S_OK;
    }
    std::map<std::int32_t, double> values;
    HRESULT putResult = S_OK;
    HRESULT validateCall = S_OK;
    std::int32_t validateResult = 0;

private:
    std::string m_name;
    CallLog* m_log;
};

// Works as Value does, with two additions: fixed limits that can be asked for, and indices that
// accept a put without changing.
class Freq final : public DispatchObject<IFreq_COM> {
public:
    Freq(std::string name, CallLog* log) : m_name(std::move(name)), m_log(log) {}
    HRESULT get_Value(std::int32_t index, double* v) override
    {
        *v = values.count(index) ? values[index] : 0.0;
        return S_OK;
    }
    HRESULT put_Value(std::int32_t index, double v) override
    {
        m_log->Add(m_name + ".Value(" + std::to_string(index) + ")=" + std::to_string(v));
        if (Failed(putResult))
            return putResult;
        // With index 1 in `kept` and nothing stored for it, a put of 5e9 returns S_OK and the next
        // get still answers 0. This lets a test see whether the driver reads a value back after
        // writing it.
        if (!kept.count(index))
            values[index] = v;
        return S_OK;
    }
    HRESULT Validate(std::int32_t* result) override
    {
        m_log->Add(m_name + ".Validate");
        if (Failed(validateCall))
            return validateCall;
        *result = validateResult;
        return S_OK;
    }
    // Indices whose puts succeed but leave the value as it was.
    std::set<std::int32_t> kept;
    // These limits are merely reported. put_Value does not enforce them, so a value outside
    // 1e7..2e10 is stored if the driver sends it.
    HRESULT get_MinValue(double* v) override { *v = 1e7; return S_OK; }
    HRESULT get_MaxValue(double* v) override { *v = 2e10; return S_OK; }
    std::map<std::int32_t, double> values;
    HRESULT putResult = S_OK;
    HRESULT validateCall = S_OK;
    std::int32_t validateResult = 0;

private:
    std::string m_name;
    CallLog* m_log;
};

// The connection to the instrument: the outcome of Connect is in the status it hands back, while
// the call itself returns S_OK.
class Visa final : public DispatchObject<IVISA_COM> {
public:
    explicit Visa(CallLog* log) : m_log(log) {}
    HRESULT Connect(const std::string& address, std::int32_t* status, std::int32_t timeout) override
    {
        m_log->Add("EthernetInterface.Connect(" + address + "," + std::to_string(timeout) + ")");
        *status = connectStatus;
        return S_OK;
    }
    // Follows connectStatus alone, so with the default 0 it reports a connection even before
    // Connect has been called.
    HRESULT GetConnected(VARIANT_BOOL* s) override { *s = connectStatus == 0; return S_OK; }
    std::int32_t connectStatus = 0;

private:
    CallLog* m_log;
};

// Serves both as a channel's sweep and as a calibration wizard. Each action has its own status
// field, and Add builds the log entry from the public name and the member.
class RunWizard final : public DispatchObject<IRunWizard_COM> {
public:
    explicit RunWizard(std::string name, CallLog* log = nullptr) : name(std::move(name)), m_log(log) {}
    HRESULT Start() override { Add(".Start"); return startResult; }
    HRESULT Stop() override
    {
        Add(".Stop");
        return stopResult;
    }
    HRESULT Sweep() override { return S_OK; }
    // The callback runs inside the call, before the driver has its status back. Whatever it
    // triggers, such as a trace's Fire, therefore happens while the driver is still in Sweeps. A
    // failing sweepsResult skips it.
    HRESULT Sweeps(std::int32_t n) override
    {
        Add(".Sweeps(" + std::to_string(n) + ")");
        if (onSweeps && Succeeded(sweepsResult))
            onSweeps();
        return sweepsResult;
    }
    HRESULT get_Correction(VARIANT_BOOL* v) override { *v = correction; return S_OK; }
    HRESULT put_Correction(VARIANT_BOOL v) override
    {
        Add(".Correction=" + std::to_string(v));
        // A refused put leaves the old value, so a later get_Correction shows whether the change
        // was really accepted. The attempt is in the log either way.
        if (Succeeded(correctionResult))
            correction = v;
        return correctionResult;
    }
    // Reports that no sweep is running, whatever was started. Starting or stopping does not change
    // the answer.
    HRESULT get_Sweeping(VARIANT_BOOL* v) override { *v = 0; return S_OK; }
    std::string name;
    HRESULT startResult = S_OK;
    HRESULT stopResult = S_OK;
    HRESULT sweepsResult = S_OK;
    // Runs within each Sweeps call that succeeds (the sweeps ending at once), when set.
    std::function<void()> onSweeps;
    VARIANT_BOOL correction = 0;
    HRESULT correctionResult = S_OK;

private:
    // The log may be null, since the constructor allows a wizard without one. Its calls then leave
    // no trace.
    void Add(const std::string& member)
    {
        if (m_log)
            m_log->Add(name + member);
    }
    CallLog* m_log;
};

// Keeps a one- or two-column matrix and has no link to the shared log, so tests read `files` and
// `writes` on the object itself.
class MatrixKeeper final : public DispatchObject<IMatrixKeeper_COM> {
public:
    explicit MatrixKeeper(std::string name) : name(std::move(name)) {}
    // Records the file name and touches neither the disk nor the columns, so after a Load the
    // matrix is still what was last written.
    HRESULT Load(const std::string& file) override
    {
        files.push_back("Load(" + file + ")");
        return fileResult;
    }
    HRESULT SetData(const Variant& c1, const Variant& c2) override
    {
        // Counted before the status check, so refused writes count as well. Compare `writes` with
        // the columns to tell an attempt from a success.
        ++writes;
        if (Failed(setResult))
            return setResult;
        column1 = c1.doubles();
        column2 = c2.doubles();
        return S_OK;
    }
    HRESULT SetArray(const Variant& c1) override
    {
        ++writes;
        if (Failed(setResult))
            return setResult;
        column1 = c1.doubles();
        // Cleared so that a second column from an earlier SetData cannot be mistaken for part of
        // this one-column write.
        column2.clear();
        return S_OK;
    }
    // Counts the first column only; it is 0 until a write has succeeded.
    HRESULT get_RowCount(std::int32_t* v) override { *v = std::int32_t(column1.size()); return S_OK; }
    HRESULT Save(const std::string& file) override
    {
        files.push_back("Save(" + file + ")");
        return fileResult;
    }
    std::string name;
    // The Load and Save calls with their names, and what they answer.
    std::vector<std::string> files;
    HRESULT fileResult = S_OK;
    // The matrix the node holds (the second column empty after SetArray), the writes and what
    // they answer.
    std::vector<double> column1, column2;
    int writes = 0;
    HRESULT setResult = S_OK;
};

// A guided calibration object: scripted step count, results and description; fires its step
// event on request.
class Calibration final : public DispatchObject<ICalibration_COM> {
public:
    // The event interface has to be registered here, before a sink can be advised and before Fire
    // has anything to send to.
    Calibration() { addConnectionPoint(ICalibration_COMEvents::iid, 5); }
    HRESULT Initiate(std::int32_t kind) override
    {
        calls.push_back("Initiate(" + std::to_string(kind) + ")");
        return initiateResult;
    }
    HRESULT NextStep() override
    {
        calls.push_back("NextStep");
        return nextResult;
    }
    HRESULT Abort() override
    {
        calls.push_back("Abort");
        return abortResult;
    }
    HRESULT get_StepCount(std::int32_t* v) override
    {
        *v = steps;
        return countResult;
    }
    HRESULT get_ClassCatalog(std::string* v) override { *v = ""; return S_OK; }
    HRESULT get_StepDescription(std::string* v) override { *v = description; return S_OK; }
    void Fire() { fireEvent(ICalibration_COMEvents::iid, 1); }
    // Lets a test see whether the driver has attached its sink and, after the calibration ends,
    // whether it has detached it.
    std::size_t Sinks() const { return sinkCount(ICalibration_COMEvents::iid); }
    std::vector<std::string> calls;
    std::int32_t steps = 3;
    std::string description;
    HRESULT initiateResult = S_OK, nextResult = S_OK, abortResult = S_OK, countResult = S_OK;
};

// Records the file and the input as one text, "SetDetector(file,input)", including the calls that
// are answered with a failure.
class Detector final : public DispatchObject<IDetector_COM> {
public:
    HRESULT SetDetector(const std::string& file, std::int32_t input) override
    {
        calls.push_back("SetDetector(" + file + "," + std::to_string(input) + ")");
        return result;
    }
    std::vector<std::string> calls;
    HRESULT result = S_OK;
};

// The page "S-parameters": records LoadS2P and answers `result`.
class SParams final : public DispatchObject<ISParams_COM> {
public:
    // The second argument is dropped from the record, and the scripted `result` does not apply
    // here: a save answers S_OK even when loads are set to fail.
    HRESULT SaveS2P(const std::string& file, const std::string&) override
    {
        calls.push_back("SaveS2P(" + file + ")");
        return S_OK;
    }
    HRESULT LoadS2P(const std::string& file) override
    {
        calls.push_back("LoadS2P(" + file + ")");
        return result;
    }
    std::vector<std::string> calls;
    HRESULT result = S_OK;
};

// A quantity filter: records the response quantity put.
class Quantity final : public DispatchObject<IFltQuantity_COM> {
public:
    HRESULT SetMode(const std::string&, const std::string&) override { return S_OK; }
    HRESULT get_ResponseQuantity(std::string* v) override { *v = quantity; return S_OK; }
    // Answers a failure, which the driver does not check.
    HRESULT put_ResponseQuantity(const std::string& v) override { quantity = v; return E_FAIL; }
    std::string quantity;
};

// A time-domain filter: its properties, a status every put answers and a log of the puts.
class TimeDomain final : public DispatchObject<IFltTimeDomain_COM> {
public:
    HRESULT SetLowPass() override { return S_OK; }
    HRESULT get_ConversionType(std::int32_t* v) override { *v = 0; return S_OK; }
    HRESULT put_ConversionType(std::int32_t) override { return S_OK; }
    HRESULT get_Enabled(VARIANT_BOOL* v) override { *v = enabled; return getResult; }
    HRESULT put_Enabled(VARIANT_BOOL v) override { return Put("Enabled", v, enabled); }
    HRESULT get_Start(double* v) override { *v = start; return getResult; }
    HRESULT put_Start(double v) override { return Put("Start", v, start); }
    HRESULT get_StimulusType(std::int32_t* v) override { *v = stimulusType; return getResult; }
    HRESULT put_StimulusType(std::int32_t v) override { return Put("StimulusType", v, stimulusType); }
    HRESULT get_Stop(double* v) override { *v = stop; return getResult; }
    HRESULT put_Stop(double v) override { return Put("Stop", v, stop); }
    HRESULT get_WindowType(std::int32_t* v) override { *v = windowType; return getResult; }
    HRESULT put_WindowType(std::int32_t v) override { return Put("WindowType", v, windowType); }
    HRESULT get_StepResponse(VARIANT_BOOL* v) override { *v = 0; return S_OK; }
    HRESULT put_StepResponse(VARIANT_BOOL) override { return S_OK; }
    HRESULT get_AutoZeroMode(VARIANT_BOOL* v) override { *v = 0; return S_OK; }
    HRESULT put_AutoZeroMode(VARIANT_BOOL) override { return S_OK; }
    HRESULT get_ResponseZeroValue(double* v) override { *v = 0; return S_OK; }
    HRESULT put_ResponseZeroValue(double) override { return S_OK; }
    VARIANT_BOOL enabled = 0;
    double start = 0, stop = 0;
    std::int32_t stimulusType = 0, windowType = 0;
    HRESULT putResult = S_OK, getResult = S_OK;
    std::vector<std::string> puts;

private:
    template <class T>
    HRESULT Put(const char* name, T v, T& field)
    {
        std::ostringstream text;
        text << name << "=" << v;
        puts.push_back(text.str());
        if (putResult == S_OK)
            field = v;
        return putResult;
    }
};

// A smoothing filter: the aperture as put (the real one clamps to 1..30).
class Smoothing final : public DispatchObject<IFltSmoothing_COM> {
public:
    HRESULT get_Enabled(VARIANT_BOOL* v) override { *v = enabled; return S_OK; }
    HRESULT put_Enabled(VARIANT_BOOL v) override
    {
        if (putResult == S_OK)
            enabled = v;
        return putResult;
    }
    HRESULT get_Bandwidth(std::int32_t* v) override { *v = bandwidth; return S_OK; }
    HRESULT put_Bandwidth(std::int32_t v) override
    {
        // Counts the refused puts too. A test can thus tell a value that the driver rejected
        // itself from one that the filter turned down.
        ++bandwidthPuts;
        if (putResult == S_OK)
            bandwidth = v;
        return putResult;
    }
    VARIANT_BOOL enabled = 0;
    std::int32_t bandwidth = 5;
    int bandwidthPuts = 0;
    HRESULT putResult = S_OK;
};

// A marker: its properties; `refuse` is what every put and search call answers (and a refused
// put keeps the value), `mute` makes every get fail.
class Marker final : public DispatchObject<IMarker_COM> {
public:
    HRESULT get_SrcTrace(std::string* v) override { *v = srcTrace; return Get(); }
    HRESULT put_SrcTrace(const std::string& v) override { return Put(srcTrace, v); }
    HRESULT get_Value(const std::string& name, double* v) override
    {
        // Kept even when the marker is muted, so a test can check which trace was asked for
        // whatever the answer was.
        valueAsked = name;
        *v = value;
        return Get();
    }
    // The four search calls store these codes in `mode`: 0 free, 1 minimum, 2 maximum, 3 level.
    // get_Mode answers the same numbers, and the stimulus does not move.
    HRESULT SetOnMax() override { return Search(2); }
    HRESULT get_Stimulus(double* v) override { *v = stimulus; return Get(); }
    HRESULT put_Stimulus(double v) override { return Put(stimulus, v); }
    HRESULT SetOnMin() override { return Search(1); }
    HRESULT SetOnFree() override { return Search(0); }
    HRESULT SetOnLevel() override { return Search(3); }
    // This call and the two after it accept their arguments without storing or counting them, so
    // they do not show up in `calls`.
    HRESULT SetSeekRange(VARIANT_BOOL, double, double) override { return S_OK; }
    HRESULT SetExtremumMode(VARIANT_BOOL, std::int32_t, double) override { return S_OK; }
    HRESULT SetFlagPos(std::int32_t) override { return S_OK; }
    HRESULT get_Active(VARIANT_BOOL* v) override { *v = active; return Get(); }
    // Comparing with 0 turns any nonzero flag into 1, so tests can compare with 1. The cast gives
    // both arguments of Put the same type, which the template needs to deduce T.
    HRESULT put_Active(VARIANT_BOOL v) override { return Put(active, VARIANT_BOOL(v != 0)); }
    HRESULT get_Discrete(VARIANT_BOOL* v) override { *v = discrete; return Get(); }
    HRESULT put_Discrete(VARIANT_BOOL v) override { return Put(discrete, VARIANT_BOOL(v != 0)); }
    HRESULT get_Tracking(VARIANT_BOOL* v) override { *v = tracking; return Get(); }
    HRESULT put_Tracking(VARIANT_BOOL v) override { return Put(tracking, VARIANT_BOOL(v != 0)); }
    HRESULT get_RangeStart(double* v) override { *v = rangeStart; return Get(); }
    HRESULT put_RangeStart(double v) override { return Put(rangeStart, v); }
    HRESULT get_RangeStop(double* v) override { *v = rangeStop; return Get(); }
    HRESULT put_RangeStop(double v) override { return Put(rangeStop, v); }
    HRESULT get_FullRange(VARIANT_BOOL* v) override { *v = fullRange; return Get(); }
    HRESULT put_FullRange(VARIANT_BOOL v) override { return Put(fullRange, VARIANT_BOOL(v != 0)); }
    HRESULT get_TargetLevel(double* v) override { *v = targetLevel; return Get(); }
    HRESULT put_TargetLevel(double v) override { return Put(targetLevel, v); }
    HRESULT get_Fixed(VARIANT_BOOL* v) override { *v = fixed; return Get(); }
    HRESULT put_Fixed(VARIANT_BOOL v) override { return Put(fixed, VARIANT_BOOL(v != 0)); }
    HRESULT get_Mode(std::int32_t* v) override { *v = mode; return Get(); }
    std::string srcTrace, valueAsked;
    // A new marker stands at a stimulus of 1e9, and the line below starts it with the full range
    // on. Tests that expect another answer must set or send it first.
    double value = 0, stimulus = 1e9, rangeStart = 0, rangeStop = 0, targetLevel = 0;
    VARIANT_BOOL active = 0, discrete = 0, tracking = 0, fullRange = 1, fixed = 0;
    std::int32_t mode = 0;
    HRESULT refuse = S_OK;
    bool mute = false;
    int calls = 0;

private:
    HRESULT Get()
    {
        ++calls;
        return mute ? E_FAIL : S_OK;
    }
    template <class T>
    HRESULT Put(T& field, const T& v)
    {
        ++calls;
        if (refuse == S_OK)
            field = v;
        return refuse;
    }
    HRESULT Search(std::int32_t m)
    {
        ++calls;
        if (refuse == S_OK)
            mode = m;
        return refuse;
    }
};

// A trace with its data, filters, math operands and scale. Type 0 is the default; Diagram makes
// static traces with 1 and math traces with 2.
class Trace final : public DispatchObject<ITrace_COM> {
public:
    Trace(std::string channel, std::string measurement, std::string name = {}, std::int32_t type = 0)
        : channel(std::move(channel)), measurement(std::move(measurement)), name(std::move(name)),
          type(type)
    {
        // Registers the event interface that Fire uses, so the driver can advise a sink on any
        // trace, static and math ones included.
        addConnectionPoint(ITrace_COMEvents::iid, 5);
    }
    HRESULT FetchData(std::vector<double>* stim, std::vector<double>* resp) override
    {
        if (Failed(fetchResult))
            return fetchResult;
        *stim = std::vector<double>(response.size(), 0.0);
        *resp = response;
        return S_OK;
    }
    HRESULT GetData(Variant*, Variant*) override { return E_NOTIMPL; }
    HRESULT GetSourceData(Variant*, Variant*, Variant*) override { return E_NOTIMPL; }
    HRESULT FixHorizAxis() override { ++fixed; return S_OK; }
    // A filter is found by name and its flag, and its pointer then decides between the object and
    // E_NOTIMPL. With hasTimeDomain false, "TIME_DOMAIN" falls through to the last test, is not
    // "QUANTITY" either, and ends as E_INVALIDARG, as any unknown name does.
    HRESULT get_Filter(const std::string& n, Ptr<IDispatch>* v) override
    {
        // The display answers E_INVALIDARG for a filter the trace lacks, E_NOTIMPL for one
        // without an automation object.
        if (n == "TIME_DOMAIN" && hasTimeDomain) {
            if (!timeDomain)
                return E_NOTIMPL;
            *v = timeDomain;
            return S_OK;
        }
        if (n == "SMOOTHING" && hasSmoothing) {
            if (!smoothing)
                return E_NOTIMPL;
            *v = smoothing;
            return S_OK;
        }
        if (n != "QUANTITY" || !hasQuantity)
            return E_INVALIDARG;
        if (!quantity)
            return E_NOTIMPL;
        *v = quantity;
        return S_OK;
    }
    HRESULT SetMathSource(std::int32_t k, const std::string& n) override
    {
        // Operands count from 0 here: SOUR2 in a command is expected to arrive as 1. The index is
        // checked before the scripted status, so a bad one gives E_INVALIDARG in any case.
        if (k < 0 || k > 1)
            return E_INVALIDARG;
        if (Failed(mathResult))
            return mathResult;
        sources[std::size_t(k)] = n;
        return S_OK;
    }
    HRESULT AutoScale() override { ++autoScaled; return S_OK; }
    HRESULT get_ScaleDiv(double* v) override { *v = scaleDiv; return S_OK; }
    HRESULT put_ScaleDiv(double v) override { scaleDiv = v; return S_OK; }
    HRESULT SetMeasurement(const std::string& m, const Variant& c) override
    {
        measurement = m;
        // An empty Variant stands for no channel and becomes an empty name. The check comes first
        // so that a string is not asked of a Variant that holds nothing.
        channel = c.isEmpty() ? std::string() : c.stringValue();
        return S_OK;
    }
    HRESULT get_Name(std::string* v) override { *v = name; return S_OK; }
    HRESULT put_Name(const std::string& v) override { name = v; return S_OK; }
    HRESULT SetData(const Variant& s, const Variant& r) override
    {
        // What is written is kept apart from `response`, so FetchData does not return it. A test
        // sees exactly what the driver wrote and can script the fetch independently.
        stimulus = s.doubles();
        written = r.doubles();
        return S_OK;
    }
    HRESULT get_Measurement(std::string* v) override { *v = measurement; return S_OK; }
    HRESULT get_ScaleRef(double* v) override { *v = scaleRef; return S_OK; }
    HRESULT put_ScaleRef(double v) override { scaleRef = v; return S_OK; }
    HRESULT get_RefPos(std::int32_t* v) override { *v = refPos; return S_OK; }
    HRESULT put_RefPos(std::int32_t v) override { refPos = v; return S_OK; }
    HRESULT get_Type(std::int32_t* v) override { *v = type; return S_OK; }
    HRESULT GetMathSource(std::int32_t k, std::string* n) override
    {
        if (k < 0 || k > 1)
            return E_INVALIDARG;
        *n = sources[std::size_t(k)];
        return S_OK;
    }
    HRESULT get_MathOperation(std::string* v) override { *v = mathOperation; return S_OK; }
    HRESULT put_MathOperation(const std::string& v) override
    {
        // A refused expression leaves the previous one in place. mathResult covers the puts of the
        // operands too, but not the gets.
        if (Failed(mathResult))
            return mathResult;
        mathOperation = v;
        return S_OK;
    }
    HRESULT get_Channel(std::string* v) override { *v = channel; return S_OK; }
    HRESULT get_Visible(VARIANT_BOOL* v) override { *v = visible; return S_OK; }
    HRESULT put_Visible(VARIANT_BOOL v) override { visible = v != 0; return S_OK; }
    // Fires SweepEndedEvent to every advised sink.
    void Fire() { fireEvent(ITrace_COMEvents::iid, 1); }
    std::string channel;
    std::string measurement;
    std::string name;
    std::int32_t type = 0;
    // What FetchData answers.
    std::vector<double> response;
    HRESULT fetchResult = S_OK;
    // What SetData took, and the FixHorizAxis calls.
    std::vector<double> stimulus, written;
    int fixed = 0;
    // The filter "QUANTITY": none, or one without an automation object (quantity null).
    bool hasQuantity = true;
    // Each new trace gets filter objects of its own, so a setting on one trace cannot show up on
    // another.
    Ptr<Quantity> quantity = MakeObject<Quantity>();
    // The filters "TIME_DOMAIN" and "SMOOTHING" alike.
    bool hasTimeDomain = true, hasSmoothing = true;
    Ptr<TimeDomain> timeDomain = MakeObject<TimeDomain>();
    Ptr<Smoothing> smoothing = MakeObject<Smoothing>();
    // A math trace's expression and operands; what their puts answer.
    std::string mathOperation;
    std::string sources[2];
    HRESULT mathResult = S_OK;
    // The scale and the visibility.
    double scaleDiv = 10, scaleRef = 0;
    std::int32_t refPos = 5;
    VARIANT_BOOL visible = 1;
    int autoScaled = 0;
};

// Holds the traces in the order they were added and 30 markers that exist from the start. Look-ups
// by index count from 0; a look-up by name returns the first trace that matches.
class Diagram final : public DispatchObject<IDiagram_COM> {
public:
    // Without a log the diagram works but records nothing. The number is used in log entries alone
    // and stays as given when other diagrams are removed.
    explicit Diagram(CallLog* log = nullptr, int number = 0) : m_log(log), m_number(number)
    {
        for (Ptr<Marker>& m : markers)
            m = MakeObject<Marker>();
    }
    HRESULT get_MarkerCount(std::int32_t* v) override { *v = 30; return S_OK; }
    // The display's look-up must not be asked for an index outside its 30 markers.
    HRESULT get_Marker(std::int32_t i, Ptr<IDispatch>* v) override
    {
        if (i < 0 || i >= 30) {
            FAKE_MISUSE("marker index " + std::to_string(i) + " reached the display");
            return E_INVALIDARG;
        }
        *v = markers[std::size_t(i)];
        return S_OK;
    }
    HRESULT get_Trace(const std::string& n, Ptr<IDispatch>* v) override
    {
        // Compares with the trace's current name, so a trace that a test renames is at once no
        // longer found under its old name.
        for (const Ptr<Trace>& t : traces)
            if (t->name == n) {
                *v = t;
                return S_OK;
            }
        return E_INVALIDARG;
    }
    HRESULT RememberTrace(const std::string&, const std::string&) override { return S_OK; }
    HRESULT MarkersReset() override
    {
        Add("MarkersReset");
        return resetResult;
    }
    HRESULT SelectTrace(const std::string& n) override { Add("SelectTrace(" + n + ")"); return S_OK; }
    HRESULT get_TraceByIndex(std::int32_t i, Ptr<IDispatch>* v) override
    {
        if (i < 0 || i >= std::int32_t(traces.size()))
            return E_INVALIDARG;
        *v = traces[std::size_t(i)];
        return S_OK;
    }
    HRESULT get_TraceCount(std::int32_t* v) override { *v = std::int32_t(traces.size()); return S_OK; }
    HRESULT DeleteTrace(const std::string& n) override
    {
        Add("DeleteTrace(" + n + ")");
        // Any scripted status other than S_OK stops here, S_FALSE included, and leaves the traces
        // as they were. The log already has the attempt.
        if (deleteResult != S_OK)
            return deleteResult;
        for (auto it = traces.begin(); it != traces.end(); ++it)
            if ((*it)->name == n) {
                // The erase makes `it` invalid, so the method has to leave the loop at once. With
                // two traces of one name this removes the first.
                traces.erase(it);
                return S_OK;
            }
        return E_INVALIDARG;
    }
    HRESULT AddTrace(Ptr<IDispatch>* v) override
    {
        Add("AddTrace");
        // The name is taken from the count before the push, so the third trace becomes "Tr3". The
        // driver is expected to rename it if it needs another name.
        traces.push_back(MakeObject<Trace>("", "", "Tr" + std::to_string(traces.size() + 1)));
        *v = traces.back();
        return S_OK;
    }
    HRESULT AddStaticTrace(const std::string& n, Ptr<IDispatch>* v) override
    {
        Add("AddStaticTrace(" + n + ")");
        // Success without an object: the caller's pointer is not written, so a driver that goes by
        // the status alone would use a null or stale trace. The attempt is still logged.
        if (!canAddStatic)
            return S_OK;
        traces.push_back(MakeObject<Trace>("", "", n, 1));
        *v = traces.back();
        return S_OK;
    }
    HRESULT AddMathTrace(Ptr<IDispatch>* v) override
    {
        Add("AddMathTrace");
        // Created with type 2 and a provisional name such as "Math1". No expression or operand is
        // set yet.
        traces.push_back(MakeObject<Trace>("", "", "Math" + std::to_string(traces.size() + 1), 2));
        *v = traces.back();
        return S_OK;
    }
    std::vector<Ptr<Trace>> traces;
    Ptr<Marker> markers[30];
    HRESULT resetResult = S_OK;
    HRESULT deleteResult = S_OK;
    // False: AddStaticTrace answers S_OK and no trace.
    bool canAddStatic = true;

private:
    // Puts the diagram's number in front, as in "Diagram2.MarkersReset". The check for null covers
    // diagrams made by DiagramControl::AddDiagram, which have no log.
    void Add(const std::string& call)
    {
        if (m_log)
            m_log->Add("Diagram" + std::to_string(m_number) + "." + call);
    }
    CallLog* m_log;
    int m_number;
};

// The display's list of diagrams, addressed from 0, so window 1 of a command is index 0 here.
// Adding and removing can answer S_FALSE, which counts as a success in a test with Succeeded
// although nothing has changed.
class DiagramControl final : public DispatchObject<IDiagramControl_COM> {
public:
    HRESULT get_DiagramCount(std::int32_t* v) override { *v = std::int32_t(diagrams.size()); return S_OK; }
    HRESULT get_Diagram(std::int32_t i, Ptr<IDispatch>* v) override
    {
        if (i < 0 || i >= std::int32_t(diagrams.size()))
            return E_INVALIDARG;
        *v = diagrams[std::size_t(i)];
        return S_OK;
    }
    HRESULT get_DiagramByName(const std::string&, Ptr<IDispatch>*) override { return E_INVALIDARG; }
    HRESULT get_PropPage(const std::string& name, Ptr<IDispatch>* v) override
    {
        // Noted before the name is checked, so requests for pages that do not exist are recorded
        // as well.
        pageNames.push_back(name);
        if (name != "S-parameters" || !sParams)
            return E_INVALIDARG;
        *v = sParams;
        return S_OK;
    }
    HRESULT SelectDiagram(std::int32_t i) override
    {
        if (i < 0 || i >= std::int32_t(diagrams.size()))
            return E_INVALIDARG;
        // Reached with a valid index only; a bad one leaves the previous selection. Removing a
        // diagram does not adjust this index.
        selected = i;
        return S_OK;
    }
    // Adds a diagram up to `limit` (S_FALSE and no object beyond it).
    HRESULT AddDiagram(Ptr<IDispatch>* v) override
    {
        // At the limit the caller's pointer is not written. The driver therefore has to look at
        // the object or the count, not just for a failed status.
        if (std::int32_t(diagrams.size()) >= limit)
            return S_FALSE;
        // Made without a log, unlike the diagrams from K4T::AddDiagram, so their calls do not
        // appear in K4T's log.
        diagrams.push_back(MakeObject<Diagram>(nullptr, int(diagrams.size()) + 1));
        *v = diagrams.back();
        return S_OK;
    }
    // The last diagram stays (S_FALSE).
    HRESULT RemoveDiagram(std::int32_t i) override
    {
        // The index is checked before the last-diagram rule: with one diagram left, removing index
        // 0 gives S_FALSE and removing index 1 gives E_INVALIDARG.
        if (i < 0 || i >= std::int32_t(diagrams.size()))
            return E_INVALIDARG;
        if (diagrams.size() == 1)
            return S_FALSE;
        diagrams.erase(diagrams.begin() + i);
        return S_OK;
    }
    std::vector<Ptr<Diagram>> diagrams;
    // The page "S-parameters" (none: E_INVALIDARG) and the names PropPage was asked for.
    Ptr<SParams> sParams = MakeObject<SParams>();
    std::vector<std::string> pageNames;
    std::int32_t selected = 0;
    // Applies to AddDiagram above. Tests that push to `diagrams` directly or use K4T::AddDiagram
    // can go beyond it.
    std::int32_t limit = 4;
};

// The application object, where the driver's way into the tree begins. Profile calls are logged
// with their names and answer a status field of their own, while the text properties share Answer.
class Plotara final : public DispatchObject<LauncherControl::IPlotara> {
public:
    explicit Plotara(CallLog* log) : m_log(log) {}
    HRESULT Open(const std::string&, VARIANT_BOOL) override { return S_OK; }
    // Hands over whatever `scheme` holds with S_OK. K4T sets it to the root, and a test that
    // clears it gets a success with a null scheme.
    HRESULT get_Scheme(Ptr<IDispatch>* v) override { *v = scheme; return S_OK; }
    HRESULT OpenProfile(const std::string& name) override
    {
        m_log->Add("Plotara.OpenProfile(" + name + ")");
        return openProfileResult;
    }
    HRESULT CloseScheme() override { return S_OK; }
    HRESULT get_Visible(VARIANT_BOOL* v) override { *v = visible; return S_OK; }
    // Any nonzero value is stored as 1, so tests can compare with 1 whichever form of true the
    // driver sends.
    HRESULT put_Visible(VARIANT_BOOL v) override { visible = v != 0; return S_OK; }
    HRESULT DefaultProfile() override
    {
        m_log->Add("Plotara.DefaultProfile");
        return defaultProfileResult;
    }
    HRESULT get_ProductVersion(std::string* v) override { return Answer("ProductVersion", "1.0.0", v); }
    HRESULT get_DeviceType(std::string* v) override { return Answer("DeviceType", "K4T", v); }
    HRESULT get_DeviceSN(std::string* v) override { return Answer("DeviceSN", "0042", v); }
    HRESULT SaveProfile(const std::string& name) override
    {
        m_log->Add("Plotara.SaveProfile(" + name + ")");
        return saveProfileResult;
    }
    HRESULT get_OptionList(std::string* v) override
    {
        // The options come as one text separated by commas, and some of the names contain spaces.
        return Answer("OptionList", "Swept IMD,Gain Compression,Time Domain,Pulse", v);
    }
    Ptr<IDispatch> scheme;
    VARIANT_BOOL visible = 0;
    HRESULT defaultProfileResult = S_OK;
    HRESULT openProfileResult = S_OK;
    HRESULT saveProfileResult = S_OK;
    // The member of this name fails with `failure`.
    std::string failing;
    HRESULT failure = E_FAIL;

private:
    // Logs the member, then fails if its name is the one in `failing`. With failing set to
    // "DeviceSN", the serial number answers `failure` while the type and the version still
    // succeed. The text is not written on failure.
    HRESULT Answer(const std::string& member, const char* text, std::string* v)
    {
        m_log->Add("Plotara." + member);
        if (member == failing)
            return failure;
        *v = text;
        return S_OK;
    }
    CallLog* m_log;
};

// A scheme tree with every name the bridge binds: channels of the frequency layout, and the
// power layout's names as well (ChannelType decides which are bound).
struct K4T {
    // Must stay the first member: the objects below take its address as they are made, and members
    // are destroyed in reverse order, so the log outlives K4T's own handles. Its mutex also keeps
    // K4T from being copied, which would leave the copied objects pointing at the old log.
    CallLog log;
    Ptr<Plotara> plotara = MakeObject<Plotara>(&log);
    Ptr<Scheme> root = MakeObject<Scheme>("K4T", &log);
    Ptr<Visa> visa = MakeObject<Visa>(&log);
    Ptr<DiagramControl> diagrams = MakeObject<DiagramControl>();
    Ptr<Detector> detector = MakeObject<Detector>();
    // The maps hold the same objects as the tree, so a status set through them is what the driver
    // meets. The keys are shortened paths and not the full way through the nodes.
    std::map<std::string, Ptr<Value>> values;         // "SyncIn", "Channel2/ChannelType", ...
    std::map<std::string, Ptr<Freq>> freqs;           // "Channel1/FrequencyRange", ...
    std::map<std::string, Ptr<MatrixKeeper>> keepers; // "Channel1/FrequencyList", ...
    std::map<std::string, Ptr<RunWizard>> wizards;    // "Channel1/Sweep", ...
    std::map<std::string, Ptr<Scheme>> schemes;       // "Channel1", "Channel1/Channel", ...

    K4T()
    {
        // Connects the application object to the tree; without it get_Scheme would hand over
        // nothing.
        plotara->scheme = root;
        root->Add("EthernetInterface", visa);
        root->Add("Diagram", diagrams);
        for (const char* name : {"SyncIn", "SyncOut", "ImpulseMsr", "ExtRefGen"})
            root->Add(name, AddValue(name));
        root->Add("DetectorManager", detector);
        // Builds channels 1 to 4, each with the same nodes and five measurement slots in two
        // forms, which makes 20 slots of each form.
        for (int n = 1; n <= 4; ++n) {
            const std::string c = "Channel" + std::to_string(n);
            Ptr<Scheme> channel = AddScheme(c);
            root->Add(c, channel);
            channel->Add("ChannelType", AddValue(c + "/ChannelType"));
            // The nodes below hang under this inner "Channel" scheme, but their keys leave that
            // level out. The driver reaches the sweep by Channel1, Channel, Sweep, while the test
            // finds it as wizards["Channel1/Sweep"] and in the log as "Channel1/Sweep.Start".
            Ptr<Scheme> inner = AddScheme(c + "/Channel");
            channel->Add("Channel", inner);
            inner->Add("Sweep", AddWizard(c + "/Sweep"));
            for (const char* name : {"FrequencyRange", "PowerRange"})
                inner->Add(name, AddFreq(c + "/" + name));
            for (const char* name : {"Compensation", "Averaging", "EditAvrg", "EditAvrgDyn", "FrequencyOffset"})
                inner->Add(name, AddValue(c + "/" + name));
            for (const char* name : {"FrequencyList", "PowerList", "PwrCorrection"})
                inner->Add(name, AddKeeper(c + "/" + name));
            for (int k = 1; k <= 5; ++k) {
                // For channel 1 and k = 2 this is "Channel1/meas_2". The matrix lies one level
                // deeper in the tree, under "Measurement", but its key is
                // "Channel1/meas_2/calib_matrix".
                const std::string meas = c + "/meas_" + std::to_string(k);
                Ptr<Scheme> slot = AddScheme(meas);
                inner->Add("meas_" + std::to_string(k), slot);
                Ptr<Scheme> measurement = AddScheme(meas + "/Measurement");
                slot->Add("Measurement", measurement);
                measurement->Add("calib_matrix", AddKeeper(meas + "/calib_matrix"));
                measurement->Add("calibration_wizard", AddWizard(meas + "/calibration_wizard"));
                // The second form of a slot puts the number inside the name, as in
                // "measurement2dyn", and has no "Measurement" level: the matrix and the wizard
                // hang directly under it, with a different name for the matrix.
                const std::string dyn = c + "/measurement" + std::to_string(k) + "dyn";
                Ptr<Scheme> dynSlot = AddScheme(dyn);
                inner->Add("measurement" + std::to_string(k) + "dyn", dynSlot);
                dynSlot->Add("calibration_matrix_keeper", AddKeeper(dyn + "/calibration_matrix_keeper"));
                dynSlot->Add("calibration_wizard", AddWizard(dyn + "/calibration_wizard"));
            }
        }
    }
    // A diagram with traces of the given channel names (the names as the display gives them).
    Ptr<Diagram> AddDiagram(const std::vector<std::string>& channels)
    {
        // Given the shared log and the next number from 1, so its entries read "Diagram1." and so
        // on. The display's limit is not checked here.
        Ptr<Diagram> d = MakeObject<Diagram>(&log, int(diagrams->diagrams.size()) + 1);
        for (const std::string& c : channels)
            d->traces.push_back(MakeObject<Trace>(c, " A "));
        diagrams->diagrams.push_back(d);
        return d;
    }

private:
    // Each helper stores the object in its map and returns the same handle for the tree. A path
    // used twice would replace the map's entry while the tree kept the first object, so the paths
    // must be unique within a map.
    Ptr<Value> AddValue(const std::string& path) { return values[path] = MakeObject<Value>(path, &log); }
    Ptr<Freq> AddFreq(const std::string& path) { return freqs[path] = MakeObject<Freq>(path, &log); }
    Ptr<MatrixKeeper> AddKeeper(const std::string& path) { return keepers[path] = MakeObject<MatrixKeeper>(path); }
    Ptr<RunWizard> AddWizard(const std::string& path) { return wizards[path] = MakeObject<RunWizard>(path, &log); }
    Ptr<Scheme> AddScheme(const std::string& path) { return schemes[path] = MakeObject<Scheme>(path, &log); }
};

} // namespace fake
