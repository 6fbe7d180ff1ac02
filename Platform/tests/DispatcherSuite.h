/*
 * Defines the test fixture and its parameter: a factory builds a fresh dispatcher on the test's
 * thread before each test, and it is destroyed afterwards.
 */
#pragma once
// The behaviour every UI dispatcher must show; instantiated once per implementation.

#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "Platform/UiDispatcher.h"

using DispatcherFactory = std::function<std::unique_ptr<Platform::UiDispatcher>()>;

struct DispatcherParam {
    const char* name;
    DispatcherFactory make;
};

class DispatcherSuite : public ::testing::TestWithParam<DispatcherParam> {
protected:
    void SetUp() override { d = GetParam().make(); }
    void TearDown() override { d.reset(); }
    std::unique_ptr<Platform::UiDispatcher> d;
};

inline void PrintTo(const DispatcherParam& p, std::ostream* os)
{
    *os << p.name;
}

inline std::string DispatcherName(const ::testing::TestParamInfo<DispatcherParam>& info)
{
    // gtest requires these names to be unique and free of spaces and punctuation.
    return info.param.name;
}
