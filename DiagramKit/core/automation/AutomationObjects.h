#pragma once
// The implementation classes of the display's automation objects, for their owners: the owner
// keeps its object in a slot (AutomationDispatch makes it on the first request with the owner's
// own reference) and empties the slot when it goes away (ReleaseAutomation detaches the object
// and drops that reference; clients that still hold it get E_POINTER from every member).

#include <stdexcept>

#include "DiagramKit/DiagramAutomation.h"
#include "DiagramKit/Markers.h"
#include "Platform/AutomationObject.h"

namespace DiagramKit {

class DiagramControlInterface;
class DiagramInterface;
class TraceInterface;

class TDiagramControl_COMImpl final : public Platform::DispatchObject<IDiagramControl_COM> {
public:
    explicit TDiagramControl_COMImpl(DiagramControlInterface* target);
    void Detach() { m_target = nullptr; }

    Platform::HRESULT get_DiagramCount(std::int32_t* Value) override;
    Platform::HRESULT get_Diagram(std::int32_t Index, Platform::Ptr<Platform::IDispatch>* Value) override;
    Platform::HRESULT get_DiagramByName(const std::string& Name,
                                        Platform::Ptr<Platform::IDispatch>* Value) override;
    Platform::HRESULT get_PropPage(const std::string& Name,
                                   Platform::Ptr<Platform::IDispatch>* Value) override;
    Platform::HRESULT SelectDiagram(std::int32_t nIndex) override;
    Platform::HRESULT AddDiagram(Platform::Ptr<Platform::IDispatch>* Value) override;
    Platform::HRESULT RemoveDiagram(std::int32_t nIndex) override;

private:
    ~TDiagramControl_COMImpl() override = default;
    // Value = the automation object of what `find` gives (E_INVALIDARG for null), cleared first.
    template <class Find>
    Platform::HRESULT Found(Platform::Ptr<Platform::IDispatch>* Value, Find find);
    DiagramControlInterface* m_target;
};

class TDiagram_COMImpl final : public Platform::DispatchObject<IDiagram_COM> {
public:
    explicit TDiagram_COMImpl(DiagramInterface* target);
    void Detach() { m_target = nullptr; }

    Platform::HRESULT get_MarkerCount(std::int32_t* Value) override;
    Platform::HRESULT get_Marker(std::int32_t Index, Platform::Ptr<Platform::IDispatch>* Value) override;
    Platform::HRESULT get_Trace(const std::string& Name, Platform::Ptr<Platform::IDispatch>* Value) override;
    Platform::HRESULT RememberTrace(const std::string& sourceName, const std::string& destName) override;
    Platform::HRESULT MarkersReset() override;
    Platform::HRESULT SelectTrace(const std::string& sTraceName) override;
    Platform::HRESULT get_TraceByIndex(std::int32_t Index,
                                       Platform::Ptr<Platform::IDispatch>* Value) override;
    Platform::HRESULT get_TraceCount(std::int32_t* Value) override;
    Platform::HRESULT DeleteTrace(const std::string& sTraceName) override;
    Platform::HRESULT AddTrace(Platform::Ptr<Platform::IDispatch>* Value) override;
    Platform::HRESULT AddStaticTrace(const std::string& sTraceName,
                                     Platform::Ptr<Platform::IDispatch>* Value) override;
    Platform::HRESULT AddMathTrace(Platform::Ptr<Platform::IDispatch>* Value) override;

private:
    ~TDiagram_COMImpl() override = default;
    // The last trace's object after the diagram agreed to add one.
    Platform::HRESULT LastTrace(bool added, Platform::Ptr<Platform::IDispatch>* Value);
    template <class Find>
    Platform::HRESULT Found(Platform::Ptr<Platform::IDispatch>* Value, Find find);
    DiagramInterface* m_target;
};

// An object over one target of its owner: members run through Call, which answers E_POINTER
// once the owner has detached it and turns an exception into DISP_E_EXCEPTION.
template <class Interface, class Target>
class TTargetDispatch : public Platform::DispatchObject<Interface> {
public:
    void Detach() { m_target = nullptr; }

protected:
    explicit TTargetDispatch(Target* target) : m_target(target) {}
    ~TTargetDispatch() override = default;
    template <class F>
    Platform::HRESULT Call(F&& body)
    {
        if (!m_target)
            return Platform::E_POINTER;
        return this->guard(Interface::iid, [&] { return body(*m_target); });
    }
    // Value = what `read` gives of the target; `act` on the target, S_OK.
    template <class T, class F>
    Platform::HRESULT Get(T* Value, F read)
    {
        return Call([&](Target& t) {
            *Value = read(t);
            return Platform::S_OK;
        });
    }
    template <class F>
    Platform::HRESULT Do(F act)
    {
        return Call([&](Target& t) {
            act(t);
            return Platform::S_OK;
        });
    }

    Target* m_target;
};

class TTrace_COMImpl final : public TTargetDispatch<ITrace_COM, TraceInterface> {
public:
    explicit TTrace_COMImpl(TraceInterface* target);
    // SweepEndedEvent to every connected sink.
    void FireSweepEnded();

    Platform::HRESULT FetchData(std::vector<double>* StimData, std::vector<double>* RespData) override;
    Platform::HRESULT GetData(Platform::Variant* Stim, Platform::Variant* Resp) override;
    Platform::HRESULT GetSourceData(Platform::Variant* Stim, Platform::Variant* ReResp,
                                    Platform::Variant* ImResp) override;
    Platform::HRESULT get_Filter(const std::string& Name, Platform::Ptr<Platform::IDispatch>* Value) override;
    Platform::HRESULT FixHorizAxis() override;
    Platform::HRESULT AutoScale() override;
    Platform::HRESULT get_ScaleDiv(double* Value) override;
    Platform::HRESULT put_ScaleDiv(double Value) override;
    Platform::HRESULT get_Name(std::string* Value) override;
    Platform::HRESULT put_Name(const std::string& Value) override;
    Platform::HRESULT SetMeasurement(const std::string& sMsrName,
                                     const Platform::Variant& sChannelName) override;
    Platform::HRESULT get_Measurement(std::string* Value) override;
    Platform::HRESULT SetData(const Platform::Variant& Stim, const Platform::Variant& Resp) override;
    Platform::HRESULT get_ScaleRef(double* Value) override;
    Platform::HRESULT put_ScaleRef(double Value) override;
    Platform::HRESULT get_RefPos(std::int32_t* Value) override;
    Platform::HRESULT put_RefPos(std::int32_t Value) override;
    Platform::HRESULT get_Type(std::int32_t* Value) override;
    Platform::HRESULT get_Visible(Platform::VARIANT_BOOL* Value) override;
    Platform::HRESULT put_Visible(Platform::VARIANT_BOOL Value) override;
    Platform::HRESULT SetMathSource(std::int32_t sourceNum, const std::string& sourceName) override;
    Platform::HRESULT GetMathSource(std::int32_t sourceNum, std::string* sourceName) override;
    Platform::HRESULT get_MathOperation(std::string* Value) override;
    Platform::HRESULT put_MathOperation(const std::string& Value) override;
    Platform::HRESULT get_Channel(std::string* Value) override;

private:
    ~TTrace_COMImpl() override = default;
};

class TMarker_COMImpl final : public TTargetDispatch<IMarker_COM, IMarker> {
public:
    explicit TMarker_COMImpl(IMarker* target);

    Platform::HRESULT get_Value(const std::string& TraceName, double* Value) override;
    Platform::HRESULT get_Stimulus(double* Value) override;
    Platform::HRESULT put_Stimulus(double Value) override;
    Platform::HRESULT SetOnMax() override;
    Platform::HRESULT SetOnMin() override;
    Platform::HRESULT SetOnFree() override;
    Platform::HRESULT SetOnLevel() override;
    Platform::HRESULT SetSeekRange(Platform::VARIANT_BOOL bFullRange, double dStart, double dStop) override;
    Platform::HRESULT SetExtremumMode(Platform::VARIANT_BOOL bValue, std::int32_t nExtremum,
                                      double dExcursion) override;
    Platform::HRESULT SetFlagPos(std::int32_t percent) override;
    Platform::HRESULT get_Active(Platform::VARIANT_BOOL* Value) override;
    Platform::HRESULT put_Active(Platform::VARIANT_BOOL Value) override;
    Platform::HRESULT get_Discrete(Platform::VARIANT_BOOL* Value) override;
    Platform::HRESULT put_Discrete(Platform::VARIANT_BOOL Value) override;
    Platform::HRESULT get_Tracking(Platform::VARIANT_BOOL* Value) override;
    Platform::HRESULT put_Tracking(Platform::VARIANT_BOOL Value) override;
    Platform::HRESULT get_RangeStart(double* Value) override;
    Platform::HRESULT put_RangeStart(double Value) override;
    Platform::HRESULT get_RangeStop(double* Value) override;
    Platform::HRESULT put_RangeStop(double Value) override;
    Platform::HRESULT get_FullRange(Platform::VARIANT_BOOL* Value) override;
    Platform::HRESULT put_FullRange(Platform::VARIANT_BOOL Value) override;
    Platform::HRESULT get_TargetLevel(double* Value) override;
    Platform::HRESULT put_TargetLevel(double Value) override;
    Platform::HRESULT get_Fixed(Platform::VARIANT_BOOL* Value) override;
    Platform::HRESULT put_Fixed(Platform::VARIANT_BOOL Value) override;
    Platform::HRESULT get_Mode(std::int32_t* Value) override;
    Platform::HRESULT get_SrcTrace(std::string* Value) override;
    Platform::HRESULT put_SrcTrace(const std::string& Value) override;

private:
    ~TMarker_COMImpl() override = default;
    // Reads or writes one field of the parameter record.
    template <class T>
    Platform::HRESULT GetParam(T SMarkParams::*field, T* Value);
    template <class T>
    Platform::HRESULT SetParam(T SMarkParams::*field, T value);
    Platform::HRESULT GetFlag(bool SMarkParams::*field, Platform::VARIANT_BOOL* Value);
};

// The slot's object (made by `make`, a Platform::Ptr<T>, when the slot is empty, and kept with
// one reference) as IDispatch with a reference of the caller's. Throws when the object does not
// give IDispatch.
template <class T, class Make>
Platform::IDispatch* AutomationDispatch(T*& slot, Make make)
{
    if (!slot) {
        Platform::Ptr<T> object = make();
        object->AddRef();
        slot = object.get();
    }
    Platform::IDispatch* dispatch = nullptr;
    const Platform::HRESULT hr =
        slot->QueryInterface(Platform::IDispatch::iid, reinterpret_cast<void**>(&dispatch));
    if (Platform::Failed(hr))
        throw std::runtime_error("The automation object gives no IDispatch (" +
                                 std::to_string(static_cast<std::uint32_t>(hr)) + ")");
    return dispatch;
}

// Empties the slot, detaches its object and drops the owner's reference.
template <class T>
void ReleaseAutomation(T*& slot)
{
    T* object = slot;
    slot = nullptr;
    if (object) {
        object->Detach();
        object->Release();
    }
}

} // namespace DiagramKit
