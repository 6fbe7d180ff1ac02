#pragma once
// Command handlers of the analyser's tree and the resolver that gives each node its handler.

#include <vector>

#include "ScpiCore/Parser.h"
#include "ScpiSna/Tree.h"

namespace ScpiSna {

using ScpiCore::CGenericDevice;
using ScpiCore::SScpiResult;
using ScpiCore::SScpiValue;

// *CLS: empties the error queue.
int HandleCls(std::vector<SScpiValue> values, bool query, CGenericDevice* device,
              SScpiResult* result);
// SYSTem:ERRor[:NEXT]?: the oldest queued error, or +0,"No error".
int HandleSystemError(std::vector<SScpiValue> values, bool query, CGenericDevice* device,
                      SScpiResult* result);
// SYSTem:ERRor:COUNt?: the number of queued errors.
int HandleSystemErrorCount(std::vector<SScpiValue> values, bool query, CGenericDevice* device,
                           SScpiResult* result);
// The two handlers that only answer -113 by design: nodes with a keyword list and the others.
int HandleUndefinedSwitch(std::vector<SScpiValue> values, bool query, CGenericDevice* device,
                          SScpiResult* result);
int HandleUndefinedValue(std::vector<SScpiValue> values, bool query, CGenericDevice* device,
                         SScpiResult* result);
// Placeholder of the nodes whose handlers are not built yet: -113.
int ScpiPending(std::vector<SScpiValue> values, bool query, CGenericDevice* device,
                SScpiResult* result);

// The handlers built in this library (by handler key), or null.
ScpiCore::ScpiHandler BuiltHandler(const SHandlerInfo& info);
// BuiltHandler, else ScpiPending.
ScpiCore::ScpiHandler ProductHandler(const SHandlerInfo& info);

} // namespace ScpiSna
