#pragma once
// The environment's two visual styles, shared by its programs: "Iceberg Classico", a light
// one, and "Carbon Plotara", a dark one, both on Qt's Fusion style with a palette of their own.
// The third choice, "Windows", is the look the application had before any of them was applied.
// Every text colour of both palettes stands out from its background at 4.5 : 1 at least (also
// the greyed texts of disabled controls).

#include <QPalette>

#include "OrbelanComponents/Export.h"

namespace OrbComp {

enum class TOrbStyle { IcebergClassico = 0, CarbonPlotara = 1, Windows = 2 };

// "Iceberg Classico", "Carbon Plotara", "Windows".
ORBCOMP_API const char* OrbStyleName(TOrbStyle style);

// The palette of one of the two styles (for Windows: the palette of the current style).
ORBCOMP_API QPalette OrbStylePalette(TOrbStyle style);

// Applies the style to the whole application (QApplication's style and palette); Windows puts
// back the style and palette the application had before the first style was applied here.
// False when Qt lacks the Fusion style (nothing changes then). User-interface thread.
ORBCOMP_API bool ApplyOrbStyle(TOrbStyle style);

} // namespace OrbComp
