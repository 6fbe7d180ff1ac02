#pragma once
// A headless UI loop on the test's thread and scripted message boxes, for one test.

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
};
