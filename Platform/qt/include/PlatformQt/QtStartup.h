#pragma once
// Start-up of a Qt Widgets program: installs the platform services' Qt backends (UI
// dispatcher, message boxes, clipboard, help viewer, alert sound), the message catalogues, Qt's
// own translations in the language our texts resolve to (QtTextsLocale) and the user's number
// format. The same
// code runs under `-platform offscreen` in tests and screenshots. With the environment variable
// PLOTARA_UNATTENDED set, message boxes are not shown: each is answered with its default and
// written to standard error.
//
//     QApplication app(argc, argv);
//     Platform::QtStartup startup;
//     ...
//     return app.exec();

#include <QLocale>
#include <memory>

#include "Platform/Export.h"

namespace Platform {

class QtDispatcher;

class PLATFORM_API QtStartup {
public:
    // Call on the GUI thread once the QApplication exists. The destructor takes every backend
    // off again; destroy it before the QApplication.
    QtStartup();
    ~QtStartup();
    QtStartup(const QtStartup&) = delete;
    QtStartup& operator=(const QtStartup&) = delete;

    QtDispatcher& dispatcher();

    // Takes the user's locale for messages and displayed numbers (the decimal and thousand
    // separators become the process's number format), then sets the C library's numeric
    // conversions back to the classic locale so that stored numbers never depend on the user.
    static void ApplyUserLocale();

    // The language of Qt's own texts: the user's (QLocale()) when the catalogue folder holds a
    // catalogue of it, else Russian, the language of our source texts, so that a box never
    // mixes the two.
    static QLocale QtTextsLocale();

private:
    struct Backends;
    std::unique_ptr<Backends> m_backends;
};

} // namespace Platform
