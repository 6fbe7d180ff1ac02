/*
 * Declares the contract through which scripts and other programs drive diagram controls, diagrams,
 * traces and markers. A client starts at a control, gets diagrams from it, and reaches traces and
 * markers from a diagram, each handed over as a plain IDispatch. Calls return an HRESULT and put
 * their results through pointers, so failures travel as codes. The event interfaces run the other
 * way: the client implements them and the display calls them. A member can be reached by DISPID or
 * by vtable slot, so both its number and its place among its neighbours are part of the contract.
 */
#pragma once
// The display's automation objects: DiagramControl_COM, Diagram_COM, Trace_COM and Marker_COM,
// one per diagram control, diagram, trace and marker, each the wrapped object's own (made on its
// first GetAutomationInterface, detached when it goes away: every member then answers
// E_POINTER). Members are declared in the order clients that call them by slot expect; the
// DISPIDs are those given to the builders. Booleans come out as 1 or 0; an exception in a member
// gives DISP_E_EXCEPTION with the object's ProgID as the error source. UI thread only.

#include <cstdint>
#include <string>
#include <vector>

#include "DiagramKit/Export.h"
#include "Platform/Automation.h"

namespace DiagramKit {

// Identifies the type library as a whole; the class ids and the interface ids below are separate
// identities and cannot stand in for it.
inline constexpr Platform::Guid LIBID_DiagramKit =
    Platform::Guid::fromLiteral("{EB63FEF9-E68B-4FE1-80D3-804BD512F7CF}");

// Creating an object by one of these class ids gives a detached one. An object tied to a real
// control, diagram, trace or marker comes from that item's GetAutomationInterface.
inline constexpr Platform::Guid CLSID_DiagramControl_COM =
    Platform::Guid::fromLiteral("{73C79EF5-7C74-480E-BFBC-08034A697334}");
inline constexpr Platform::Guid CLSID_Diagram_COM =
    Platform::Guid::fromLiteral("{89ADF54B-925A-4605-8F10-0CDD0214D919}");
inline constexpr Platform::Guid CLSID_Marker_COM =
    Platform::Guid::fromLiteral("{00F225DE-E1E0-4ADC-9814-B35DFC82C111}");
inline constexpr Platform::Guid CLSID_Trace_COM =
    Platform::Guid::fromLiteral("{1CCCAFBB-8D3A-4E90-B3DD-3B375726EC8D}");

// Clients can depend on these strings in two ways, to name a class and to recognise the source of
// an error, so changing one breaks both uses.
inline constexpr const char* kDiagramControlProgId = "DiagramKit.DiagramControl_COM";
inline constexpr const char* kDiagramProgId = "DiagramKit.Diagram_COM";
inline constexpr const char* kMarkerProgId = "DiagramKit.Marker_COM";
inline constexpr const char* kTraceProgId = "DiagramKit.Trace_COM";

// Sinks each object's events connection point accepts.
inline constexpr std::size_t kAutomationMaxSinks = 5;

// A trace's kind as Trace_COM.Type gives it.
enum TraceType : std::int32_t { ttData = 0, ttMemory = 1, ttMath = 2 };

// Add new members after the last one. An insertion higher up moves every later slot: a member
// placed before SelectDiagram would make a caller of the fifth slot run the new one instead.
class DIAGRAMKIT_API IDiagramControl_COM : public Platform::IDispatch {
public:
    // Being constexpr, the id is built at compile time and is usable before any run-time
    // initialisation; as a static member of the class it needs no separate definition.
    static constexpr Platform::Guid iid =
        Platform::Guid::fromLiteral("{D9DB45F1-1986-4CA7-B63D-C17945DCFCF9}");
    static const Platform::InterfaceInfo& info();

    virtual Platform::HRESULT get_DiagramCount(std::int32_t* Value) = 0;                   // 1
    // The result is typed as IDispatch, so the caller either works by DISPID or asks the object
    // for IDiagram_COM. It comes in a Ptr, unlike the raw pointer from GetAutomationInterface,
    // whose reference the caller has to release.
    virtual Platform::HRESULT get_Diagram(std::int32_t Index,
                                          Platform::Ptr<Platform::IDispatch>* Value) = 0;   // 2
    virtual Platform::HRESULT get_DiagramByName(const std::string& Name,
                                                Platform::Ptr<Platform::IDispatch>* Value) = 0; // 3
    virtual Platform::HRESULT get_PropPage(const std::string& Name,
                                           Platform::Ptr<Platform::IDispatch>* Value) = 0;  // 4
    virtual Platform::HRESULT SelectDiagram(std::int32_t nIndex) = 0;                        // 5
    virtual Platform::HRESULT AddDiagram(Platform::Ptr<Platform::IDispatch>* Value) = 0;   // 6
    virtual Platform::HRESULT RemoveDiagram(std::int32_t nIndex) = 0;                        // 7
};

// Declares no event of its own, so a sink for it implements nothing beyond IDispatch.
class DIAGRAMKIT_API IDiagramControl_COMEvents : public Platform::IDispatch {
public:
    static constexpr Platform::Guid iid =
        Platform::Guid::fromLiteral("{556FFE2A-AC29-446B-AA4D-9893EC3C4AF5}");
    static const Platform::InterfaceInfo& info();
};

// Here slot order and DISPID order agree, 1 to 12. Strings and smart pointers cross as C++ types,
// so a client calling by slot must be built with a compatible C++ library.
class DIAGRAMKIT_API IDiagram_COM : public Platform::IDispatch {
public:
    static constexpr Platform::Guid iid =
        Platform::Guid::fromLiteral("{1B51CC19-7B0A-4B4D-9E7C-F4B85F812477}");
    static const Platform::InterfaceInfo& info();

    virtual Platform::HRESULT get_MarkerCount(std::int32_t* Value) = 0;                          // 1
    virtual Platform::HRESULT get_Marker(std::int32_t Index,
                                         Platform::Ptr<Platform::IDispatch>* Value) = 0;          // 2
    virtual Platform::HRESULT get_Trace(const std::string& Name,
                                        Platform::Ptr<Platform::IDispatch>* Value) = 0;           // 3
    // CDiagram::RememberTrace takes a trace pointer, and null there means an empty memory trace.
    // CDiagram::Trace gives null for an unknown name, so passing a failed lookup straight on would
    // create an empty trace instead of reporting the wrong name.
    virtual Platform::HRESULT RememberTrace(const std::string& sourceName,
                                            const std::string& destName) = 0;                      // 4
    virtual Platform::HRESULT MarkersReset() = 0;                                                  // 5
    // Takes a name, whereas CDiagram::SelectTrace takes an index; the name has to be resolved to a
    // place in the trace list first.
    virtual Platform::HRESULT SelectTrace(const std::string& sTraceName) = 0;                      // 6
    // An index is a place, not an identity: CDiagram::SwapTraces and MoveSelectedTrace reorder the
    // list, so a client that keeps a trace across such changes should hold the object or its name.
    virtual Platform::HRESULT get_TraceByIndex(std::int32_t Index,
                                               Platform::Ptr<Platform::IDispatch>* Value) = 0;    // 7
    virtual Platform::HRESULT get_TraceCount(std::int32_t* Value) = 0;                            // 8
    // A client may still hold the object of the deleted trace. That object outlives the trace in a
    // detached state, so later calls on it get E_POINTER.
    virtual Platform::HRESULT DeleteTrace(const std::string& sTraceName) = 0;                      // 9
    // CDiagram::CreateTrace returns the new trace but skips the limits, while AddDataTrace checks
    // them and gives just a bool. Keep that difference in mind when changing how Value is filled.
    virtual Platform::HRESULT AddTrace(Platform::Ptr<Platform::IDispatch>* Value) = 0;            // 10
    virtual Platform::HRESULT AddStaticTrace(const std::string& sTraceName,
                                             Platform::Ptr<Platform::IDispatch>* Value) = 0;      // 11
    virtual Platform::HRESULT AddMathTrace(Platform::Ptr<Platform::IDispatch>* Value) = 0;        // 12
};

class DIAGRAMKIT_API IDiagram_COMEvents : public Platform::IDispatch {
public:
    static constexpr Platform::Guid iid =
        Platform::Guid::fromLiteral("{8C7B906B-AEF9-488E-9637-E7EF9EBB5B07}");
    static const Platform::InterfaceInfo& info();
};

// Slot order differs from DISPID order here (the DISPIDs are in the comments).
class DIAGRAMKIT_API ITrace_COM : public Platform::IDispatch {
public:
    static constexpr Platform::Guid iid =
        Platform::Guid::fromLiteral("{8A2F09E7-FA70-43D8-80A5-6ED551B8CB31}");
    static const Platform::InterfaceInfo& info();

    // 1: the shown points' stimulus and response.
    virtual Platform::HRESULT FetchData(std::vector<double>* StimData,
                                        std::vector<double>* RespData) = 0;
    // 2: as FetchData, as two arrays of doubles.
    virtual Platform::HRESULT GetData(Platform::Variant* Stim, Platform::Variant* Resp) = 0;
    // 3: the source points as received.
    virtual Platform::HRESULT GetSourceData(Platform::Variant* Stim, Platform::Variant* ReResp,
                                            Platform::Variant* ImResp) = 0;
    // The fourth slot has DISPID 5 and the fifth has 4, so a caller who took the slot from the
    // DISPID would reach FixHorizAxis when asking for a filter.
    virtual Platform::HRESULT get_Filter(const std::string& Name,
                                         Platform::Ptr<Platform::IDispatch>* Value) = 0;  // 5
    virtual Platform::HRESULT FixHorizAxis() = 0;                                          // 4
    virtual Platform::HRESULT AutoScale() = 0;                                             // 7
    // A get and put pair is one property under one DISPID, told apart by the kind of call, yet it
    // takes two slots. That is why the put lines carry no number.
    virtual Platform::HRESULT get_ScaleDiv(double* Value) = 0;                             // 8
    virtual Platform::HRESULT put_ScaleDiv(double Value) = 0;
    virtual Platform::HRESULT get_Name(std::string* Value) = 0;                            // 10
    virtual Platform::HRESULT put_Name(const std::string& Value) = 0;
    // 9: the channel name may be an empty value (no channel).
    virtual Platform::HRESULT SetMeasurement(const std::string& sMsrName,
                                             const Platform::Variant& sChannelName) = 0;
    // Has no put partner: SetMeasurement takes the measurement and channel names together, and
    // get_Channel reads the channel back separately.
    virtual Platform::HRESULT get_Measurement(std::string* Value) = 0;                     // 12
    // 11: the points of a memory trace, from two arrays of doubles of one length.
    virtual Platform::HRESULT SetData(const Platform::Variant& Stim,
                                      const Platform::Variant& Resp) = 0;
    virtual Platform::HRESULT get_ScaleRef(double* Value) = 0;                             // 13
    virtual Platform::HRESULT put_ScaleRef(double Value) = 0;
    virtual Platform::HRESULT get_RefPos(std::int32_t* Value) = 0;                         // 14
    virtual Platform::HRESULT put_RefPos(std::int32_t Value) = 0;
    // 15: a TraceType.
    virtual Platform::HRESULT get_Type(std::int32_t* Value) = 0;
    // Automation's customary true is -1, but these members give 1, so a client should test for
    // non-zero instead of comparing with the customary constant.
    virtual Platform::HRESULT get_Visible(Platform::VARIANT_BOOL* Value) = 0;              // 201
    virtual Platform::HRESULT put_Visible(Platform::VARIANT_BOOL Value) = 0;
    // Not a property pair with GetMathSource: the two are separate methods with their own DISPIDs,
    // 6 and 16, whereas both directions of MathOperation share 17.
    virtual Platform::HRESULT SetMathSource(std::int32_t sourceNum,
                                            const std::string& sourceName) = 0;            // 6
    virtual Platform::HRESULT GetMathSource(std::int32_t sourceNum, std::string* sourceName) = 0; // 16
    virtual Platform::HRESULT get_MathOperation(std::string* Value) = 0;                   // 17
    virtual Platform::HRESULT put_MathOperation(const std::string& Value) = 0;
    virtual Platform::HRESULT get_Channel(std::string* Value) = 0;                         // 18
};

// The trace's events: SweepEndedEvent (1) at the end of every sweep the trace processes.
class DIAGRAMKIT_API ITrace_COMEvents : public Platform::IDispatch {
public:
    static constexpr Platform::Guid iid =
        Platform::Guid::fromLiteral("{5B2CC869-04CA-48A0-A49A-26369962EF10}");
    static const Platform::InterfaceInfo& info();

    // Carries no data; a sink that wants the new points reads them from the trace, for example
    // with FetchData. It runs on the UI thread, so a slow sink holds up the display.
    virtual Platform::HRESULT SweepEndedEvent() = 0;
};

// Slots and DISPIDs differ here too: the first slot has 2, while DISPID 1 belongs to the last
// pair. Numbers 17 and 19 are not assigned to a member.
class DIAGRAMKIT_API IMarker_COM : public Platform::IDispatch {
public:
    static constexpr Platform::Guid iid =
        Platform::Guid::fromLiteral("{3AFF296E-1901-4192-9084-141EE6198130}");
    static const Platform::InterfaceInfo& info();

    // A property with an argument: the trace is named in the call, independently of the marker's
    // own SrcTrace property.
    virtual Platform::HRESULT get_Value(const std::string& TraceName, double* Value) = 0;  // 2
    virtual Platform::HRESULT get_Stimulus(double* Value) = 0;                             // 4
    virtual Platform::HRESULT put_Stimulus(double Value) = 0;
    // The mode can be read as a number through get_Mode, but there is no put_Mode; this and the
    // next three commands take no argument.
    virtual Platform::HRESULT SetOnMax() = 0;                                              // 3
    virtual Platform::HRESULT SetOnMin() = 0;                                              // 5
    virtual Platform::HRESULT SetOnFree() = 0;                                             // 6
    virtual Platform::HRESULT SetOnLevel() = 0;                                            // 7
    // Passes the flag and both ends in one call. Through the separate properties the same change
    // takes three calls, with a new start standing beside the old stop in between.
    virtual Platform::HRESULT SetSeekRange(Platform::VARIANT_BOOL bFullRange, double dStart,
                                           double dStop) = 0;                              // 8
    virtual Platform::HRESULT SetExtremumMode(Platform::VARIANT_BOOL bValue, std::int32_t nExtremum,
                                              double dExcursion) = 0;                      // 9
    virtual Platform::HRESULT SetFlagPos(std::int32_t percent) = 0;                        // 10
    virtual Platform::HRESULT get_Active(Platform::VARIANT_BOOL* Value) = 0;               // 11
    virtual Platform::HRESULT put_Active(Platform::VARIANT_BOOL Value) = 0;
    virtual Platform::HRESULT get_Discrete(Platform::VARIANT_BOOL* Value) = 0;             // 12
    virtual Platform::HRESULT put_Discrete(Platform::VARIANT_BOOL Value) = 0;
    virtual Platform::HRESULT get_Tracking(Platform::VARIANT_BOOL* Value) = 0;             // 13
    virtual Platform::HRESULT put_Tracking(Platform::VARIANT_BOOL Value) = 0;
    virtual Platform::HRESULT get_RangeStart(double* Value) = 0;                           // 14
    virtual Platform::HRESULT put_RangeStart(double Value) = 0;
    virtual Platform::HRESULT get_RangeStop(double* Value) = 0;                            // 15
    virtual Platform::HRESULT put_RangeStop(double Value) = 0;
    virtual Platform::HRESULT get_FullRange(Platform::VARIANT_BOOL* Value) = 0;            // 16
    virtual Platform::HRESULT put_FullRange(Platform::VARIANT_BOOL Value) = 0;
    virtual Platform::HRESULT get_TargetLevel(double* Value) = 0;                          // 18
    virtual Platform::HRESULT put_TargetLevel(double Value) = 0;
    virtual Platform::HRESULT get_Fixed(Platform::VARIANT_BOOL* Value) = 0;                // 20
    virtual Platform::HRESULT put_Fixed(Platform::VARIANT_BOOL Value) = 0;
    // 21: an EMarkMode.
    virtual Platform::HRESULT get_Mode(std::int32_t* Value) = 0;
    virtual Platform::HRESULT get_SrcTrace(std::string* Value) = 0;                        // 1
    virtual Platform::HRESULT put_SrcTrace(const std::string& Value) = 0;
};

class DIAGRAMKIT_API IMarker_COMEvents : public Platform::IDispatch {
public:
    static constexpr Platform::Guid iid =
        Platform::Guid::fromLiteral("{1DFCE22D-4399-451B-B3B8-C6789F908D46}");
    static const Platform::InterfaceInfo& info();
};

// Pointers to these are enough here, so both stay incomplete; code that detaches or releases the
// object needs the full TMarker_COMImpl, which is why the destructor is defined elsewhere.
class IMarker;
class TMarker_COMImpl;

// A marker's automation object, for the marker to keep: made on the first request, detached
// when the holder goes (with its marker).
class DIAGRAMKIT_API CMarkerAutomation {
public:
    // Just stores the pointer and creates nothing, so a marker that no client asks about never
    // costs an automation object.
    explicit CMarkerAutomation(IMarker* marker) : m_marker(marker) {}
    ~CMarkerAutomation();
    // A copy would hold the same object without a reference of its own, and the two destructors
    // would then give back one reference twice.
    CMarkerAutomation(const CMarkerAutomation&) = delete;
    CMarkerAutomation& operator=(const CMarkerAutomation&) = delete;
    // The object as IDispatch, a new reference the caller owns.
    Platform::IDispatch* GetAutomationInterface();

private:
    // Not owned. The marker has to outlive this holder, which being a member of the marker
    // ensures.
    IMarker* m_marker;
    // Null until the first request. This reference is separate from those handed to callers, so a
    // client releasing its own does not destroy the object while the holder lives.
    TMarker_COMImpl* m_object = nullptr; // one reference held
};

// Enters the four classes under their class ids and ProgIDs; an instance made so is attached
// to nothing and answers E_POINTER.
DIAGRAMKIT_API void RegisterDiagramKitClasses(Platform::ClassRegistry& registry);

} // namespace DiagramKit
