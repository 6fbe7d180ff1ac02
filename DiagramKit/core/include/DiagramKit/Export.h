#pragma once

// Exported API of the display library. Its names live in namespace DiagramKit.
#define DIAGRAMKIT_API __attribute__((visibility("default")))

// Text domain of the display library and its plug-ins.
#define DIAGRAMKIT_DOMAIN "OrbDiagram"
