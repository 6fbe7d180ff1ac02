/*
 * Each class here answers automation calls by passing them to one display object, its target,
 * which it points to but does not own. The control's and the diagram's classes keep that pointer
 * themselves and lose it through Detach; the trace's and the marker's classes leave it to their
 * base, TTargetDispatch. A client starts at the control, gets a diagram's object from it, and from
 * that the objects of traces and markers. Results travel through out pointers, while the HRESULT
 * tells success, a bad argument or a target that is gone.
 */
#pragma once
// The implementation classes of the display's automation objects, for their owners, who keep
// them in slots (DiagramKit/AutomationSlot.h); clients that still hold an object whose owner
// went away get E_POINTER from every member.

#include <stdexcept>

#include "DiagramKit/AutomationSlot.h"
#include "DiagramKit/DiagramAutomation.h"
#include "DiagramKit/Markers.h"
#include "Platform/AutomationObject.h"

namespace DiagramKit {

// Forward declarations are enough, as the header uses these types only behind pointers and as
// template arguments. Markers.h is included in full because the marker class names fields of
// SMarkParams.
class DiagramControlInterface;
class DiagramInterface;
class TraceInterface;

// Gives access to the diagrams and property pages by index or name. Every member tests m_target
// before using it, because a client's reference can outlive the control.
class TDiagramControl_COMImpl final : public Platform::DispatchObject<IDiagramControl_COM> {
public:
    explicit TDiagramControl_COMImpl(DiagramControlInterface* target);
    // The owner must call this before the target is destroyed: the pointer is a plain one and does
    // not notice the target's end.
    void Detach() { m_target = nullptr; }

    Platform::HRESULT get_DiagramCount(std::int32_t* Value) override;
    Platform::HRESULT get_Diagram(std::int32_t Index, Platform::Ptr<Platform::IDispatch>* Value) override;
    // The first diagram with this name in index order wins; if names repeat, the later ones are
    // reachable only through get_Diagram.
    Platform::HRESULT get_DiagramByName(const std::string& Name,
                                        Platform::Ptr<Platform::IDispatch>* Value) override;
    Platform::HRESULT get_PropPage(const std::string& Name,
                                   Platform::Ptr<Platform::IDispatch>* Value) override;
    Platform::HRESULT SelectDiagram(std::int32_t nIndex) override;
    // Value is written only when a diagram was added; with S_FALSE or E_POINTER it keeps what the
    // caller had in it.
    Platform::HRESULT AddDiagram(Platform::Ptr<Platform::IDispatch>* Value) override;
    // The last remaining diagram is never removed: with fewer than two the answer is S_FALSE,
    // whatever the index.
    Platform::HRESULT RemoveDiagram(std::int32_t nIndex) override;

private:
    // Private, so that outside code can neither delete the object nor put it on the stack; its
    // life is governed by its references.
    ~TDiagramControl_COMImpl() override = default;
    // Value = the automation object of what `find` gives (E_INVALIDARG for null), cleared first.
    template <class Find>
    Platform::HRESULT Found(Platform::Ptr<Platform::IDispatch>* Value, Find find);
    // Not owned; null after Detach, and from the start in objects made through the class registry.
    DiagramControlInterface* m_target;
};

// Gives access to one diagram's markers and traces. Traces are addressed by name or index, and the
// changing members turn a name into a trace first, answering E_INVALIDARG if there is none.
class TDiagram_COMImpl final : public Platform::DispatchObject<IDiagram_COM> {
public:
    explicit TDiagram_COMImpl(DiagramInterface* target);
    void Detach() { m_target = nullptr; }

    Platform::HRESULT get_MarkerCount(std::int32_t* Value) override;
    // Index is a place in the markers manager, not a running number among existing markers. With
    // markers in places 0 and 2, get_MarkerCount gives 2, index 1 gives E_INVALIDARG and index 2
    // gives the second marker.
    Platform::HRESULT get_Marker(std::int32_t Index, Platform::Ptr<Platform::IDispatch>* Value) override;
    Platform::HRESULT get_Trace(const std::string& Name, Platform::Ptr<Platform::IDispatch>* Value) override;
    Platform::HRESULT RememberTrace(const std::string& sourceName, const std::string& destName) override;
    Platform::HRESULT MarkersReset() override;
    Platform::HRESULT SelectTrace(const std::string& sTraceName) override;
    Platform::HRESULT get_TraceByIndex(std::int32_t Index,
                                       Platform::Ptr<Platform::IDispatch>* Value) override;
    Platform::HRESULT get_TraceCount(std::int32_t* Value) override;
    // Works through the diagram's selection, so the call changes the selection as well.
    Platform::HRESULT DeleteTrace(const std::string& sTraceName) override;
    Platform::HRESULT AddTrace(Platform::Ptr<Platform::IDispatch>* Value) override;
    Platform::HRESULT AddStaticTrace(const std::string& sTraceName,
                                     Platform::Ptr<Platform::IDispatch>* Value) override;
    Platform::HRESULT AddMathTrace(Platform::Ptr<Platform::IDispatch>* Value) override;

private:
    ~TDiagram_COMImpl() override = default;
    // The last trace's object after the diagram agreed to add one.
    Platform::HRESULT LastTrace(bool added, Platform::Ptr<Platform::IDispatch>* Value);
    // Clears Value, then runs `find` only while the target exists; a null result becomes
    // E_INVALIDARG.
    template <class Find>
    Platform::HRESULT Found(Platform::Ptr<Platform::IDispatch>* Value, Find find);
    DiagramInterface* m_target;
};

// There is no target pointer or Detach in this class, unlike the two above: TTargetDispatch is
// given the target type for that.
class TTrace_COMImpl final : public TTargetDispatch<ITrace_COM, TraceInterface> {
public:
    explicit TTrace_COMImpl(TraceInterface* target);
    // SweepEndedEvent to every connected sink.
    void FireSweepEnded();

    // This call and the next two hand back several results at once through their pointers, which
    // is why they are described as methods with by-reference results and not as properties.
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

// Many of the properties are single fields of SMarkParams, which the private helpers reach through
// pointers to members, so one body serves many fields.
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
    // T is deduced from both arguments, so the value must have exactly the field's type; a
    // VARIANT_BOOL has to be turned into bool before it is passed for a flag.
    template <class T>
    Platform::HRESULT SetParam(T SMarkParams::*field, T value);
    // Separate from GetParam because the field is a bool while the client receives a VARIANT_BOOL,
    // whose true value is -1 and not 1.
    Platform::HRESULT GetFlag(bool SMarkParams::*field, Platform::VARIANT_BOOL* Value);
};

} // namespace DiagramKit
