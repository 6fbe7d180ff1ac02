#include <gtest/gtest.h>

#include <QApplication>
#include <QLocale>
#include <clocale>
#include <cstring>

#include "Platform/Beep.h"
#include "Platform/Clipboard.h"
#include "Platform/Dialogs.h"
#include "Platform/Help.h"
#include "Platform/Numbers.h"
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
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    {
        Platform::QtStartup startup; // English: Qt's texts as they are
        EXPECT_EQ(QCoreApplication::translate("QLineEdit", "&Paste"), paste);
    }
    QLocale::setDefault(QLocale::system());
}
