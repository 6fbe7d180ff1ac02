// The time-domain filter's settings as the display holds them: the library loaded from
// bin/diagram_plugins by the trace's filter factory, real channels and traces; the accessors,
// the trace's units, the not-applicable checks, the request for a harmonic grid and the XML.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <string>
#include <vector>

#include "OrbelanCommon/XMLLibrary.h"
#include "OrbelanCommon/XmlDom.h"
#include "Platform/Translate.h"
#include "TestSupport/XmlLint.h"
#include "TimeDomainFixture.h"

namespace {

using namespace DiagramKit;
using namespace DiagramPluginsTest;
using namespace TimeDomainTest;
using PLCore::WeightWindow::ctBandPass;
using PLCore::WeightWindow::ctLowPass;


class TimeDomainSettingsTest : public ::testing::Test {
protected:
    CTraceData& Trace(const char* name = "S11", const char* response = "Cmplx", int points = 201)
    {
        f.channel.SetName(name);
        f.SetResponse(response, points);
        return f.AddControlledTrace();
    }
    TimeDomainFixture f;
};

TEST_F(TimeDomainSettingsTest, TheLibraryLoadsAndANewFilterHasTheDefaults)
{
    int found = -1;
    for (int i = 0; i < f.factory.Count(); ++i)
        if (f.factory.GetName(i) == "TIME_DOMAIN")
            found = i;
    ASSERT_GE(found, 0);
    EXPECT_EQ(f.factory.GetType(found), "FILTER_DYNAMIC");
    CTraceData& trace = Trace();
    CFltTimeDomain* td = TD(trace);
    ASSERT_NE(td, nullptr);
    EXPECT_FALSE(td->GetEnabled());
    EXPECT_EQ(td->GetConversionType(), ctLowPass);
    EXPECT_EQ(td->GetStimulusType(), stTime);
    EXPECT_EQ(td->GetWindowType(), PLCore::WeightWindow::twNone);
    EXPECT_TRUE(td->IsAutoZeroMode());
    EXPECT_EQ(td->GetPermittivity(), 1.0);
    EXPECT_EQ(td->GetSpeed(), kC);
    EXPECT_TRUE(std::isnan(td->GetStart()));
    EXPECT_TRUE(std::isnan(td->GetStop()));
    EXPECT_TRUE(td->IsReflection());
    EXPECT_EQ(td->GetResponseZeroValue(), 0.0);
    EXPECT_FALSE(td->IsStepResponse());
    EXPECT_FALSE(td->IsStepResponseInOhms());
    EXPECT_FALSE(td->IsBlockedLowPass());
    EXPECT_TRUE(td->IsInComplexMode());
    EXPECT_TRUE(td->IsComplexChannel());
    EXPECT_FALSE(td->m_blocked);
    EXPECT_STREQ(td->GetStatusLine(), "");
    td->SetEnabled(true, false);
    td->UpdateStatus();
    EXPECT_EQ(td->GetStatusLine(), Platform::Translate("OrbDiagram", "ВО"));
    EXPECT_TRUE(f.asserts.Expressions().empty());
}

TEST(TimeDomainSettingsTableTest, DistancesFollowTheMeasurementAndTheStimulusType)
{
    struct Case {
        const char* name;
        double shown; // metres for 10 ns
    } cases[] = {{"S11", 1.4989623}, {"S22", 1.4989623}, {"S21", 2.9979246}, {"S12", 2.9979246}};
    for (const Case& c : cases) {
        TimeDomainFixture f;
        f.channel.SetName(c.name);
        f.SetResponse("Cmplx", 201);
        CFltTimeDomain* td = TD(f.AddControlledTrace());
        td->SetStart(10e-9);
        td->SetStop(20e-9);
        td->SetStimulusType(stDistance);
        // 299792458 m/s over 10 ns, halved on a reflection: the shown value to 7 places.
        const double metres = kC * 10e-9 * (c.shown < 2 ? 0.5 : 1.0);
        EXPECT_DOUBLE_EQ(td->GetStart(), metres) << c.name;
        EXPECT_NEAR(td->GetStart(), c.shown, 5e-8) << c.name;
        EXPECT_DOUBLE_EQ(td->GetStop(), 2 * metres) << c.name;
        // The times stay; a shown distance goes back to its time.
        EXPECT_EQ(td->GetStartTime(), 10e-9) << c.name;
        td->SetStart(c.shown);
        EXPECT_NEAR(td->GetStartTime(), 10e-9, 1e-16) << c.name;
        td->SetStart(metres);
        EXPECT_DOUBLE_EQ(td->GetStartTime(), 10e-9) << c.name;
        td->SetStimulusType(stTime);
        EXPECT_DOUBLE_EQ(td->GetStart(), 10e-9) << c.name;
    }
}

TEST_F(TimeDomainSettingsTest, PermittivityKeepsShownDistancesOrTimes)
{
    CFltTimeDomain* td = TD(Trace("S11"));
    td->SetStimulusType(stDistance);
    td->SetStart(1.5);
    td->SetStop(3.0);
    const double time = td->GetStartTime();
    td->SetPermittivity(4);
    EXPECT_DOUBLE_EQ(td->GetStartTime(), 2 * time);
    EXPECT_DOUBLE_EQ(td->GetStart(), 1.5);
    EXPECT_DOUBLE_EQ(td->GetStop(), 3.0);
    EXPECT_DOUBLE_EQ(td->GetSpeed(), kC / 2);
    EXPECT_EQ(td->GetPermittivity(), 4.0);

    // In time mode the times stay, so distance mode then shows half of what permittivity 1 gave.
    td->SetPermittivity(1);
    td->SetStimulusType(stTime);
    td->SetStart(10e-9);
    td->SetPermittivity(4);
    EXPECT_EQ(td->GetStartTime(), 10e-9);
    td->SetStimulusType(stDistance);
    EXPECT_DOUBLE_EQ(td->GetStart(), kC * 10e-9 * 0.5 / 2);
}

TEST_F(TimeDomainSettingsTest, APermittivityThatIsNoPositiveNumberIsIgnored)
{
    CFltTimeDomain* td = TD(Trace("S11"));
    td->SetStimulusType(stDistance);
    td->SetStart(1.5);
    td->SetPermittivity(2.25);
    for (double p : {0.0, -1.0, std::nan(""), double(INFINITY), -double(INFINITY)}) {
        td->SetPermittivity(p);
        EXPECT_EQ(td->GetPermittivity(), 2.25) << p;
        EXPECT_DOUBLE_EQ(td->GetSpeed(), kC / 1.5) << p;
        EXPECT_DOUBLE_EQ(td->GetStart(), 1.5) << p;
        EXPECT_TRUE(std::isfinite(td->GetStartTime())) << p;
    }
}

TEST_F(TimeDomainSettingsTest, EnumerationSettersIgnoreValuesOutsideTheirNames)
{
    CFltTimeDomain* td = TD(Trace());
    td->SetConversionType(ctBandPass);
    td->SetConversionType(static_cast<PLCore::WeightWindow::EConversionType>(44));
    EXPECT_EQ(td->GetConversionType(), ctBandPass);
    td->SetStimulusType(stDistance);
    td->SetStimulusType(static_cast<EStimulusType>(7));
    EXPECT_EQ(td->GetStimulusType(), stDistance);
    td->SetWindowType(PLCore::WeightWindow::twNuttall);
    td->SetWindowType(static_cast<PLCore::WeightWindow::ETypeWindow>(255));
    EXPECT_EQ(td->GetWindowType(), PLCore::WeightWindow::twNuttall);
}

// ---------------------------------------------------------------- units

TEST_F(TimeDomainSettingsTest, StepResponseAndOhmsSetTheTracesUnits)
{
    CTraceData& trace = Trace("S11");
    CFltTimeDomain* td = TD(trace);
    td->SetEnabled(true, false);
    td->UseStepResponse(true);
    EXPECT_EQ(trace.GetQuantity(dvtResponse), "Re");
    EXPECT_EQ(trace.GetSrcQuantity(dvtResponse), "Cmplx");
    td->ShowStepResponseInOhms(true);
    EXPECT_EQ(trace.GetSrcQuantity(dvtResponse), "Cmplx_Z");
    EXPECT_EQ(trace.GetQuantity(dvtResponse), "Re(Ohm)");
    EXPECT_TRUE(td->IsStepResponseInOhms());
    // Band pass ends the ohms display: the override goes and the units go back.
    td->SetConversionType(ctBandPass);
    EXPECT_EQ(trace.GetSrcQuantity(dvtResponse), "Cmplx");
    EXPECT_EQ(trace.GetQuantity(dvtResponse), "CMag(dB)");
    EXPECT_FALSE(td->IsStepResponseInOhms());
}

TEST_F(TimeDomainSettingsTest, OhmsWithoutStepResponseOnlyStoresTheFlag)
{
    CTraceData& trace = Trace("S11");
    CFltTimeDomain* td = TD(trace);
    td->SetEnabled(true, false);
    const std::string units = trace.GetQuantity(dvtResponse);
    td->ShowStepResponseInOhms(true);
    EXPECT_TRUE(td->IsStepResponseInOhms());
    EXPECT_EQ(trace.GetSrcQuantity(dvtResponse), "Cmplx");
    EXPECT_EQ(trace.GetQuantity(dvtResponse), units);
}

TEST_F(TimeDomainSettingsTest, SwitchingTheFilterOffEndsTheOhmsOverride)
{
    CTraceData& trace = Trace("S11");
    CFltTimeDomain* td = TD(trace);
    td->SetEnabled(true, false);
    td->UseStepResponse(true);
    td->ShowStepResponseInOhms(true);
    ASSERT_EQ(trace.GetSrcQuantity(dvtResponse), "Cmplx_Z");
    td->SetEnabled(false, false);
    EXPECT_EQ(trace.GetSrcQuantity(dvtResponse), "Cmplx");
    EXPECT_EQ(trace.GetQuantity(dvtResponse), "CMag(dB)");
    EXPECT_FALSE(td->IsStepResponseInOhms());
}

TEST(TimeDomainSettingsTableTest, ImpedanceChannelsNeverKeepTheOhmsFlag)
{
    for (const char* response : {"Cmplx_Z", "Cmplx_Y"}) {
        TimeDomainFixture f;
        f.channel.SetName("Z11");
        f.SetResponse(response, 201);
        CTraceData& trace = f.AddControlledTrace();
        CFltTimeDomain* td = TD(trace);
        td->SetEnabled(true, false);
        td->UseStepResponse(true);
        EXPECT_EQ(trace.GetQuantity(dvtResponse),
                  std::string(response) == "Cmplx_Z" ? "Re(Ohm)" : "Re(S)");
        td->ShowStepResponseInOhms(true);
        EXPECT_FALSE(td->IsStepResponseInOhms()) << response;
    }
}

// ---------------------------------------------------------------- not applicable

TEST(TimeDomainSettingsTableTest, TracesTheTransformCannotServeDisableIt)
{
    struct Case {
        const char* label;
        const char* stimulus;     // the channel's stimulus quantity
        const char* response;     // the channel's response quantity
        const char* source;       // the trace's source response override, or null
        const char* units;        // the trace's response units, or null
        bool blocked;
    } cases[] = {
        {"complex in Hz", "Hz", "Cmplx", nullptr, nullptr, false},
        {"scalar in Hz", "Hz", "dB", nullptr, nullptr, false},
        {"stimulus in dBm", "dBm", "Cmplx", nullptr, nullptr, true},
        {"stimulus in s", "s", "Cmplx", nullptr, nullptr, true},
        {"complex channel, scalar source", "Hz", "Cmplx", "dB", nullptr, true},
        {"tms(P)", "Hz", "tms(P)", nullptr, nullptr, true},
        {"dB(P)", "Hz", "dB(P)", nullptr, nullptr, true},
        {"dBm", "Hz", "dBm", nullptr, nullptr, true},
        {"Smith", "Hz", "Cmplx", nullptr, "Smith", true},
        {"Polar", "Hz", "Cmplx", nullptr, "Polar", true},
    };
    for (const Case& c : cases) {
        TimeDomainFixture f;
        f.channel.SetStimulusQuantity(c.stimulus);
        f.SetResponse(c.response, 201);
        CTraceData& trace = f.AddControlledTrace();
        CFltTimeDomain* td = TD(trace);
        if (c.source)
            trace.SetSrcQuantity(dvtResponse, c.source);
        if (c.units)
            trace.SetQuantity(dvtResponse, c.units);
        td->SetEnabled(true, false);
        td->TraceChanged();
        EXPECT_EQ(td->m_blocked, c.blocked) << c.label;
        EXPECT_EQ(td->GetEnabled(), !c.blocked) << c.label;
        EXPECT_EQ(td->IsInComplexMode(),
                  trace.GetSrcQuantity(dvtResponse).find("Cmplx") != std::string::npos)
            << c.label;
    }
}

// ---------------------------------------------------------------- measurement changes

TEST(TimeDomainSettingsTableTest, MeasurementChangesDiscardOldDataOnlyWhenEnabledAndMeasuring)
{
    struct Case {
        EMeasureParam what;
        bool enabled;
        bool memory;
        bool reprocess; // after the call, from true
    } cases[] = {
        {mpParameter, true, false, true},       {mpStimulusRange, true, false, false},
        {mpAll, true, false, false},            {mpName, true, false, true},
        {mpInfo, true, false, true},            {mpPointsCount, true, false, false},
        {mpStimulusRange, false, false, true},  {mpAll, false, false, true},
        {mpStimulusRange, true, true, true},    {mpPointsCount, true, true, true},
    };
    for (const Case& c : cases) {
        TimeDomainFixture f;
        f.SetResponse("Cmplx", 201);
        CTrace& trace =
            c.memory ? static_cast<CTrace&>(f.AddMemoryTrace()) : f.AddControlledTrace();
        CFltTimeDomain* td = TD(trace);
        ASSERT_NE(td, nullptr);
        td->SetEnabled(c.enabled, false);
        bool reprocess = true;
        td->MeasurementChanged(reprocess, c.what);
        EXPECT_EQ(reprocess, c.reprocess)
            << "what " << c.what << (c.enabled ? " enabled" : " disabled")
            << (c.memory ? " memory" : " measuring");
    }
}

TEST_F(TimeDomainSettingsTest, TheMeasurementsNameDecidesReflection)
{
    CTraceData& trace = Trace("S11");
    CFltTimeDomain* td = TD(trace);
    EXPECT_TRUE(td->IsReflection());
    f.channel.SetName("S21");
    EXPECT_FALSE(td->IsReflection());
    f.channel.SetName("S12");
    EXPECT_FALSE(td->IsReflection());
    f.channel.SetName("S22");
    EXPECT_TRUE(td->IsReflection());
}

// ---------------------------------------------------------------- harmonic grid request

TEST(TimeDomainSettingsTableTest, SetLowPassAsksForAHarmonicGrid)
{
    struct Case {
        const char* quantity;
        double start, stop; // in the quantity's unit
        int points;
        double first, last; // sent, in the quantity's unit
    } cases[] = {
        {"Hz", 1.5e7, 2.01e9, 201, 1e7, 2.01e9},
        {"MHz", 15, 2010, 201, 10, 2010},
        {"GHz", 0.3, 3.0, 300, 0.01, 3.0},
    };
    for (const Case& c : cases) {
        TimeDomainFixture f;
        f.channel.SetStimulusQuantity(c.quantity);
        f.channel.SetStimulusRange(c.start, c.stop, true);
        f.SetResponse("Cmplx", c.points);
        CFltTimeDomain* td = TD(f.AddControlledTrace());
        td->SetLowPass();
        ASSERT_EQ(f.host.control.sent.size(), 1u) << c.quantity;
        const auto& sent = f.host.control.sent[0];
        EXPECT_EQ(sent.parameter, "Stimulus");
        EXPECT_EQ(sent.measurement, &f.channel);
        EXPECT_NEAR(sent.value1, c.first, 1e-12 * c.last) << c.quantity;
        EXPECT_NEAR(sent.value2, c.last, 1e-12 * c.last) << c.quantity;
        EXPECT_TRUE(td->IsSettingLowPass());
    }
}

TEST_F(TimeDomainSettingsTest, SetLowPassWithoutPointsSendsNothing)
{
    CFltTimeDomain* td = TD(Trace("S11", "Cmplx", 0));
    td->SetLowPass();
    EXPECT_TRUE(f.host.control.sent.empty());
    EXPECT_FALSE(td->IsSettingLowPass());
}

// ---------------------------------------------------------------- copies

TEST_F(TimeDomainSettingsTest, AssignCopiesTheSettingsAsShown)
{
    CTraceData& a = Trace("S11");
    CTraceData& b = f.AddControlledTrace();
    CFltTimeDomain* from = TD(a);
    CFltTimeDomain* to = TD(b);
    from->SetEnabled(true, false);
    from->SetStimulusType(stDistance);
    from->SetPermittivity(4);
    from->SetStart(-0.5);
    from->SetStop(2.0);
    from->SetConversionType(ctBandPass);
    from->SetWindowType(PLCore::WeightWindow::twHamming);
    from->SetAutoZeroMode(false);
    from->SetResponseZeroValue(0.125);
    from->UseStepResponse(true);
    to->Assign(from);
    EXPECT_TRUE(to->GetEnabled());
    EXPECT_EQ(to->GetStimulusType(), stDistance);
    EXPECT_EQ(to->GetPermittivity(), 4.0);
    EXPECT_DOUBLE_EQ(to->GetStart(), -0.5);
    EXPECT_DOUBLE_EQ(to->GetStop(), 2.0);
    EXPECT_DOUBLE_EQ(to->GetStartTime(), from->GetStartTime());
    EXPECT_EQ(to->GetConversionType(), ctBandPass);
    EXPECT_EQ(to->GetWindowType(), PLCore::WeightWindow::twHamming);
    EXPECT_FALSE(to->IsAutoZeroMode());
    EXPECT_EQ(to->GetResponseZeroValue(), 0.125);
    EXPECT_TRUE(to->IsStepResponse());
    EXPECT_EQ(to->GetStatusLine(), Platform::Translate("OrbDiagram", "ВО"));
    CFilter other;
    to->SetConversionType(ctLowPass);
    to->Assign(&other);
    EXPECT_EQ(to->GetConversionType(), ctLowPass);
}

// ---------------------------------------------------------------- XML

PLCore::CXmlNode Element(PLCore::CXmlDom& doc)
{
    PLCore::CXmlNode filter = PLCore::AddElement(doc.DocumentNode(), "filter");
    filter.SetAttribute("type", "TIME_DOMAIN");
    return filter;
}

TEST_F(TimeDomainSettingsTest, ANewFilterWritesAllElevenAttributes)
{
    CFltTimeDomain* td = TD(Trace());
    PLCore::CXmlDom doc;
    PLCore::CXmlNode element = Element(doc);
    ASSERT_EQ(td->Serialize(element, nullptr), 0);
    const std::vector<std::pair<const char*, const char*>> expected = {
        {"enabled", "false"}, {"stim_type", "0"},     {"permittivity", "1"},
        {"conv_type", "0"},   {"window_type", "0"},   {"step_resp", "false"},
        {"step_resp_ohms", "false"}, {"auto_zero", "true"}, {"zero_value", "0"},
    };
    for (const auto& [name, value] : expected)
        EXPECT_EQ(element.GetAttribute(name).value_or("(missing)"), value) << name;
    // The unset bounds are written so that they read back unset.
    EXPECT_TRUE(element.HasAttribute("min_value"));
    EXPECT_TRUE(element.HasAttribute("max_value"));
    EXPECT_EQ(element.Attributes().size(), 12u); // with "type"
    const XmlLintResult lint = XmlLint(doc.Xml());
    EXPECT_EQ(lint.status, 0) << lint.output;
    EXPECT_EQ(lint.output, "");

    CFltTimeDomain* back = TD(f.AddControlledTrace());
    back->SetStart(1e-9);
    back->SetStop(2e-9);
    back->Deserialize(element, nullptr);
    EXPECT_TRUE(std::isnan(back->GetStartTime()));
    EXPECT_TRUE(std::isnan(back->GetStopTime()));
}

TEST_F(TimeDomainSettingsTest, EverySettingTravelsThroughTheTracesProfile)
{
    CTraceData& trace = Trace("S11");
    CFltTimeDomain* td = TD(trace);
    td->SetEnabled(true, false);
    td->SetStimulusType(stDistance);
    td->SetPermittivity(2.25);
    td->SetStart(-0.25);
    td->SetStop(1.75);
    td->SetConversionType(ctBandPass);
    td->SetWindowType(PLCore::WeightWindow::twNuttall);
    td->UseStepResponse(true);
    td->ShowStepResponseInOhms(true);
    td->SetAutoZeroMode(false);
    td->SetResponseZeroValue(0.3);
    PLCore::CXmlDom doc;
    PLCore::CXmlNode root = PLCore::AddElement(doc.DocumentNode(), "trace");
    ASSERT_EQ(trace.Serialize(root, nullptr), 0);
    EXPECT_EQ(PLCore::GetNodeStringValue(root, "filters/filter/@type", nullptr), "TIME_DOMAIN");
    const XmlLintResult lint = XmlLint(doc.Xml());
    EXPECT_EQ(lint.status, 0) << lint.output;

    CTraceData& other = f.AddControlledTrace();
    other.Deserialize(root, nullptr);
    CFltTimeDomain* back = TD(other);
    EXPECT_TRUE(back->GetEnabled());
    EXPECT_EQ(back->GetStimulusType(), stDistance);
    EXPECT_EQ(back->GetPermittivity(), 2.25);
    EXPECT_DOUBLE_EQ(back->GetSpeed(), kC / 1.5);
    EXPECT_EQ(back->GetStartTime(), td->GetStartTime());
    EXPECT_EQ(back->GetStopTime(), td->GetStopTime());
    EXPECT_EQ(back->GetConversionType(), ctBandPass);
    EXPECT_EQ(back->GetWindowType(), PLCore::WeightWindow::twNuttall);
    EXPECT_TRUE(back->IsStepResponse());
    // Band pass had already ended the ohms display.
    EXPECT_EQ(back->IsStepResponseInOhms(), td->IsStepResponseInOhms());
    EXPECT_FALSE(back->IsAutoZeroMode());
    EXPECT_EQ(back->GetResponseZeroValue(), 0.3);
    EXPECT_EQ(back->GetStatusLine(), Platform::Translate("OrbDiagram", "ВО"));
}

TEST(TimeDomainSettingsTableTest, ProfileValuesOutsideTheirRangeReadAsTheDefault)
{
    struct Case {
        const char* attribute;
        const char* value;
    } cases[] = {
        {"permittivity", "0"},  {"permittivity", "-1"}, {"permittivity", "nan"},
        {"permittivity", "abc"}, {"permittivity", "INF"}, {"stim_type", "7"},
        {"stim_type", "-1"},    {"conv_type", "300"},    {"conv_type", "2"},
        {"window_type", "-1"},  {"window_type", "3"},    {"window_type", "256"},
        {"zero_value", "NaN"},
    };
    for (const Case& c : cases) {
        TimeDomainFixture f;
        f.SetResponse("Cmplx", 201);
        CFltTimeDomain* td = TD(f.AddControlledTrace());
        td->SetPermittivity(9);
        td->SetStimulusType(stDistance);
        td->SetConversionType(ctBandPass);
        td->SetWindowType(PLCore::WeightWindow::twHamming);
        td->SetResponseZeroValue(0.5);
        PLCore::CXmlDom doc;
        PLCore::CXmlNode element = Element(doc);
        element.SetAttribute("enabled", "true");
        element.SetAttribute(c.attribute, c.value);
        td->Deserialize(element, nullptr);
        EXPECT_EQ(td->GetPermittivity(), 1.0) << c.attribute << "=" << c.value;
        EXPECT_EQ(td->GetSpeed(), kC) << c.attribute << "=" << c.value;
        EXPECT_EQ(td->GetStimulusType(), stTime) << c.attribute << "=" << c.value;
        EXPECT_EQ(td->GetConversionType(), ctLowPass) << c.attribute << "=" << c.value;
        EXPECT_EQ(td->GetWindowType(), PLCore::WeightWindow::twNone)
            << c.attribute << "=" << c.value;
        EXPECT_EQ(td->GetResponseZeroValue(), 0.0) << c.attribute << "=" << c.value;
        EXPECT_TRUE(td->GetEnabled());
    }
}

TEST_F(TimeDomainSettingsTest, DeserializeResetsAnEmptyWindowAndComputesTheSpeed)
{
    CFltTimeDomain* td = TD(Trace());
    PLCore::CXmlDom doc;
    PLCore::CXmlNode element = Element(doc);
    element.SetAttribute("min_value", "5e-09");
    element.SetAttribute("max_value", "5e-09");
    element.SetAttribute("permittivity", "4");
    td->Deserialize(element, nullptr);
    EXPECT_TRUE(std::isnan(td->GetStartTime()));
    EXPECT_TRUE(std::isnan(td->GetStopTime()));
    EXPECT_EQ(td->GetSpeed(), kC / 2);
    EXPECT_FALSE(td->GetEnabled());
    EXPECT_TRUE(td->IsAutoZeroMode());

    element.SetAttribute("min_value", "-5e-09");
    td->Deserialize(element, nullptr);
    EXPECT_EQ(td->GetStartTime(), -5e-9);
    EXPECT_EQ(td->GetStopTime(), 5e-9);

    // Without an element nothing is read; the filter is disabled.
    td->SetEnabled(true, false);
    td->Deserialize(PLCore::CXmlNode(), nullptr);
    EXPECT_FALSE(td->GetEnabled());
    EXPECT_EQ(td->GetStartTime(), -5e-9);
    EXPECT_STREQ(td->GetStatusLine(), "");
}

// A profile is read before the channel announces its stimulus units (with the scheme's first
// data): an enabled filter waits for them switched off and comes back on once they are in
// hertz, unless its switch was set meanwhile (the page's, a script's or a profile's Switch) or
// the channel turned out not to be applicable.
TEST(TimeDomainSettingsTableTest, AProfilesSwitchWaitsForTheStimulusUnits)
{
    struct Case {
        const char* label;
        bool read;                       // the profile's "enabled"
        std::vector<std::string> steps;  // "stimulus X", "response X", "on", "off"
        bool on;                         // the switch at the end
    } cases[] = {
        {"read on, then Hz", true, {"stimulus Hz"}, true},
        {"read on, then GHz", true, {"stimulus GHz"}, true},
        {"read off, then Hz", false, {"stimulus Hz"}, false},
        {"read on, switched off, then Hz", true, {"off", "stimulus Hz"}, false},
        {"read on, then s, then Hz", true, {"stimulus s", "stimulus Hz"}, false},
        {"read on, then a dBm response in Hz, then dB", true,
         {"response dBm", "stimulus Hz", "response dB"}, false},
        {"on by hand, the units taken back and announced again", false,
         {"stimulus Hz", "on", "stimulus ", "stimulus Hz"}, true},
        {"on by hand, then dBm and back to dB", false,
         {"stimulus Hz", "on", "response dBm", "response dB"}, false},
    };
    for (const Case& c : cases) {
        TimeDomainFixture f;
        f.channel.SetName("S21");
        f.channel.SetStimulusQuantity("");
        f.SetResponse("dB", 32);
        CTraceData& trace = f.AddControlledTrace();
        CFltTimeDomain* td = TD(trace);
        ASSERT_NE(td, nullptr) << c.label;
        PLCore::CXmlDom doc;
        PLCore::CXmlNode element = Element(doc);
        element.SetAttribute("enabled", c.read ? "true" : "false");
        element.SetAttribute("window_type", "1");
        td->Deserialize(element, nullptr);
        trace.FiltersTraceChanged();
        EXPECT_FALSE(td->GetEnabled()) << c.label;
        EXPECT_TRUE(td->m_blocked) << c.label;
        for (const std::string& step : c.steps) {
            if (step.rfind("stimulus ", 0) == 0) {
                f.channel.SetStimulusQuantity(step.substr(9).c_str());
            } else if (step.rfind("response ", 0) == 0) {
                f.channel.SetResponseQuantity(step.substr(9).c_str());
            } else {
                td->Switch(step == "on");
                td->UpdateFilter();
            }
        }
        EXPECT_EQ(td->GetEnabled(), c.on) << c.label;
        EXPECT_FALSE(td->m_blocked) << c.label;
        EXPECT_EQ(td->GetWindowType(), PLCore::WeightWindow::twHamming) << c.label;
        // Switched on, the sweep is shown over time; off, over its frequencies.
        const Sweep s = Grid(32, 1e7, 1e7, [](double fr) { return std::complex<double>(-20 + std::cos(fr * 2e-9)); },
                             false);
        f.Feed(s, 10);
        ASSERT_EQ(trace.Count(), 32u) << c.label;
        if (c.on)
            EXPECT_LT(trace.Value(dvtStimulus, 0, false), 0.0) << c.label;
        else
            EXPECT_EQ(trace.Value(dvtStimulus, 0, false), 1e7) << c.label;
        EXPECT_TRUE(f.asserts.Expressions().empty()) << c.label;
    }
}

} // namespace
