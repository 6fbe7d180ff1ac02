#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLocale>
#include <QTemporaryDir>
#include <clocale>
#include <cstring>

#include "Platform/Beep.h"
#include "Platform/Clipboard.h"
#include "Platform/Dialogs.h"
#include "Platform/Help.h"
#include "Platform/Numbers.h"
#include "Platform/Translate.h"
#include "Platform/UiDispatcher.h"
#include "PlatformQt/QtDispatcher.h"
#include "PlatformQt/QtHelpViewer.h"
#include "PlatformQt/QtStartup.h"

TEST(QtStartup, InstallsTheQtBackendsAndTakesThemOffAgain)
{
    static int argc = 1;
    static char name[] = "platform_qt_startup_tests";
    static char* argv[] = {name, nullptr};
    QApplication app(argc, argv);
    {
        Platform::QtStartup startup;
        EXPECT_EQ(&Platform::UiDispatcher::current(), &startup.dispatcher());
        EXPECT_NE(dynamic_cast<Platform::QtDispatcher*>(&Platform::UiDispatcher::current()), nullptr);
        EXPECT_EQ(dynamic_cast<Platform::UnattendedBackend*>(&Platform::Dialogs::backend()), nullptr);
        EXPECT_NE(Platform::Clipboard::backend(), nullptr);
        EXPECT_NE(Platform::HelpViewer::backend(), nullptr);
        // The user's separators are the process's number format; the C library converts
        // numbers with the classic locale.
        EXPECT_EQ(Platform::CurrentNumberFormat().decimalSeparator, ".");
        EXPECT_STREQ(std::setlocale(LC_NUMERIC, nullptr), "C");
        Platform::MessageBeep();   // sounds through Qt; must not fail offscreen

        bool ran = false;
        Platform::UiDispatcher::current().post([&] { ran = true; });
        for (int i = 0; i < 100 && !ran; ++i)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        EXPECT_TRUE(ran);
    }
    EXPECT_EQ(dynamic_cast<Platform::QtDispatcher*>(&Platform::UiDispatcher::current()), nullptr);
    EXPECT_NE(dynamic_cast<Platform::UnattendedBackend*>(&Platform::Dialogs::backend()), nullptr);
    EXPECT_EQ(Platform::Clipboard::backend(), nullptr);
    EXPECT_EQ(Platform::HelpViewer::backend(), nullptr);
}

TEST(QtHelpViewer, HandsOverOnlyFileUrls)
{
    // None of these reaches the desktop: they are refused before anything is opened.
    Platform::QtHelpViewer viewer;
    for (const char* url : {"", "https://example.org/help.html", "javascript:alert(1)",
                            "mailto:someone@example.org", "file://%zz", "help/index.html"})
        EXPECT_FALSE(viewer.open(url)) << url;
}

// Qt's own texts follow the user's language while the start-up object lives.
TEST(QtStartup, TranslatesQtsOwnTextsIntoTheUsersLanguage)
{
    static int argc = 1;
    static char name[] = "platform_qt_startup_tests";
    static char* argv[] = {name, nullptr};
    QApplication app(argc, argv);
    const QString paste = QStringLiteral("&Paste");
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    {
        Platform::QtStartup startup;
        QString translated = QCoreApplication::translate("QLineEdit", "&Paste");
        EXPECT_EQ(translated.remove(QLatin1Char('&')).toStdString(), "Вставить");
        EXPECT_NE(QCoreApplication::translate("QFileDialog", "Look in:"),
                  QStringLiteral("Look in:"));
    }
    EXPECT_EQ(QCoreApplication::translate("QLineEdit", "&Paste"), paste);
    QLocale::setDefault(QLocale::system());
}

// Fault: in a locale without a catalogue of ours (C, English) Qt's dialogs said "Look in",
// "Cancel", "Yes" beside our Russian texts. Qt's texts follow the language our catalogues
// resolve to: Russian, unless a catalogue of the user's language exists.
TEST(QtStartup, QtsOwnTextsFollowTheLanguageOfOurCatalogues)
{
    static int argc = 1;
    static char name[] = "platform_qt_startup_tests";
    static char* argv[] = {name, nullptr};
    QApplication app(argc, argv);
    const std::string kept = Platform::LocaleDir();
    QTemporaryDir catalogues;
    ASSERT_TRUE(catalogues.isValid());
    Platform::SetLocaleDir(catalogues.path().toStdString());
    const auto cancel = [] { return QCoreApplication::translate("QPlatformTheme", "Cancel"); };
    const auto lookIn = [] { return QCoreApplication::translate("QFileDialog", "Look in:"); };
    struct Case {
        const char* label;
        QLocale locale;
        bool english;
    };
    for (const Case& c : {Case{"C", QLocale::c(), false},
                          Case{"English without a catalogue",
                               QLocale(QLocale::English, QLocale::UnitedStates), false}}) {
        QLocale::setDefault(c.locale);
        Platform::QtStartup startup;
        EXPECT_EQ(cancel().toStdString(), "Отмена") << c.label;
        EXPECT_NE(lookIn(), QStringLiteral("Look in:")) << c.label;
        EXPECT_EQ(Platform::QtStartup::QtTextsLocale().language(), QLocale::Russian) << c.label;
        // Qt's locale-bound texts too (the sizes, dates and file kinds in its dialogs).
        EXPECT_EQ(QLocale().language(), QLocale::Russian) << c.label;
    }
    EXPECT_EQ(QLocale().language(), QLocale::English);   // the user's again
    // A catalogue of ours in English: Qt's texts in English too.
    ASSERT_TRUE(QDir(catalogues.path()).mkpath(QStringLiteral("en/LC_MESSAGES")));
    QFile mo(catalogues.path() + QStringLiteral("/en/LC_MESSAGES/Plotara.mo"));
    ASSERT_TRUE(mo.open(QIODevice::WriteOnly));
    mo.close();
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    {
        Platform::QtStartup startup;
        EXPECT_EQ(cancel(), QStringLiteral("Cancel"));
        EXPECT_EQ(lookIn(), QStringLiteral("Look in:"));
    }
    QLocale::setDefault(QLocale::system());
    Platform::SetLocaleDir(kept);
}
