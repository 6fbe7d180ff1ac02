/*
 * Lets a test send message text to a device and collect the reply and the queued error codes.
 * SetUp connects the device to its buffer and the fake, but binding is left to the test, through
 * Bind.
 */
#pragma once
// The harness's test fixture: a CDevice bound to a fake K4T; messages run on the test's thread.

#include <string>
#include <vector>

#include "FakeLauncher.h"

namespace fake {

class Session : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_buffer.m_pDevice = m_pDevice;
        m_pDevice->m_nSettleMs = 0;
        m_pDevice->m_pPlotara = k4t.plotara;
        m_pDevice->m_szAddress = "TCPIP0::127.0.0.1::5025::SOCKET";
    }
    int Bind() { return m_pDevice->BindLauncher(3000); }
    std::string Run(const std::string& message)
    {
        m_pDevice->RunMessage(message.data(), message.size());
        std::string out(m_buffer.m_output.Count(), '\0');
        // Count is read after the message has run, so the string is sized to the whole reply.
        m_buffer.m_output.Take(out.data(), out.size());
        return out;
    }
    std::vector<int> Errors()
    {
        std::vector<int> codes;
        for (const SErrorEntry& e : m_pDevice->m_errors)
            codes.push_back(e.code);
        // Emptying the queue makes the next call report only later errors.
        m_pDevice->m_errors.clear();
        return codes;
    }

    fake::K4T k4t;
    ScpiCore::CIOBuffer m_buffer;
    CDevice* m_pDevice = new CDevice(&m_buffer);
};

} // namespace fake
