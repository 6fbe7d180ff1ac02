// The VISA node's pure helpers: error texts, the display address, reply statuses, text replies.
#include <gtest/gtest.h>

#include <string>

#include "FlowCore/DevCommand.h"
#include "FlowCore/DeviceNames.h"
#include "Helpers.h"

namespace {

using namespace NodeVISA;

// The rows fit one rule: skip two characters from the first ':' and keep what stands before the
// next ':' or the end. That is why "a:b" gives nothing, and a text without ':' comes back whole.
TEST(NodeVISADisplayAddress, CutsTheHostOutOfEveryForm)
{
    const struct {
        const char* address;
        const char* display;
    } cases[] = {
        {"TCPIP::127.0.0.1::5025::SOCKET", "127.0.0.1"},
        {"TCPIP0::instrument.local::5025::SOCKET", "instrument.local"},
        {"plainname", "plainname"},
        {"ASRL1::INSTR", "INSTR"},
        // The first ':' is the last character: nothing follows, and nothing is read past the end.
        {"alias:", ""},
        {":", ""},
        {"a:b", ""},
        {"a::", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DisplayAddress(c.address), c.display) << c.address;
}

TEST(NodeVISATextReply, EndsInsideTheBufferAndDropsOnlyTheTerminator)
{
    // No zero byte ends this buffer, and 'x' lies beyond the three-byte reply, so relying on a
    // terminator or reading too far would show.
    const char buffer[] = {'O', 'K', '\n', 'x'};
    EXPECT_EQ(TextReply(buffer, 3, true), "OK");
    // A reply cut by the buffer size keeps every byte it got.
    EXPECT_EQ(TextReply(buffer, 2, false), "OK");
    // A read of nothing gives the empty text and touches no byte before the buffer.
    EXPECT_EQ(TextReply(buffer, 0, true), "");
    EXPECT_EQ(TextReply(nullptr, 0, true), "");
    // The flag decides the cut, not the byte's value: the one counted byte is 'O', and it is
    // dropped all the same.
    EXPECT_EQ(TextReply(buffer, 1, true), "");
}

TEST(NodeVISAReplyStatus, RunRepliesCarryTheirStatusInTheLastWord)
{
    FlowCore::CDevCommand run(FlowCore::OB_RUN, 4);
    run.SetStatus(0);
    // The body's second word is little-endian, so 04 80 is 0x8004, which is -32764 as a signed
    // 16-bit value.
    run.Body()[2] = 0x04;
    run.Body()[3] = 0x80;
    EXPECT_EQ(ReplyStatus(run), -32764);
    // A non-zero status in the head wins over the one in the body.
    run.SetStatus(5);
    EXPECT_EQ(ReplyStatus(run), 5);
    // The same bytes under OB_GET are plain data and must not be taken for a status.
    FlowCore::CDevCommand get(FlowCore::OB_GET, 4);
    get.SetStatus(0);
    get.Body()[2] = 0x04;
    get.Body()[3] = 0x80;
    EXPECT_EQ(ReplyStatus(get), 0);
    // Without a body there is no last word to read, so the head's status stands.
    FlowCore::CDevCommand shortRun(FlowCore::OB_RUN, 0);
    shortRun.SetStatus(0);
    EXPECT_EQ(ReplyStatus(shortRun), 0);
    EXPECT_EQ(StatusHex(-32764), "8004");
    EXPECT_EQ(StatusHex(20480), "5000");
}

TEST(NodeVISAErrorTexts, TransportStatusesHaveTheirTexts)
{
    const std::string unreachable = GetDeviceErrorMessage(VI_ERROR_RSRC_NFOUND);
    // rfind limited to position 0 is a starts-with test, so the rest of the advice can change
    // freely.
    EXPECT_EQ(unreachable.rfind("Прибор недоступен.\n- Проверьте", 0), 0u);
    // The second argument turns a time-out into the text for an unreachable device; without it the
    // same status reads as a missing answer.
    EXPECT_EQ(GetDeviceErrorMessage(VI_ERROR_TMO, true), unreachable);
    EXPECT_EQ(GetDeviceErrorMessage(VI_ERROR_TMO), "Вышло время ожидания ответа от прибора.");
    EXPECT_EQ(GetDeviceErrorMessage(VI_ERROR_RAW_RD_PROT_VIOL), "Сбой потока команд от прибора");
    EXPECT_EQ(GetDeviceErrorMessage(VI_ERROR_CONN_LOST), "Соединение с прибором потеряно.");
    EXPECT_EQ(GetDeviceErrorMessage(static_cast<ViStatus>(0xBFFF003Eu)), "Ошибка ввода/вывода.");
}

TEST(NodeVISAErrorTexts, ContextNamesTheCommandOrParameter)
{
    FlowCore::CDevParameter set(3, 1, 2, 0, FlowCore::OB_SET);
    EXPECT_EQ(CommandErrorContext(set), "При установке параметра P_MODE");
    FlowCore::CDevParameter get(3, 1, 2, 0, FlowCore::OB_GET);
    EXPECT_EQ(CommandErrorContext(get), "При чтении параметра P_MODE");
    FlowCore::CDevCommand run(FlowCore::OB_RUN);
    EXPECT_EQ(CommandErrorContext(run), "При выполнении команды OB_RUN");
    // A bare command carries no parameter id, so the context falls back to the command's name even
    // for OB_SET.
    FlowCore::CDevCommand bareSet(FlowCore::OB_SET);
    EXPECT_EQ(CommandErrorContext(bareSet), "При выполнении команды OB_SET");
}

} // namespace
