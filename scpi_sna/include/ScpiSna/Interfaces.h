/*
 * Gives typed access to objects that live behind the automation socket. Control starts at a
 * manager or control object, which hands out others by name or index as plain IDispatch pointers;
 * these must be queried for one of the interfaces here before their own members can be called. The
 * returned HRESULT tells how the call went, while answers come back through pointer arguments. The
 * number after a member is its DISPID, and a put_ without a number shares that of the get_ above
 * it, so number, kind and argument types must change together with the server's description.
 */
#pragma once
// Client declarations of the automation interfaces the driver calls in its Launcher: interface
// ids, DISPIDs, member kinds and argument types as the servers describe them, with typed proxies,
// so that a query across the automation socket tells an object without the interface (the server
// answers E_NOINTERFACE) apart from one that has it. They are written here because the driver
// links none of the server libraries (it loads into foreign processes); a test compares each
// with its server's description where the server is built (InterfacesTest.cpp).
//
// Servers not built yet, declared from what the driver needs of them: the trace filters
// (IFltQuantity_COM, IFltTimeDomain_COM, IFltSmoothing_COM), the S-parameter page
// (ISParams_COM) and the calibration object (ICalibration_COM, whose members are numbered by
// their positions 9, 14, 15, 16, 25 and 27 among its methods; no node offers it).

#include <cstdint>
#include <string>
#include <vector>

#include "Platform/Automation.h"

namespace ScpiSna {

using Platform::DISPID;
using Platform::Guid;
using Platform::HRESULT;
using Platform::IDispatch;
using Platform::InterfaceInfo;
using Platform::Ptr;
using Platform::VARIANT_BOOL;
using Platform::Variant;

// ---------------------------------------------------------------- scheme and nodes

class ISchemeManager : public IDispatch {
public:
    // The query matches on this id alone, so the class name plays no part. A wrong digit still
    // compiles, and the query then fails as though the object lacked the interface.
    static constexpr Guid iid = Guid::fromLiteral("{55BA95E9-27BF-4E53-9BFE-3E716674D148}");
    // Static, so the description can be read without having an object. An interface added to this
    // header must also join ClientInterfaces(), or the comparison with the servers passes it over.
    static const InterfaceInfo& info();
    virtual HRESULT get_Description(std::string* Value) = 0;                             // 1
    // A property with an argument: the name goes in, the object comes out. The type of the pointer
    // does not tell which node it is; only a query for, say, IFreq_COM or IValue_COM does.
    virtual HRESULT get_Plugin(const std::string& Name, Ptr<IDispatch>* Value) = 0;      // 2
    virtual HRESULT get_Version(std::int32_t* Value) = 0;                                // 3
};

class IVISA_COM : public IDispatch {
public:
    static constexpr Guid iid = Guid::fromLiteral("{A7CD66FC-043C-4222-921F-07134AF2640B}");
    static const InterfaceInfo& info();
    // The outcome has its own output, apart from the HRESULT, so a caller has to look at both. The
    // output stands between the two inputs, unlike in the other members, where inputs come first;
    // keep this order, since arguments are matched by position.
    virtual HRESULT Connect(const std::string& Address, std::int32_t* ConnectionStatus,
                            std::int32_t ConnectionTimeout) = 0;                         // 1
    virtual HRESULT GetConnected(VARIANT_BOOL* Status) = 0;                              // 2
};

// Shares no base with IFreq_COM except IDispatch, yet SetNodeValue works on both because it is a
// template that needs just put_Value and Validate. Renaming either member or changing its
// arguments in one class breaks that template.
class IValue_COM : public IDispatch {
public:
    static constexpr Guid iid = Guid::fromLiteral("{12191367-6DA3-4CE8-97E6-E2A7AD47F62D}");
    static const InterfaceInfo& info();
    // Index selects one of the numbers the node holds; the span helpers use 0 for start and 1 for
    // stop.
    virtual HRESULT get_Value(std::int32_t Index, double* Value) = 0;                    // 1
    virtual HRESULT put_Value(std::int32_t Index, double Value) = 0;
    // Called after the puts, not before, and once for a group of them: a span writes index 0, then
    // index 1, then validates, so the pair is judged together. A Result of 0 means accepted; any
    // other value is a refusal even when the HRESULT is a success, which is why SetNodeValue
    // returns it separately.
    virtual HRESULT Validate(std::int32_t* Result) = 0;                                  // 2
};

class IFreq_COM : public IDispatch {
public:
    static constexpr Guid iid = Guid::fromLiteral("{496FBEA7-CBB9-419F-ADB7-5CF6865A79B4}");
    static const InterfaceInfo& info();
    virtual HRESULT get_Value(std::int32_t Index, double* Value) = 0;                    // 1
    virtual HRESULT put_Value(std::int32_t Index, double Value) = 0;
    virtual HRESULT Validate(std::int32_t* Result) = 0;                                  // 2
    // The limits can be read but not written, and IValue_COM has no counterpart, so code that
    // needs them must hold an IFreq_COM.
    virtual HRESULT get_MinValue(double* Value) = 0;                                     // 3
    virtual HRESULT get_MaxValue(double* Value) = 0;                                     // 4
};

class IMatrixKeeper_COM : public IDispatch {
public:
    static constexpr Guid iid = Guid::fromLiteral("{984A0379-63DD-4BE5-BB9C-7DAC05ADCFB1}");
    static const InterfaceInfo& info();
    virtual HRESULT Load(const std::string& sFileName) = 0;                              // 1
    // Takes two separate columns, not interleaved pairs. A list f1, c1, f2, c2 therefore has to be
    // split into f1, f2 and c1, c2 before the call.
    virtual HRESULT SetData(const Variant& Column1, const Variant& Column2) = 0;         // 2
    // Declared ahead of get_RowCount although its identifier is the higher one, 4 against 3.
    // Declaration order is not the numbering, so never derive an identifier from a member's place
    // in the class.
    virtual HRESULT SetArray(const Variant& Column1) = 0;                                // 4
    virtual HRESULT get_RowCount(std::int32_t* Value) = 0;                               // 3
    virtual HRESULT Save(const std::string& sFileName) = 0;                              // 5
};

class IRunWizard_COM : public IDispatch {
public:
    static constexpr Guid iid = Guid::fromLiteral("{696AC126-F2F7-4D82-B697-3F7C69E4FB6C}");
    static const InterfaceInfo& info();
    virtual HRESULT Start() = 0;                                                         // 1
    virtual HRESULT Stop() = 0;                                                          // 2
    virtual HRESULT Sweep() = 0;                                                         // 3
    virtual HRESULT Sweeps(std::int32_t sweepCount) = 0;                                 // 4
    // Read and written under the one identifier 5; the kind of call, get or put, tells them apart.
    // This is the switch behind GetCorrectionState and SetCorrectionState.
    virtual HRESULT get_Correction(VARIANT_BOOL* Value) = 0;                             // 5
    virtual HRESULT put_Correction(VARIANT_BOOL Value) = 0;
    // Identifier 6 has no member here, so this one stays 7 and must not be moved up to close the
    // gap.
    virtual HRESULT get_Sweeping(VARIANT_BOOL* Value) = 0;                               // 7
};

class IDetector_COM : public IDispatch {
public:
    static constexpr Guid iid = Guid::fromLiteral("{722EA8F9-140C-49EB-AD38-ED931D6BFCA7}");
    static const InterfaceInfo& info();
    // nInput runs from 0 to 3: one value for each of the keywords A, B, R and ALL of the detector
    // load command.
    virtual HRESULT SetDetector(const std::string& sFileName, std::int32_t nInput) = 0;  // 1
};

// ---------------------------------------------------------------- the display

class IDiagramControl_COM : public IDispatch {
public:
    static constexpr Guid iid = Guid::fromLiteral("{D9DB45F1-1986-4CA7-B63D-C17945DCFCF9}");
    static const InterfaceInfo& info();
    virtual HRESULT get_DiagramCount(std::int32_t* Value) = 0;                           // 1
    // Together with get_DiagramCount this lets FindChannelTrace walk the diagrams from the first;
    // each result must be queried for IDiagram_COM before its traces can be reached.
    virtual HRESULT get_Diagram(std::int32_t Index, Ptr<IDispatch>* Value) = 0;          // 2
    virtual HRESULT get_DiagramByName(const std::string& Name, Ptr<IDispatch>* Value) = 0; // 3
    virtual HRESULT get_PropPage(const std::string& Name, Ptr<IDispatch>* Value) = 0;    // 4
    virtual HRESULT SelectDiagram(std::int32_t nIndex) = 0;                              // 5
    virtual HRESULT AddDiagram(Ptr<IDispatch>* Value) = 0;                               // 6
    // Removes by index, whereas IDiagram_COM::DeleteTrace removes by name. A caller that knows
    // only a diagram's name has no direct way to remove it through this interface.
    virtual HRESULT RemoveDiagram(std::int32_t nIndex) = 0;                              // 7
};

class IDiagram_COM : public IDispatch {
public:
    static constexpr Guid iid = Guid::fromLiteral("{1B51CC19-7B0A-4B4D-9E7C-F4B85F812477}");
    static const InterfaceInfo& info();
    virtual HRESULT get_MarkerCount(std::int32_t* Value) = 0;                            // 1
    virtual HRESULT get_Marker(std::int32_t Index, Ptr<IDispatch>* Value) = 0;           // 2
    virtual HRESULT get_Trace(const std::string& Name, Ptr<IDispatch>* Value) = 0;       // 3
    // Both arguments are strings, so swapping source and destination compiles without a warning.
    virtual HRESULT RememberTrace(const std::string& sourceName, const std::string& destName) = 0; // 4
    virtual HRESULT MarkersReset() = 0;                                                  // 5
    virtual HRESULT SelectTrace(const std::string& sTraceName) = 0;                      // 6
    // Reaches a trace without knowing its name, which get_Trace requires. With get_TraceCount it
    // serves the search for a channel's trace, which goes from the last one back.
    virtual HRESULT get_TraceByIndex(std::int32_t Index, Ptr<IDispatch>* Value) = 0;     // 7
    virtual HRESULT get_TraceCount(std::int32_t* Value) = 0;                             // 8
    virtual HRESULT DeleteTrace(const std::string& sTraceName) = 0;                      // 9
    virtual HRESULT AddTrace(Ptr<IDispatch>* Value) = 0;                                 // 10
    virtual HRESULT AddStaticTrace(const std::string& sTraceName, Ptr<IDispatch>* Value) = 0; // 11
    virtual HRESULT AddMathTrace(Ptr<IDispatch>* Value) = 0;                             // 12
};

class ITrace_COM : public IDispatch {
public:
    static constexpr Guid iid = Guid::fromLiteral("{8A2F09E7-FA70-43D8-80A5-6ED551B8CB31}");
    static const InterfaceInfo& info();
    // Fills plain vectors of double, where GetData fills Variants. The two have different argument
    // types on the wire, so one identifier cannot stand in for the other.
    virtual HRESULT FetchData(std::vector<double>* StimData, std::vector<double>* RespData) = 0; // 1
    virtual HRESULT GetData(Variant* Stim, Variant* Resp) = 0;                           // 2
    virtual HRESULT GetSourceData(Variant* Stim, Variant* ReResp, Variant* ImResp) = 0;  // 3
    virtual HRESULT FixHorizAxis() = 0;                                                  // 4
    virtual HRESULT get_Filter(const std::string& Name, Ptr<IDispatch>* Value) = 0;      // 5
    // Setting and reading a source are two methods with their own identifiers, 6 here and 16 for
    // GetMathSource, not a property pair sharing one.
    virtual HRESULT SetMathSource(std::int32_t sourceNum, const std::string& sourceName) = 0; // 6
    virtual HRESULT AutoScale() = 0;                                                     // 7
    virtual HRESULT get_ScaleDiv(double* Value) = 0;                                     // 8
    virtual HRESULT put_ScaleDiv(double Value) = 0;
    // Sets quantity and channel in one call. They are read back separately, through
    // get_Measurement (12) and get_Channel (18), and neither of those has a put. The channel goes
    // in as a Variant but comes back as a string.
    virtual HRESULT SetMeasurement(const std::string& sMsrName, const Variant& sChannelName) = 0; // 9
    virtual HRESULT get_Name(std::string* Value) = 0;                                    // 10
    virtual HRESULT put_Name(const std::string& Value) = 0;
    virtual HRESULT SetData(const Variant& Stim, const Variant& Resp) = 0;               // 11
    virtual HRESULT get_Measurement(std::string* Value) = 0;                             // 12
    virtual HRESULT get_ScaleRef(double* Value) = 0;                                     // 13
    virtual HRESULT put_ScaleRef(double Value) = 0;
    virtual HRESULT get_RefPos(std::int32_t* Value) = 0;                                 // 14
    // A whole number, unlike the scale values, which are double. A double passed here is converted
    // implicitly and loses its fraction: 4.7 arrives as 4 unless the caller rounds first.
    virtual HRESULT put_RefPos(std::int32_t Value) = 0;
    virtual HRESULT get_Type(std::int32_t* Value) = 0;                                   // 15
    virtual HRESULT GetMathSource(std::int32_t sourceNum, std::string* sourceName) = 0;  // 16
    virtual HRESULT get_MathOperation(std::string* Value) = 0;                           // 17
    virtual HRESULT put_MathOperation(const std::string& Value) = 0;
    virtual HRESULT get_Channel(std::string* Value) = 0;                                 // 18
    // The numbering jumps from 18 to 201 here; it is not a continuation of the list.
    virtual HRESULT get_Visible(VARIANT_BOOL* Value) = 0;                                // 201
    virtual HRESULT put_Visible(VARIANT_BOOL Value) = 0;
};

// A trace's events: SweepEndedEvent (1) at the end of each sweep of the trace.
class ITrace_COMEvents : public IDispatch {
public:
    // Calls run the other way for an events interface: the listener implements it and the trace
    // calls it.
    static constexpr Guid iid = Guid::fromLiteral("{5B2CC869-04CA-48A0-A49A-26369962EF10}");
    static const InterfaceInfo& info();
    virtual HRESULT SweepEndedEvent() = 0;                                               // 1
};

class IMarker_COM : public IDispatch {
public:
    static constexpr Guid iid = Guid::fromLiteral("{3AFF296E-1901-4192-9084-141EE6198130}");
    static const InterfaceInfo& info();
    virtual HRESULT get_SrcTrace(std::string* Value) = 0;                                // 1
    virtual HRESULT put_SrcTrace(const std::string& Value) = 0;
    // Needs the name of a trace, while get_Stimulus takes none. It has no put, so a marker is
    // moved through its stimulus or one of the SetOn methods.
    virtual HRESULT get_Value(const std::string& TraceName, double* Value) = 0;          // 2
    virtual HRESULT SetOnMax() = 0;                                                      // 3
    virtual HRESULT get_Stimulus(double* Value) = 0;                                     // 4
    virtual HRESULT put_Stimulus(double Value) = 0;
    virtual HRESULT SetOnMin() = 0;                                                      // 5
    virtual HRESULT SetOnFree() = 0;                                                     // 6
    virtual HRESULT SetOnLevel() = 0;                                                    // 7
    // Takes the flag and both ends in one call; the properties 14, 15 and 16 take them one at a
    // time.
    virtual HRESULT SetSeekRange(VARIANT_BOOL bFullRange, double dStart, double dStop) = 0; // 8
    virtual HRESULT SetExtremumMode(VARIANT_BOOL bValue, std::int32_t nExtremum,
                                    double dExcursion) = 0;                              // 9
    virtual HRESULT SetFlagPos(std::int32_t percent) = 0;                                // 10
    virtual HRESULT get_Active(VARIANT_BOOL* Value) = 0;                                 // 11
    virtual HRESULT put_Active(VARIANT_BOOL Value) = 0;
    virtual HRESULT get_Discrete(VARIANT_BOOL* Value) = 0;                               // 12
    virtual HRESULT put_Discrete(VARIANT_BOOL Value) = 0;
    virtual HRESULT get_Tracking(VARIANT_BOOL* Value) = 0;                               // 13
    virtual HRESULT put_Tracking(VARIANT_BOOL Value) = 0;
    virtual HRESULT get_RangeStart(double* Value) = 0;                                   // 14
    virtual HRESULT put_RangeStart(double Value) = 0;
    virtual HRESULT get_RangeStop(double* Value) = 0;                                    // 15
    virtual HRESULT put_RangeStop(double Value) = 0;
    virtual HRESULT get_FullRange(VARIANT_BOOL* Value) = 0;                              // 16
    virtual HRESULT put_FullRange(VARIANT_BOOL Value) = 0;
    // Identifiers 17 and 19 have no member here. Numbering on without the gaps would turn this 18
    // into 17 and get_Mode's 21 into 19, and calls would reach the wrong member or none.
    virtual HRESULT get_TargetLevel(double* Value) = 0;                                  // 18
    virtual HRESULT put_TargetLevel(double Value) = 0;
    virtual HRESULT get_Fixed(VARIANT_BOOL* Value) = 0;                                  // 20
    virtual HRESULT put_Fixed(VARIANT_BOOL Value) = 0;
    virtual HRESULT get_Mode(std::int32_t* Value) = 0;                                   // 21
};

// ---------------------------------------------------------------- servers not built yet

class IFltQuantity_COM : public IDispatch {
public:
    static constexpr Guid iid = Guid::fromLiteral("{5EA3E260-02C7-4030-BB26-B271786F695B}");
    static const InterfaceInfo& info();
    // Sets both quantities at once, while the property below carries only the response quantity.
    virtual HRESULT SetMode(const std::string& srcQuantity, const std::string& destQuantity) = 0; // 1
    virtual HRESULT get_ResponseQuantity(std::string* Value) = 0;                        // 2
    virtual HRESULT put_ResponseQuantity(const std::string& Value) = 0;
};

class IFltTimeDomain_COM : public IDispatch {
public:
    static constexpr Guid iid = Guid::fromLiteral("{2275E550-597C-4377-9015-D6F0A20EBE07}");
    static const InterfaceInfo& info();
    virtual HRESULT SetLowPass() = 0;                                                    // 1
    virtual HRESULT get_ConversionType(std::int32_t* Value) = 0;                         // 2
    virtual HRESULT put_ConversionType(std::int32_t Value) = 0;
    virtual HRESULT get_Enabled(VARIANT_BOOL* Value) = 0;                                // 3
    virtual HRESULT put_Enabled(VARIANT_BOOL Value) = 0;
    virtual HRESULT get_Start(double* Value) = 0;                                        // 4
    virtual HRESULT put_Start(double Value) = 0;
    // Sits between start (4) and stop (6), so the two ends of the range do not have neighbouring
    // identifiers.
    virtual HRESULT get_StimulusType(std::int32_t* Value) = 0;                           // 5
    virtual HRESULT put_StimulusType(std::int32_t Value) = 0;
    virtual HRESULT get_Stop(double* Value) = 0;                                         // 6
    virtual HRESULT put_Stop(double Value) = 0;
    virtual HRESULT get_WindowType(std::int32_t* Value) = 0;                             // 7
    virtual HRESULT put_WindowType(std::int32_t Value) = 0;
    virtual HRESULT get_StepResponse(VARIANT_BOOL* Value) = 0;                           // 8
    virtual HRESULT put_StepResponse(VARIANT_BOOL Value) = 0;
    virtual HRESULT get_AutoZeroMode(VARIANT_BOOL* Value) = 0;                           // 9
    virtual HRESULT put_AutoZeroMode(VARIANT_BOOL Value) = 0;
    virtual HRESULT get_ResponseZeroValue(double* Value) = 0;                            // 10
    virtual HRESULT put_ResponseZeroValue(double Value) = 0;
};

class IFltSmoothing_COM : public IDispatch {
public:
    static constexpr Guid iid = Guid::fromLiteral("{7877AA51-C98D-443D-BA25-F2D1E73F5DF1}");
    static const InterfaceInfo& info();
    virtual HRESULT get_Enabled(VARIANT_BOOL* Value) = 0;                                // 1
    virtual HRESULT put_Enabled(VARIANT_BOOL Value) = 0;
    // An int32, so a fractional value has to be rounded by the caller before the put.
    virtual HRESULT get_Bandwidth(std::int32_t* Value) = 0;                              // 2
    virtual HRESULT put_Bandwidth(std::int32_t Value) = 0;
};

// LoadS2P answers S_OK, or S_FALSE when the page's loader failed.
class ISParams_COM : public IDispatch {
public:
    static constexpr Guid iid = Guid::fromLiteral("{F7EE2193-3F99-4CE8-9BC2-04F85DA4648C}");
    static const InterfaceInfo& info();
    virtual HRESULT SaveS2P(const std::string& sFileName, const std::string& szComment) = 0; // 1
    // S_FALSE counts as a success code, so a check with Failed() alone misses the loader's
    // failure. The result has to be compared with S_OK or passed to MapResult, which turns S_FALSE
    // into -310.
    virtual HRESULT LoadS2P(const std::string& sFileName) = 0;                           // 2
};

class ICalibration_COM : public IDispatch {
public:
    static constexpr Guid iid = Guid::fromLiteral("{C975D68B-EC40-4A1B-97C5-A1FCC38F34A6}");
    static const InterfaceInfo& info();
    // The first member declared but identifier 9. Numbered by its place in this class, NextStep
    // would be called as 2 instead of 14.
    virtual HRESULT Initiate(std::int32_t Kind) = 0;                                     // 9
    virtual HRESULT NextStep() = 0;                                                      // 14
    virtual HRESULT Abort() = 0;                                                         // 15
    virtual HRESULT get_StepCount(std::int32_t* Value) = 0;                              // 16
    // Returns the whole catalogue as one string; the class catalogue query puts it together with
    // the Launcher's option list.
    virtual HRESULT get_ClassCatalog(std::string* Value) = 0;                            // 25
    virtual HRESULT get_StepDescription(std::string* Value) = 0;                         // 27
};

// The calibration object's events: any call of identifier 1 tells that a step was carried out.
class ICalibration_COMEvents : public IDispatch {
public:
    static constexpr Guid iid = Guid::fromLiteral("{5E42D183-A875-44EB-8BFB-786F45D71BA5}");
    static const InterfaceInfo& info();
    // Carries no arguments, so a listener learns that a step is done but not which one.
    virtual HRESULT StepDone() = 0;                                                      // 1
};

// Every description above, for the test that compares them with the servers'.
const std::vector<const InterfaceInfo*>& ClientInterfaces();

} // namespace ScpiSna
