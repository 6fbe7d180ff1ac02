#pragma once
// Event types of the visual components.

#include <QObject>
#include <functional>

namespace OrbComp {

// A notification with its sender.
using TNotifyEvent = std::function<void(QObject* sender)>;

} // namespace OrbComp
