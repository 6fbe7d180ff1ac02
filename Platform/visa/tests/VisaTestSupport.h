/*
 * Thin wrappers over the VISA C calls: a test calls Open first, then SetTimeout, Read and Write on
 * the shared session, and checks the status these return.
 */
#pragma once
// A resource manager and an instrument session for one test, closed at its end.

#include <gtest/gtest.h>

#include <string>

#include "PlatformVisa/Visa.h"

class VisaSessionTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(viOpenDefaultRM(&rm), VI_SUCCESS); }
    // Closing the resource manager also closes the sessions opened through it, so session needs no
    // viClose of its own.
    void TearDown() override { EXPECT_EQ(viClose(rm), VI_SUCCESS); }

    // Opens `resource` into `session`.
    void Open(const std::string& resource, ViUInt32 timeoutMs = 2000)
    {
        // A failed assertion leaves only Open, not the calling test. timeoutMs bounds the wait for
        // the lock; I/O timeouts come from SetTimeout.
        ASSERT_EQ(viOpen(rm, resource.c_str(), VI_EXCLUSIVE_LOCK, timeoutMs, &session), VI_SUCCESS);
        ASSERT_NE(session, VI_NULL);
    }
    ViStatus SetTimeout(ViUInt32 ms) { return viSetAttribute(session, VI_ATTR_TMO_VALUE, ms); }
    // One read of up to `count` bytes.
    ViStatus Read(std::size_t count, std::string& out)
    {
        out.assign(count, '\0');
        // If viRead left the count unset, out would end up 57005 bytes long instead of passing for
        // an empty read.
        ViUInt32 got = 0xDEADu;
        const ViStatus status = viRead(session, reinterpret_cast<ViPBuf>(out.data()), static_cast<ViUInt32>(count), &got);
        out.resize(got);
        return status;
    }
    ViStatus Write(const std::string& bytes, ViUInt32* written = nullptr)
    {
        ViUInt32 count = 0;
        const ViStatus status = viWrite(session, reinterpret_cast<ViConstBuf>(bytes.data()),
                                        static_cast<ViUInt32>(bytes.size()), &count);
        if (written)
            *written = count;
        return status;
    }

    ViSession rm = VI_NULL;
    ViSession session = VI_NULL;
};
