/*
 * Checks that an atomic write replaces a file completely, and that a failed write is reported and
 * leaves no extra file in the folder.
 */
#include "common/atomic_file.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace suite;

TEST(AtomicFile, ReplacesWholeAndReportsFailure)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("record.exa");
    ASSERT_TRUE(writeFileAtomically(path, "old contents"));
    // The new text is shorter than the old, so bytes left from the first write would show when the
    // file is read back.
    ASSERT_TRUE(writeFileAtomically(path, "new"));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("new"));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"record.exa"}) << "no temporary file is left";

    QString error;
    // The parent folder does not exist, and the write is expected to fail, not to create it.
    EXPECT_FALSE(writeFileAtomically(dir.filePath("missing/record.exa"), "x", &error));
    EXPECT_FALSE(error.isEmpty());
    // A folder standing where the file should go: the rename fails, nothing is left behind.
    ASSERT_TRUE(QDir(dir.path()).mkpath("taken/inner"));
    EXPECT_FALSE(writeFileAtomically(dir.filePath("taken"), "x", &error));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"record.exa"});
}
