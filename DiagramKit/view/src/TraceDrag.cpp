/*
 * Carries a selection of traces through drag and drop as a short text: process id, control
 * address, row numbers and diagram name. TraceDragMimeData packs the selection of the source
 * diagram, and TraceDropSource unpacks it over the target and looks the source up again among the
 * diagrams of the same control. The text only identifies the source; a drop is accepted only if
 * the source still has exactly those rows selected.
 */
#include "DiagramKit/TraceDrag.h"

#include <algorithm>

#include <QCoreApplication>
#include <QMimeData>

#include "DiagramKit/Diagram.h"
#include "DiagramKit/DiagramControl.h"

namespace DiagramKit {

namespace {

// Digits of the base only, at most `maxDigits` of them (so the value cannot overflow).
std::optional<std::uint64_t> ReadNumber(const QByteArray& text, int base, int maxDigits)
{
    if (text.isEmpty() || text.size() > maxDigits)
        return std::nullopt;
    std::uint64_t value = 0;
    for (const char c : text) {
        int digit = -1;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (base == 16 && c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        // A minus sign, a blank or an upper-case hex letter leaves digit at -1 and fails here.
        if (digit < 0 || digit >= base)
            return std::nullopt;
        value = value * static_cast<std::uint64_t>(base) + static_cast<std::uint64_t>(digit);
    }
    return value;
}

// The address serves only as a number to compare. It means something only within one process,
// which is why the process id travels with it.
std::uint64_t ControlIdentity(CDiagram& diagram)
{
    return static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(diagram.GetControl()));
}

// The rows of the diagram's selected traces, ascending.
std::vector<unsigned> SelectedRows(CDiagram& diagram)
{
    std::vector<unsigned> rows;
    for (unsigned i = 0; i < diagram.GetSelectedTracesCount(); ++i) {
        const int row = diagram.GetTraceIndex(diagram.SelectedTrace(i));
        if (row >= 0)
            rows.push_back(static_cast<unsigned>(row));
    }
    // DecodeTraceDrag demands ascending rows, and TraceDropSource compares whole lists, so the
    // order in which traces were selected must not show.
    std::sort(rows.begin(), rows.end());
    return rows;
}

} // namespace

// Process 1234, control 0xab0, rows 0, 2 and 5 and the name "D" give the lines "1234", "ab0", "0 2
// 5" and "D", with no line break at the end.
QByteArray EncodeTraceDrag(const STraceDrag& drag)
{
    QByteArray bytes = QByteArray::number(static_cast<qlonglong>(drag.Process)) + '\n' +
                       QByteArray::number(static_cast<qulonglong>(drag.Control), 16) + '\n';
    for (std::size_t i = 0; i < drag.Rows.size(); ++i) {
        if (i > 0)
            bytes += ' ';
        bytes += QByteArray::number(drag.Rows[i]);
    }
    bytes += '\n';
    bytes += QByteArray::fromStdString(drag.Diagram);
    return bytes;
}

std::optional<STraceDrag> DecodeTraceDrag(const QByteArray& bytes)
{
    // Three lines of numbers, then the name (which may hold anything but nothing).
    const qsizetype first = bytes.indexOf('\n');
    // A missing line break passes -1 on to the next search, so testing the third one covers them
    // all.
    const qsizetype second = first < 0 ? -1 : bytes.indexOf('\n', first + 1);
    // For n rows of two digits the line takes 2n + (n - 1) = 3n - 1 characters, hence the refusal
    // from 3n on.
    const qsizetype third = second < 0 ? -1 : bytes.indexOf('\n', second + 1);
    // At most every row, two digits and a space each.
    if (third < 0 || third + 1 >= bytes.size() || third - second - 1 >= 3 * CDiagram::kMaxTraces)
        return std::nullopt;
    // Eighteen decimal digits stay below 10^18 and so fit the signed process id; sixteen hex
    // digits fill 64 bits exactly.
    const auto process = ReadNumber(bytes.left(first), 10, 18);
    const auto control = ReadNumber(bytes.mid(first + 1, second - first - 1), 16, 16);
    if (!process || !control || *process == 0)
        return std::nullopt;
    STraceDrag drag;
    drag.Process = static_cast<std::int64_t>(*process);
    drag.Control = *control;
    drag.Diagram = bytes.mid(third + 1).toStdString();
    // An empty row line or a doubled space yields an empty item, which ReadNumber refuses.
    for (const QByteArray& item : bytes.mid(second + 1, third - second - 1).split(' ')) {
        const auto row = ReadNumber(item, 10, 2);
        // Each row must exceed the one before, so "2 2" and "5 2" are both refused and the list
        // holds no duplicates.
        if (!row || *row >= CDiagram::kMaxTraces ||
            (!drag.Rows.empty() && *row <= drag.Rows.back()))
            return std::nullopt;
        drag.Rows.push_back(static_cast<unsigned>(*row));
    }
    return drag;
}

// Returns null when no trace is selected or the diagram has no name, so there is nothing to drag.
// Otherwise the caller takes ownership of the object.
QMimeData* TraceDragMimeData(CDiagram& diagram)
{
    STraceDrag drag;
    drag.Process = QCoreApplication::applicationPid();
    drag.Control = ControlIdentity(diagram);
    drag.Diagram = diagram.GetName();
    drag.Rows = SelectedRows(diagram);
    if (drag.Rows.empty() || drag.Diagram.empty())
        return nullptr;
    auto* mime = new QMimeData;
    mime->setData(kTraceRowsMimeType, EncodeTraceDrag(drag));
    return mime;
}

// The result may be the target itself, since the search doesn't leave it out. If several diagrams
// share the name, the last one counts.
CDiagram* TraceDropSource(const QMimeData* mime, CDiagram& target)
{
    if (!mime || !mime->hasFormat(kTraceRowsMimeType))
        return nullptr;
    const std::optional<STraceDrag> drag = DecodeTraceDrag(mime->data(kTraceRowsMimeType));
    if (!drag || drag->Process != QCoreApplication::applicationPid() ||
        drag->Control != ControlIdentity(target))
        return nullptr;
    auto* control = dynamic_cast<CDiagramControl*>(target.GetControl());
    if (!control)
        return nullptr;
    CDiagram* source = nullptr;
    for (int i = 0; i < control->GetDiagramCount(); ++i) {
        CDiagram* diagram = control->Diagram(static_cast<unsigned>(i));
        if (diagram && diagram->GetName() == drag->Diagram)
            source = diagram;
    }
    // The rows must still be the ones the source has selected.
    if (!source || SelectedRows(*source) != drag->Rows)
        return nullptr;
    return source;
}

} // namespace DiagramKit
