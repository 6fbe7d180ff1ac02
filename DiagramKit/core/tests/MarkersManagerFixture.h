#pragma once
// A diagram "D1" with the real markers manager, a fixed plot rectangle and an S21 channel of
// 401 points (1..401 Hz) fed whole: the fixture of the manager's menu, keys and marker files.

#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "DiagramFixture.h"
#include "DiagramKit/InputBox.h"
#include "DiagramKit/Marker.h"
#include "Platform/Numbers.h"

namespace DiagramKitTest {

class MarkersManagerFixture : public MarkerFixture {
protected:
    static constexpr unsigned kSweepPoints = 401;

    void SetUp() override
    {
        MarkerFixture::SetUp();
        channel.SetPointsCount(kSweepPoints);
    }
    void TearDown() override
    {
        DiagramKit::SetInputBoxHandler({});
        MarkerFixture::TearDown();
    }
    DiagramKit::TraceInterface* AddTrace(const std::string& name)
    {
        EXPECT_TRUE(diagram->AddDataTrace());
        DiagramKit::TraceInterface* t =
            diagram->GetTrace(static_cast<int>(diagram->GetTraceCount()) - 1);
        t->SetName(name);
        return t;
    }
    // One whole sweep of values y(0..400) at 1..401 Hz.
    void Feed(const std::vector<double>& y)
    {
        std::vector<double> x;
        for (unsigned i = 0; i < kSweepPoints; ++i)
            x.push_back(1.0 + i);
        std::vector<double> v = y;
        channel.AddData(0, static_cast<int>(kSweepPoints), x.data(), v.data(), nullptr, true);
    }
    // Triangular peaks of height 0 at the given points on a floor of -40.
    static std::vector<double> Peaks(const std::vector<unsigned>& at)
    {
        std::vector<double> y(kSweepPoints, -40.0);
        for (unsigned p : at)
            for (unsigned i = 0; i < kSweepPoints; ++i)
                y[i] = std::max(y[i], -std::abs(double(i) - double(p)));
        return y;
    }
    // Marker i linked to the trace and switched on where it stands.
    DiagramKit::CMarker& Placed(unsigned i, const char* trace)
    {
        DiagramKit::CMarker& m = M(i);
        EXPECT_EQ(m.LinkToTrace(trace), 0);
        m.SetActive(true);
        return m;
    }
    // The input box answers with each of these in turn (nullopt: Cancel) and records what it
    // was asked as "caption|prompt|initial".
    void ScriptInputBox(std::vector<std::optional<std::string>> answers)
    {
        m_answers = std::move(answers);
        DiagramKit::SetInputBoxHandler([this](const std::string& caption,
                                              const std::string& prompt,
                                              const std::string& initial) {
            asked.push_back(caption + "|" + prompt + "|" + initial);
            if (m_answers.empty())
                return std::optional<std::string>();
            std::optional<std::string> answer = m_answers.front();
            m_answers.erase(m_answers.begin());
            return answer;
        });
    }
    std::vector<std::string> asked;

private:
    std::vector<std::optional<std::string>> m_answers;
};

} // namespace DiagramKitTest
