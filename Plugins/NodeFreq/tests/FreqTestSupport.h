#pragma once
// Helpers of the frequency bar's suites: a scheme around one bar (answers in, commands and
// outputs out), device answers, and the bar's automation object called by DISPID.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "FlowCore/DevCommand.h"
#include "FlowCore/DeviceNames.h"
#include "Platform/Automation.h"
#include "TestSupport/DeviceFrames.h"
#include "TestSupport/NodeScheme.h"

namespace freqtest {

using nodetest::NodeScheme;
using nodetest::Texts;
using namespace Platform;

// The bar's automation object, called as a client would.
class FreqObject {
public:
    explicit FreqObject(Ptr<IDispatch> object) : m_object(std::move(object)) {}
    static FreqObject Of(FlowCore::IBasePluginInterface* node)
    {
        return FreqObject(Ptr<IDispatch>::adopt(node->GetAutomationInterface()));
    }

    HRESULT Get(int index, double& value)
    {
        std::vector<Variant> args{Variant(std::int32_t(index))};
        Variant result;
        const HRESULT hr =
            m_object->Invoke(1, IDispatch::iid, InvokeKind::Get, args, &result, nullptr);
        value = AsDouble(result);
        return hr;
    }
    double Value(int index)
    {
        double value = NAN;
        EXPECT_EQ(Get(index, value), S_OK) << index;
        return value;
    }
    HRESULT Put(int index, double value)
    {
        std::vector<Variant> args{Variant(std::int32_t(index)), Variant(value)};
        return m_object->Invoke(1, IDispatch::iid, InvokeKind::Put, args, nullptr, nullptr);
    }
    HRESULT Validate(std::int32_t& code)
    {
        std::vector<Variant> args;
        Variant result;
        const HRESULT hr =
            m_object->Invoke(2, IDispatch::iid, InvokeKind::Method, args, &result, nullptr);
        Variant number;
        code = result.changeType(VarType::Int, number) == S_OK ? number.intValue() : -1;
        return hr;
    }
    HRESULT Limit(int dispid, double& value)
    {
        std::vector<Variant> args;
        Variant result;
        const HRESULT hr =
            m_object->Invoke(dispid, IDispatch::iid, InvokeKind::Get, args, &result, nullptr);
        value = AsDouble(result);
        return hr;
    }
    // MinValue and MaxValue.
    void Limits(double& lower, double& upper)
    {
        EXPECT_EQ(Limit(3, lower), S_OK);
        EXPECT_EQ(Limit(4, upper), S_OK);
    }
    IDispatch* Dispatch() { return m_object.get(); }

private:
    static double AsDouble(const Variant& v)
    {
        Variant number;
        return v.changeType(VarType::Double, number) == S_OK ? number.doubleValue() : NAN;
    }
    Ptr<IDispatch> m_object;
};

// A device answer: a parameter frame with `values` of `size` / `fraction` bytes, the count byte
// `countByte` (the value count when negative), status and reserved word.
inline FlowCore::CDevParameter* Answer(std::uint16_t id, const std::vector<double>& values,
                                       std::uint8_t size, std::uint8_t fraction = 0,
                                       int countByte = -1, std::int16_t status = 0,
                                       std::uint16_t reserved = 0)
{
    auto* frame = devicetest::NewParameter(FlowCore::OB_SET, id, values, size, fraction);
    frame->SetStatus(status);
    if (countByte >= 0)
        frame->Head()[8] = static_cast<std::uint8_t>(countByte);
    frame->Head()[10] = reserved & 0xFF;
    frame->Head()[11] = reserved >> 8;
    return frame;
}

// The device node's notice that the bar waits for before it sends anything.
inline FlowCore::CDevCommand* Notice()
{
    return new FlowCore::CDevCommand(FlowCore::OB_RESET);
}

// A scheme around the bar "f": the source "ans" feeds its input "command", the sink "cmd"
// records its commands, and the sinks "lo", "hi", "pts" record "frequency", "maxfrequency" and
// "points" (the command queue holds `commandQueue`). `more` adds nodes and wires before the scheme opens.
inline std::unique_ptr<NodeScheme> BarScheme(const std::string& parameters,
                                             const std::function<void(NodeScheme&)>& more = {},
                                             int commandQueue = 100)
{
    auto scheme = std::make_unique<NodeScheme>(std::vector<std::string>{"NodeFreq"});
    scheme->Node("f", "TNodeFreq", parameters)
        .Node("ans", "TTestSource")
        .Node("cmd", "TTestSink")
        .Node("lo", "TTestSink")
        .Node("hi", "TTestSink")
        .Node("pts", "TTestSink")
        .Wire("ans.out", "f.command")
        .Wire("f.command", "cmd.in", commandQueue)
        .Wire("f.frequency", "lo.in", 100)
        .Wire("f.maxfrequency", "hi.in", 100)
        .Wire("f.points", "pts.in", 100);
    if (more)
        more(*scheme);
    return scheme;
}

// The commands the sink "cmd" recorded, summarised.
inline Texts Commands(NodeScheme& scheme)
{
    return devicetest::Summaries(scheme.Sink("cmd").Copies());
}

} // namespace freqtest
