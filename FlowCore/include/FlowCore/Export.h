#pragma once

// Exported API of the framework core. Its names live in namespace FlowCore.
#define FLOWCORE_API __attribute__((visibility("default")))

// Text domain of the framework, the controller, the main program and the scheme nodes.
#define PLOTARA_DOMAIN "Plotara"
