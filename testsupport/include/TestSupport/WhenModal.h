#pragma once
// Answers the next modal dialog of a Qt suite: `act` runs on it as soon as it shows (a timer on
// the UI loop polls for it, so the call that opens the dialog may be made after this one).

#include <functional>

#include <QApplication>
#include <QDialog>
#include <QTimer>

namespace qtsupport {

// The polling timer, owned by the application; it deletes itself once it has acted.
inline QTimer* WhenModal(std::function<void(QDialog*)> act)
{
    auto* timer = new QTimer(qApp);
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, [timer, act = std::move(act)] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!dialog || !dialog->isVisible())
            return;
        timer->stop();
        timer->deleteLater();
        act(dialog);
    });
    timer->start();
    return timer;
}

} // namespace qtsupport
