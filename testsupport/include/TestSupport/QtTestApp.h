#pragma once
// The QApplication of a GUI suite (offscreen unless QT_QPA_PLATFORM says otherwise), set up
// like a program: Qt dispatcher, message boxes, clipboard, catalogues, number format.
// Link PlatformQt.

#include <QApplication>
#include <QKeyEvent>
#include <QString>

#include "PlatformQt/QtStartup.h"

inline QApplication& QtTestApp()
{
    static int argc = 1;
    static char name[] = "plotara_gui_tests";
    static char* argv[] = {name, nullptr};
    // Kept to the end of the process: destroyed among the exit handlers, the application would
    // outlive Qt's own global objects (input devices) that it deletes.
    static QApplication* app = new QApplication(argc, argv);
    static Platform::QtStartup* startup = new Platform::QtStartup;
    (void)startup;
    return *app;
}

// One key press and release, as the keyboard layout in effect delivers it: the key code and the
// character it types ("к" on the Cyrillic layout, "r" on the Latin one for the same key).
inline void SendKey(QWidget* widget, int key, const QString& text = {},
                    Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QKeyEvent press(QEvent::KeyPress, key, modifiers, text);
    QApplication::sendEvent(widget, &press);
    QKeyEvent release(QEvent::KeyRelease, key, modifiers, text);
    QApplication::sendEvent(widget, &release);
}
