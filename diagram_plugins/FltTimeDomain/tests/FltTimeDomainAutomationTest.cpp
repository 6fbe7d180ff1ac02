// The time-domain filter's automation object, reached as a client does: ITrace_COM.Filter
// ("TIME_DOMAIN") of a real trace whose filter came from bin/diagram_plugins; members typed and
// by DISPID, the replay after each put, the detached object, the class made by ProgID.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "DiagramKit/DiagramAutomation.h"
#include "FltTimeDomainAutomation.h"
#include "TimeDomainFixture.h"

namespace {

using namespace DiagramKit;
using namespace DiagramPluginsTest;
using namespace TimeDomainTest;
using namespace Platform;

template <class I>
Ptr<I> As(const Ptr<IDispatch>& object)
{
    Ptr<I> typed;
    EXPECT_EQ(Query(object, typed), S_OK);
    return typed;
}

Ptr<IFltTimeDomain_COM> TimeDomainObject(TraceInterface& trace)
{
    Ptr<ITrace_COM> traceObject =
        As<ITrace_COM>(Ptr<IDispatch>::adopt(trace.GetAutomationInterface()));
    Ptr<IDispatch> filter;
    EXPECT_EQ(traceObject->get_Filter("TIME_DOMAIN", &filter), S_OK);
    return filter ? As<IFltTimeDomain_COM>(filter) : Ptr<IFltTimeDomain_COM>();
}

HRESULT Invoke(IDispatch* object, DISPID id, InvokeKind kind, std::vector<Variant> args,
               Variant* result = nullptr)
{
    Variant ignored;
    ErrorInfo noted;
    return object->Invoke(id, IFltTimeDomain_COM::iid, kind, args, result ? result : &ignored,
                          &noted);
}

class TimeDomainAutomationTest : public ::testing::Test {
protected:
    CTraceData& Trace()
    {
        f.channel.SetName("S11");
        f.SetResponse("Cmplx", 201);
        return f.AddControlledTrace();
    }
    TimeDomainFixture f;
};

TEST_F(TimeDomainAutomationTest, BooleansReadOneAndAnyNonZeroPutIsTrue)
{
    CTraceData& trace = Trace();
    Ptr<IFltTimeDomain_COM> object = TimeDomainObject(trace);
    ASSERT_TRUE(object);
    CFltTimeDomain* td = TD(trace);
    VARIANT_BOOL flag = 7;
    EXPECT_EQ(object->get_Enabled(&flag), S_OK);
    EXPECT_EQ(flag, 0);
    EXPECT_EQ(object->put_Enabled(VARIANT_TRUE), S_OK);
    EXPECT_TRUE(td->GetEnabled());
    EXPECT_EQ(object->get_Enabled(&flag), S_OK);
    EXPECT_EQ(flag, 1);
    EXPECT_EQ(object->put_StepResponse(-1), S_OK);
    EXPECT_TRUE(td->IsStepResponse());
    EXPECT_EQ(object->get_StepResponse(&flag), S_OK);
    EXPECT_EQ(flag, 1);
    EXPECT_EQ(object->put_AutoZeroMode(0), S_OK);
    EXPECT_FALSE(td->IsAutoZeroMode());
    EXPECT_EQ(object->put_AutoZeroMode(2), S_OK);
    EXPECT_TRUE(td->IsAutoZeroMode());
    EXPECT_EQ(object->put_Enabled(0), S_OK);
    EXPECT_FALSE(td->GetEnabled());
    EXPECT_EQ(object->get_Enabled(nullptr), E_POINTER);
}

TEST_F(TimeDomainAutomationTest, MembersByDispidAndName)
{
    CTraceData& trace = Trace();
    Ptr<IFltTimeDomain_COM> object = TimeDomainObject(trace);
    ASSERT_TRUE(object);
    CFltTimeDomain* td = TD(trace);
    const struct {
        const char* name;
        DISPID id;
    } names[] = {{"SetLowPass", 1},   {"ConversionType", 2}, {"Enabled", 3},
                 {"Start", 4},        {"StimulusType", 5},   {"Stop", 6},
                 {"WindowType", 7},   {"StepResponse", 8},   {"AutoZeroMode", 9},
                 {"ResponseZeroValue", 10}};
    for (const auto& n : names) {
        DISPID id = 0;
        EXPECT_EQ(object->GetIDsOfNames(IFltTimeDomain_COM::iid, n.name, &id), S_OK) << n.name;
        EXPECT_EQ(id, n.id) << n.name;
    }
    EXPECT_EQ(Invoke(object.get(), 2, InvokeKind::Put, {Variant(std::int32_t(cBandPass))}), S_OK);
    EXPECT_EQ(td->GetConversionType(), PLCore::WeightWindow::ctBandPass);
    EXPECT_EQ(Invoke(object.get(), 5, InvokeKind::Put, {Variant(std::int32_t(sDistance))}), S_OK);
    EXPECT_EQ(td->GetStimulusType(), stDistance);
    EXPECT_EQ(Invoke(object.get(), 7, InvokeKind::Put, {Variant(std::int32_t(wNuttall))}), S_OK);
    EXPECT_EQ(td->GetWindowType(), PLCore::WeightWindow::twNuttall);
    EXPECT_EQ(Invoke(object.get(), 4, InvokeKind::Put, {Variant(1.4989623)}), S_OK);
    EXPECT_NEAR(td->GetStartTime(), 10e-9, 1e-16);
    EXPECT_EQ(Invoke(object.get(), 6, InvokeKind::Put, {Variant(3.0)}), S_OK);
    EXPECT_EQ(Invoke(object.get(), 10, InvokeKind::Put, {Variant(0.25)}), S_OK);
    EXPECT_EQ(td->GetResponseZeroValue(), 0.25);
    Variant result;
    EXPECT_EQ(Invoke(object.get(), 4, InvokeKind::Get, {}, &result), S_OK);
    EXPECT_NEAR(result.doubleValue(), 1.4989623, 1e-9);
    EXPECT_EQ(Invoke(object.get(), 6, InvokeKind::Get, {}, &result), S_OK);
    EXPECT_NEAR(result.doubleValue(), 3.0, 1e-12);
    std::int32_t value = -1;
    EXPECT_EQ(object->get_WindowType(&value), S_OK);
    EXPECT_EQ(value, wNuttall);
    EXPECT_EQ(object->get_ConversionType(&value), S_OK);
    EXPECT_EQ(value, cBandPass);
    EXPECT_EQ(object->get_StimulusType(&value), S_OK);
    EXPECT_EQ(value, sDistance);
    double number = 0;
    EXPECT_EQ(object->get_ResponseZeroValue(&number), S_OK);
    EXPECT_EQ(number, 0.25);

    // Values outside an enumeration are refused and change nothing.
    EXPECT_EQ(object->put_ConversionType(300), E_INVALIDARG);
    EXPECT_EQ(object->put_StimulusType(7), E_INVALIDARG);
    EXPECT_EQ(object->put_WindowType(-1), E_INVALIDARG);
    EXPECT_EQ(object->put_WindowType(3), E_INVALIDARG);
    EXPECT_EQ(td->GetConversionType(), PLCore::WeightWindow::ctBandPass);
    EXPECT_EQ(td->GetStimulusType(), stDistance);
    EXPECT_EQ(td->GetWindowType(), PLCore::WeightWindow::twNuttall);
}

TEST_F(TimeDomainAutomationTest, EveryPutRerunsTheTraceAndSetLowPassSendsTheRequest)
{
    CTraceData& trace = Trace();
    Ptr<IFltTimeDomain_COM> object = TimeDomainObject(trace);
    ASSERT_TRUE(object);
    ASSERT_EQ(object->put_Enabled(-1), S_OK);
    f.Feed(Grid(201, 1e7, 1e7, Line(2.5e-9)), 50);
    ASSERT_EQ(trace.Count(), 201u);
    ASSERT_NEAR(trace.Value(dvtStimulus, 200, false), 50e-9, 1e-20);
    // Each put shows the stored sweep again with the new setting, without a new sweep.
    EXPECT_EQ(object->put_Stop(20e-9), S_OK);
    EXPECT_NEAR(trace.Value(dvtStimulus, 200, false), 20e-9, 1e-20);
    EXPECT_EQ(object->put_StimulusType(sDistance), S_OK);
    EXPECT_EQ(trace.GetQuantity(dvtStimulus), "m");
    EXPECT_NEAR(trace.Value(dvtStimulus, 200, false), 20e-9 * 299792458.0 * 0.5, 1e-9);
    const double before = trace.Value(dvtResponse, 100, false);
    EXPECT_EQ(object->put_WindowType(wHamming), S_OK);
    EXPECT_NE(trace.Value(dvtResponse, 100, false), before);
    EXPECT_EQ(object->put_Enabled(0), S_OK);
    EXPECT_EQ(trace.GetQuantity(dvtStimulus), "Hz");
    EXPECT_EQ(trace.Value(dvtStimulus, 200, false), 2.01e9);

    const int updates = f.host.Calls("UpdateTrace");
    EXPECT_EQ(object->SetLowPass(), S_OK);
    ASSERT_EQ(f.host.control.sent.size(), 1u);
    EXPECT_EQ(f.host.control.sent[0].parameter, "Stimulus");
    EXPECT_EQ(f.host.control.sent[0].value1, 1e7);
    EXPECT_EQ(f.host.control.sent[0].value2, 2.01e9);
    EXPECT_EQ(f.host.Calls("UpdateTrace"), updates);
    EXPECT_EQ(Invoke(object.get(), 1, InvokeKind::Method, {}), S_OK);
    EXPECT_EQ(f.host.control.sent.size(), 2u);
}

TEST_F(TimeDomainAutomationTest, TheObjectAnswersEPointerOnceTheTraceIsGone)
{
    CTraceData& keep = Trace();
    CTraceData& trace = f.AddControlledTrace();
    Ptr<IFltTimeDomain_COM> object = TimeDomainObject(trace);
    ASSERT_TRUE(object);
    f.RemoveTrace(&trace);
    VARIANT_BOOL flag = 5;
    double value = 3;
    EXPECT_EQ(object->get_Enabled(&flag), E_POINTER);
    EXPECT_EQ(flag, 5);
    EXPECT_EQ(object->put_Enabled(-1), E_POINTER);
    EXPECT_EQ(object->get_Start(&value), E_POINTER);
    EXPECT_EQ(value, 3);
    EXPECT_EQ(object->put_Stop(1e-9), E_POINTER);
    EXPECT_EQ(object->SetLowPass(), E_POINTER);
    EXPECT_EQ(Invoke(object.get(), 8, InvokeKind::Put, {Variant::fromVariantBool(VARIANT_TRUE)}), E_POINTER);
    EXPECT_TRUE(f.host.control.sent.empty());
    EXPECT_FALSE(TD(keep)->GetEnabled());
}

TEST_F(TimeDomainAutomationTest, AnObjectMadeByProgIdIsBoundToNoFilter)
{
    Ptr<IFltTimeDomain_COM> object;
    ASSERT_EQ(ClassRegistry::instance().createInstance(kFltTimeDomainProgId, object), S_OK);
    ASSERT_TRUE(object);
    Guid clsid;
    EXPECT_EQ(ClassRegistry::instance().clsidFromProgId("flttimedomain.flttimedomain_com", clsid),
              S_OK);
    EXPECT_EQ(clsid, CLSID_FltTimeDomain_COM);
    double value = 0;
    EXPECT_EQ(object->get_Stop(&value), E_POINTER);
    EXPECT_EQ(object->put_ConversionType(cBandPass), E_POINTER);
}

TEST_F(TimeDomainAutomationTest, OneObjectPerFilterEachCallANewReference)
{
    CTraceData& trace = Trace();
    CFltTimeDomain* td = TD(trace);
    IDispatch* first = td->GetAutomationInterface();
    IDispatch* second = td->GetAutomationInterface();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first, second);
    EXPECT_EQ(first->AddRef(), 4u);
    first->Release();
    first->Release();
    EXPECT_EQ(second->Release(), 1u);
}

} // namespace
