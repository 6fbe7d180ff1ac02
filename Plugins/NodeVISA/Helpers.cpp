/*
 * Turns raw frames, status codes and resource addresses into the values and localized texts that
 * the node acts on or shows. The functions keep no state between calls and work from their
 * arguments alone. Frame readers check the body length before they touch a byte, and words are
 * read low byte first. The error context builds on the parameter name, which in turn builds on the
 * first body word and falls back to an empty text.
 */
#include "Helpers.h"

#include <cstdio>

#include "FlowCore/DeviceNames.h"
#include "NodeKit/NodeKit.h"
#include "OrbelanCommon/Diagnostics.h"

namespace NodeVISA {

using FlowCore::CDevCommand;

std::int16_t ReplyStatus(const CDevCommand& packet)
{
    const std::int16_t status = packet.Status();
    if (status != 0 || packet.Command() != FlowCore::OB_RUN || packet.BodyBytes() < 2)
        return status;
    const std::uint8_t* body = packet.Body();
    // The length check above keeps this subtraction from wrapping. A 6-byte body gives last = 4,
    // so bytes 4 and 5 form the word: F6 FF is 0xFFF6, returned as -10.
    const std::uint32_t last = packet.BodyBytes() - 2;
    return static_cast<std::int16_t>(body[last] | (body[last + 1] << 8));
}

std::uint16_t FirstBodyWord(const CDevCommand& packet)
{
    if (packet.BodyBytes() < 2)
        return 0xFFFF;
    const std::uint8_t* body = packet.Body();
    return static_cast<std::uint16_t>(body[0] | (body[1] << 8));
}

std::string GetDeviceErrorMessage(ViStatus status, bool unreachable)
{
    static const char* const kUnreachable =
        "Прибор недоступен.\n- Проверьте корректность адреса прибора, наличие подключения и "
        "настройки соединения.\n- В случае прямого подключения прибора убедитесь, что "
        "компьютер получил сетевой адрес (это может занять около минуты).";
    switch (status) {
    case VI_ERROR_RSRC_NFOUND:
        return NodeKit::Tr(kUnreachable);
    case VI_ERROR_TMO:
        return unreachable ? NodeKit::Tr(kUnreachable)
                           : NodeKit::Tr("Вышло время ожидания ответа от прибора.");
    case VI_ERROR_RAW_RD_PROT_VIOL:
        return NodeKit::Tr("Сбой потока команд от прибора");
    // The literal is too large for a signed 32-bit ViStatus, so the case label needs the cast.
    case static_cast<ViStatus>(0xBFFF003Eu):
        return NodeKit::Tr("Ошибка ввода/вывода.");
    case static_cast<ViStatus>(0xBFFF009Eu):
        return NodeKit::Tr("Невозможно загрузить библиотеку, необходимую для работы сессии.");
    case static_cast<ViStatus>(0xBFFF00A5u):
        return NodeKit::Tr("Отсутствуют доступные сетевые интерфейсы.\nЕсли используется прямое "
                           "подключение к прибору, настройка сетевого интерфейса может занять "
                           "до 40 секунд.");
    case VI_ERROR_CONN_LOST:
        return NodeKit::Tr("Соединение с прибором потеряно.");
    default:
        return PLCore::GetErrorMessage(static_cast<std::uint32_t>(status));
    }
}

std::string CommandParameterName(const CDevCommand& packet)
{
    if (packet.BodyBytes() < 2)
        return "";
    const char* name = FlowCore::GetParameterName(FirstBodyWord(packet));
    // A std::string must not be built from a null pointer, so an id without a name gives an empty
    // text.
    return name ? name : "";
}

std::string CommandErrorContext(const CDevCommand& packet)
{
    const bool hasId = packet.BodyBytes() >= 2;
    const char* format = nullptr;
    switch (packet.Command()) {
    case FlowCore::OB_SET:
        // With no id in the body the format stays null, and the text names the command instead of
        // a parameter.
        format = hasId ? "При установке параметра %0" : nullptr;
        break;
    case FlowCore::OB_GET:
        format = hasId ? "При чтении параметра %0" : nullptr;
        break;
    case FlowCore::OB_EXEC:
        format = hasId ? "При выполнении параметра %0" : nullptr;
        break;
    default:
        break;
    }
    if (format)
        return PLCore::FillPlaceholders(NodeKit::Tr(format), CommandParameterName(packet).c_str());
    const char* command = FlowCore::GetCommandName(packet.Command());
    return PLCore::FillPlaceholders(NodeKit::Tr("При выполнении команды %0"),
                                    command ? command : "");
}

std::string DisplayAddress(const std::string& address)
{
    std::string text = address;
    const std::size_t colon = text.find(':');
    // "AB::7::INSTR" has its first colon at 2, so the text becomes "7::INSTR" and is then cut to
    // "7". An address without a colon is kept whole.
    if (colon != std::string::npos)
        text = text.substr(std::min(colon + 2, text.size()));
    const std::size_t next = text.find(':');
    if (next != std::string::npos)
        text.resize(next);
    return text;
}

std::string TextReply(const char* buffer, std::size_t count, bool endedByTerminator)
{
    if (!buffer || count == 0)
        return std::string();
    // The count is at least 1 here, so it cannot wrap; a reply of just the terminator becomes
    // empty.
    if (endedByTerminator)
        --count;
    return std::string(buffer, count);
}

std::string StatusHex(std::int16_t status)
{
    char text[8];
    // The inner cast stops sign extension: -10 prints as "fff6", not "fffffff6", which would not
    // fit the buffer with its terminating zero.
    std::snprintf(text, sizeof text, "%x", static_cast<unsigned>(static_cast<std::uint16_t>(status)));
    return text;
}

} // namespace NodeVISA
