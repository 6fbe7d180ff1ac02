/*
 * Gives the diagram's sources their common includes and small inline helpers for message boxes,
 * log lines and catalogue texts. The helpers keep no state, and what they show or translate goes
 * through the Platform functions.
 */
#pragma once

// Helpers shared by the diagram's source files (Diagram*.cpp).

#include "DiagramKit/Diagram.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <optional>

#include "DiagramKit/DiagCommonLib.h"
#include "DiagramKit/DiagramControl.h"
#include "DiagramKit/FilterBase.h"
#include "DiagramKit/Interfaces.h"
#include "DiagramKit/Markers.h"
#include "DiagramKit/Measurement.h"
#include "DiagramKit/Seams.h"
#include "DiagramKit/Trace.h"
#include "DiagramKit/TraceData.h"
#include "DiagramKit/TraceMath.h"
#include "DiagramKit/TraceStatic.h"
#include "OrbelanCommon/Diagnostics.h"
#include "OrbelanCommon/Units.h"
#include "OrbelanCommon/Utilities.h"
#include "OrbelanCommon/XMLLibrary.h"
#include "Platform/Dialogs.h"
#include "Platform/Translate.h"
#include "automation/AutomationObjects.h"
#include "common/DiagBox.h"

namespace DiagramKit {

namespace {

constexpr const char* kTooManyTraces =
    "Достигнуто максимальное количество трасс на диаграмме. Удалите неиспользуемые трассы.";
constexpr const char* kTooManyDataTraces = "Достигнуто максимальное количество измерительных "
                                           "трасс на диаграмме. Удалите неиспользуемые трассы.";

// Translates both strings itself, so a caller passes the source strings and not the result of
// Translate.
inline void ShowWarning(const char* caption, const char* text)
{
    ShowBox(Platform::MsgIcon::Warning, Platform::Translate(DIAGRAMKIT_DOMAIN, caption),
            Platform::Translate(DIAGRAMKIT_DOMAIN, text));
}

// The test is on the type string, so "Memory" and "Math" traces do not count as data traces.
inline bool IsDataTrace(CTrace* trace)
{
    return trace->GetTraceType() == "Measuring";
}

inline void Log(const char* text)
{
    PLCore::LogMessage("Diagram", text, false);
}

// An exception while a profile is read: shown, and the reading goes on.
inline void ShowException(const std::string& lead, const char* what)
{
    // The lead is shown as given, so the caller translates it first. A null what is allowed and
    // adds nothing, which serves a catch (...) that has no message.
    ShowBox(Platform::MsgIcon::Error, "DiagramKit exception", lead + (what ? what : ""));
}

inline std::string TrText(const std::string& text)
{
    // The empty text stays empty (the catalogue maps it to its header).
    return text.empty() ? text : Platform::Translate(DIAGRAMKIT_DOMAIN, text.c_str());
}

} // namespace

} // namespace DiagramKit
