#pragma once
// A headless UI loop on the test's thread and scripted message boxes, for one test.

#include <string>
#include <vector>

#include "Platform/Dialogs.h"
#include "Platform/UiDispatcher.h"

struct ScriptedUi {
    Platform::HeadlessDispatcher ui;
    Platform::ScriptedBackend dialogs;
    ScriptedUi()
    {
        Platform::UiDispatcher::install(&ui);
        Platform::Dialogs::setBackend(&dialogs);
    }
    ~ScriptedUi()
    {
        Platform::Dialogs::setBackend(nullptr);
        Platform::UiDispatcher::install(nullptr);
    }
    // Texts of the boxes shown so far.
    std::vector<std::string> Texts() const
    {
        std::vector<std::string> texts;
        for (const auto& box : dialogs.shown())
            texts.push_back(box.text);
        return texts;
    }
    // Boxes other than assertion reports.
    std::vector<Platform::MessageRequest> Messages() const
    {
        std::vector<Platform::MessageRequest> boxes;
        for (const auto& box : dialogs.shown())
            if (box.buttons == Platform::MsgButtons::Ok)
                boxes.push_back(box);
        return boxes;
    }
    // Assertion reports (Yes/No boxes) whose text holds `expression`.
    int Asserts(const std::string& expression) const
    {
        int n = 0;
        for (const auto& box : dialogs.shown())
            if (box.buttons == Platform::MsgButtons::YesNo &&
                box.text.find(expression) != std::string::npos)
                ++n;
        return n;
    }
};
