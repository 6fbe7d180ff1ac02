#pragma once
// The automation layer in one include: types and Variant, interface descriptions, objects with
// connection points, the class registry and the out-of-process transport.

#include "Platform/AutomationTypes.h"
#include "Platform/AutomationVariant.h"
#include "Platform/AutomationInterface.h"
#include "Platform/AutomationObject.h"
#include "Platform/AutomationRemote.h"
#include "Platform/AutomationRegistry.h"
