#pragma once
// What a drag of trace rows carries between diagrams: the process, the diagram control and the
// diagram the rows come from, and the rows. A drop is taken only from this process and this
// control (a diagram's name is unique within its control only); data of another process, and
// data that does not read back whole, is refused. UI thread only.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <QByteArray>

#include "DiagramKit/Export.h"

class QMimeData;

namespace DiagramKit {

class CDiagram;

// The private type of the dragged rows.
inline constexpr char kTraceRowsMimeType[] = "application/x-plotara-trace-rows";

struct STraceDrag {
    std::int64_t Process = 0;
    // The source's diagram control, an identity only: never followed.
    std::uint64_t Control = 0;
    std::string Diagram;
    // Ascending, each below the diagram's trace limit.
    std::vector<unsigned> Rows;
};

// Lines of the process id, the control (hex), the rows (separated by spaces), then the diagram
// name to the end.
DIAGRAMKIT_API QByteArray EncodeTraceDrag(const STraceDrag& drag);
// Nothing unless the bytes are exactly what EncodeTraceDrag writes for valid data.
DIAGRAMKIT_API std::optional<STraceDrag> DecodeTraceDrag(const QByteArray& bytes);

// The drag of the diagram's selected rows from this process; null when none is selected. The
// caller owns the result.
DIAGRAMKIT_API QMimeData* TraceDragMimeData(CDiagram& diagram);
// The diagram whose rows the data name, when a drop onto `target` may take them: the data come
// from this process and the target's control, name one of its diagrams (the last of that name)
// and the rows that diagram has selected now. Null otherwise.
DIAGRAMKIT_API CDiagram* TraceDropSource(const QMimeData* mime, CDiagram& target);

} // namespace DiagramKit
