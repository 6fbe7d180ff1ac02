#include "PlatformQt/QtStartup.h"

#include <langinfo.h>

#include <QApplication>
#include <QDir>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>
#include <clocale>
#include <cstdlib>
#include <optional>

#include "Platform/Beep.h"
#include "Platform/Clipboard.h"
#include "Platform/Dialogs.h"
#include "Platform/Help.h"
#include "Platform/Numbers.h"
#include "Platform/Translate.h"
#include "PlatformQt/QtClipboardBackend.h"
#include "PlatformQt/QtDialogBackend.h"
#include "PlatformQt/QtDispatcher.h"
#include "PlatformQt/QtHelpViewer.h"

namespace Platform {

struct QtStartup::Backends {
    QtDispatcher dispatcher;
    QtDialogBackend dialogs;
    QtClipboardBackend clipboard;
    QtHelpViewer help;
    QTranslator qtTexts;
    bool qtTextsInstalled = false;
    std::optional<QLocale> userLocale;   // the default locale before Qt's texts changed it
};

void QtStartup::ApplyUserLocale()
{
    std::setlocale(LC_ALL, "");
    NumberFormat format;
    const char* decimal = nl_langinfo(RADIXCHAR);
    format.decimalSeparator = decimal && *decimal ? decimal : ".";
    const char* thousands = nl_langinfo(THOUSEP);
    format.thousandSeparator = thousands ? thousands : "";
    SetNumberFormat(format);
    std::setlocale(LC_NUMERIC, "C");
}

QtStartup::QtStartup() : m_backends(std::make_unique<Backends>())
{
    ApplyUserLocale();
    // Catalogues are looked for in "locale" beside the program.
    SetLocaleDir(LocaleDir());
    UiDispatcher::install(&m_backends->dispatcher);
    // Unattended runs (tests, runs without a person) keep the default backend, which answers
    // every box with its default and writes it to standard error.
    const char* unattended = std::getenv("PLOTARA_UNATTENDED");
    if (!unattended || !*unattended)
        Dialogs::setBackend(&m_backends->dialogs);
    Clipboard::setBackend(&m_backends->clipboard);
    HelpViewer::setBackend(&m_backends->help);
    SetBeepHandler([] { QApplication::beep(); });
    // Qt's own texts (context menus, standard dialogs) in the language of our texts, from Qt's
    // translations; Qt's locale-bound texts (month names, sizes, file kinds) follow them. The
    // numbers the programs show keep the user's separators (Platform::CurrentNumberFormat).
    const QLocale texts = QtTextsLocale();
    if (texts.language() != QLocale().language()) {
        m_backends->userLocale = QLocale();
        QLocale::setDefault(texts);
    }
    if (m_backends->qtTexts.load(texts, QStringLiteral("qt"), QStringLiteral("_"),
                                 QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        m_backends->qtTextsInstalled = QCoreApplication::installTranslator(&m_backends->qtTexts);
}

QLocale QtStartup::QtTextsLocale()
{
    // Our source texts are Russian: they stay Russian unless a catalogue of the user's language
    // (QLocale(): "de_AT" or "de") exists in the catalogue folder.
    const QLocale user;
    const QString folder = QString::fromStdString(LocaleDir());
    const QString name = user.name();
    for (const QString& language : {name, name.section(QLatin1Char('_'), 0, 0)}) {
        if (language.isEmpty() || language == QLatin1String("C"))
            continue;
        const QDir messages(folder + QLatin1Char('/') + language + QStringLiteral("/LC_MESSAGES"));
        if (!messages.entryList({QStringLiteral("*.mo")}, QDir::Files).isEmpty())
            return user;
    }
    return QLocale(QLocale::Russian, QLocale::Russia);
}

QtStartup::~QtStartup()
{
    SetBeepHandler({});
    if (m_backends->qtTextsInstalled)
        QCoreApplication::removeTranslator(&m_backends->qtTexts);
    if (m_backends->userLocale)
        QLocale::setDefault(*m_backends->userLocale);
    if (HelpViewer::backend() == &m_backends->help)
        HelpViewer::setBackend(nullptr);
    if (Clipboard::backend() == &m_backends->clipboard)
        Clipboard::setBackend(nullptr);
    if (&Dialogs::backend() == &m_backends->dialogs)
        Dialogs::setBackend(nullptr);
    if (&UiDispatcher::current() == &m_backends->dispatcher)
        UiDispatcher::install(nullptr);
}

QtDispatcher& QtStartup::dispatcher()
{
    return m_backends->dispatcher;
}

} // namespace Platform
