#pragma once
// Installs a headless UI loop and a scripted dialogs backend for one test and reads back the
// assertion reports shown meanwhile (each answered No, so the program goes on).

#include <string>
#include <vector>

#include "Platform/Dialogs.h"
#include "Platform/UiDispatcher.h"

class AssertCapture {
public:
    AssertCapture()
    {
        Platform::UiDispatcher::install(&m_ui);
        Platform::Dialogs::setBackend(&m_dialogs);
    }
    ~AssertCapture()
    {
        Platform::Dialogs::setBackend(nullptr);
        Platform::UiDispatcher::install(nullptr);
    }
    AssertCapture(const AssertCapture&) = delete;
    AssertCapture& operator=(const AssertCapture&) = delete;

    // The reported expressions, in order.
    std::vector<std::string> Expressions() const
    {
        std::vector<std::string> out;
        for (const auto& box : m_dialogs.shown()) {
            const std::size_t line = box.text.find("строка ");
            const std::size_t start = line == std::string::npos ? line : box.text.find("\r\n", line);
            if (start == std::string::npos) {
                out.push_back("<not an assertion: " + box.text + ">");
                continue;
            }
            const std::size_t end = box.text.find("\r\n", start + 2);
            out.push_back(box.text.substr(start + 2, end - start - 2));
        }
        return out;
    }
    // The unit named by every report.
    std::vector<std::string> Files() const
    {
        std::vector<std::string> out;
        for (const auto& box : m_dialogs.shown()) {
            const std::string tag = "Файл ";
            const std::size_t at = box.text.find(tag);
            if (at == std::string::npos) {
                out.emplace_back();
                continue;
            }
            const std::size_t from = at + tag.size();
            out.push_back(box.text.substr(from, box.text.find(" (", from) - from));
        }
        return out;
    }
    void Clear() { m_dialogs.clear(); }

private:
    Platform::HeadlessDispatcher m_ui;
    Platform::ScriptedBackend m_dialogs;
};
