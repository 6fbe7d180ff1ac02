// The Qt form of the file dialogs' filters: masks that match either letter case.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "PlatformQt/QtDialogBackend.h"

TEST(QtFileFilter, ConvertsDescriptionsAndMasks)
{
    EXPECT_EQ(Platform::QtFileFilter("Touchstone|*.s2p;*.S1P|Все файлы|*.*"),
              "Touchstone (*.[sS]2[pP] *.[sS]1[pP]);;Все файлы (*)");
    EXPECT_EQ(Platform::QtFileFilter(""), "");
}

TEST(QtFileFilter, MaskMatchesEitherLetterCase)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    for (const char* name : {"a.s2p", "b.S2P", "c.S2p", "d.txt"}) {
        QFile file(dir.filePath(QString::fromLatin1(name)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    const QString filter = QString::fromStdString(Platform::QtFileFilter("T|*.s2p"));
    const QString mask = filter.mid(filter.indexOf('(') + 1).chopped(1);
    const QStringList found = QDir(dir.path()).entryList(QStringList{mask}, QDir::Files, QDir::Name);
    EXPECT_EQ(found, (QStringList{"a.s2p", "b.S2P", "c.S2p"}));
}
