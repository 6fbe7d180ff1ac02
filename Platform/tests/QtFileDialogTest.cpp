// The Qt form of the file dialogs' filters: descriptions as written, masks in either letter case.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QListView>
#include <QTemporaryDir>
#include <QTimer>

#include "PlatformQt/QtDialogBackend.h"
#include "TestSupport/QtTestApp.h"

TEST(QtFileFilter, ConvertsDescriptionsAndMasks)
{
    EXPECT_EQ(Platform::QtFileFilter("Touchstone|*.s2p;*.S1P|Все файлы(*.*)|*.*"),
              "Touchstone (*.s2p *.S1P);;Все файлы(*.*) (*)");
    EXPECT_EQ(Platform::QtFileFilter(""), "");
}

// Fault: the dialog showed the converted masks ("(*.[tT][xX][tT])"). It shows each filter's
// description as written, and its mask still finds the files of either letter case.
TEST(QtFileFilter, TheDialogShowsTheDescriptionsAndMatchesEitherLetterCase)
{
    QtTestApp();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    for (const char* name : {"a.s2p", "b.S2P", "c.S2p", "d.txt"}) {
        QFile file(dir.filePath(QString::fromLatin1(name)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    Platform::QtDialogBackend backend;
    Platform::FileDialogRequest request;
    request.initialDir = dir.path().toStdString();
    request.filter = "Файлы S2P(*.s2p)|*.s2p|Все файлы(*.*)|*.*";
    QStringList shown, listed;
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        ASSERT_TRUE(dialog);
        auto* types = dialog->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
        ASSERT_TRUE(types);
        for (int i = 0; i < types->count(); ++i)
            shown << types->itemText(i);
        auto* model = dialog->findChild<QFileSystemModel*>();
        auto* view = dialog->findChild<QListView*>(QStringLiteral("listView"));
        ASSERT_TRUE(model && view);
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < 10000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            listed.clear();
            const QModelIndex root = view->rootIndex();
            for (int row = 0; row < view->model()->rowCount(root); ++row)
                listed << view->model()->index(row, 0, root).data().toString();
            if (listed.size() >= 3)
                break;
        }
        dialog->reject();
    });
    EXPECT_FALSE(backend.chooseFile(request).has_value());
    EXPECT_EQ(shown, (QStringList{"Файлы S2P(*.s2p)", "Все файлы(*.*)"}));
    listed.sort();
    EXPECT_EQ(listed, (QStringList{"a.s2p", "b.S2P", "c.S2p"}));
}

// The save dialog preselects the requested entry, reports the entry chosen and gives a typed
// name without extension that entry's extension.
TEST(QtFileFilter, SaveDialogTakesTheChosenEntrysExtension)
{
    QtTestApp();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    Platform::QtDialogBackend backend;
    Platform::FileDialogRequest request;
    request.save = true;
    request.initialDir = dir.path().toStdString();
    // Descriptions ending in their own masks, as the S-parameter page's do.
    request.filter = "S1P (*.s1p)|*.s1p|S2P (*.s2p)|*.s2p";
    request.defaultExt = "s1p";
    request.filterIndex = 2;
    int chosen = 0;
    request.chosenFilterIndex = &chosen;
    struct Case {
        int pick; // 0: keep the preselection
        const char* typed;
        const char* ending;
        int index;
    };
    for (const Case& c : {Case{0, "run", "run.s2p", 2}, Case{1, "run", "run.s1p", 1},
                          Case{0, "keep.txt", "keep.txt", 2}}) {
        QString preselected;
        QTimer::singleShot(0, [&] {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            ASSERT_TRUE(dialog);
            preselected = dialog->selectedNameFilter();
            if (c.pick) {
                auto* types = dialog->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
                ASSERT_TRUE(types);
                // What a user's choice in the list sends.
                types->setCurrentIndex(c.pick - 1);
                emit types->activated(c.pick - 1);
                emit types->textActivated(types->itemText(c.pick - 1));
            }
            dialog->selectFile(QString::fromLatin1(c.typed));
            static_cast<QDialog*>(dialog)->accept(); // QFileDialog::accept, as the button does
        });
        const std::optional<std::string> name = backend.chooseFile(request);
        ASSERT_TRUE(name.has_value()) << c.typed;
        EXPECT_TRUE(preselected.startsWith("S2P (*.s2p)")) << c.typed << preselected.toStdString();
        EXPECT_EQ(QDir(dir.path()).filePath(QString::fromLatin1(c.ending)).toStdString(), *name)
            << c.typed;
        EXPECT_EQ(chosen, c.index) << c.typed;
    }
}
