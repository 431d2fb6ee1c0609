// The encrypted record and answer files, checked against an independent AES
// (the openssl command line) and through the record's own reader.
#include "common/ansi_text.h"
#include "provka/core/exa_container.h"
#include "provka/core/exam_files.h"
#include "provka/core/exam_record.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtEndian>
#include <gtest/gtest.h>

using namespace provka;

namespace {

// Encrypts with `openssl enc` as the reference implementation.
QByteArray opensslEcb(const QByteArray &key, const QByteArray &plain, bool decrypt = false)
{
    QProcess p;
    // With -nopad openssl neither adds nor strips padding, so the input has to be a multiple of 16
    // bytes and the output compares byte for byte with the container's blocks.
    QStringList args{"enc", "-aes-128-ecb", "-nopad", "-K", QString::fromLatin1(key.toHex())};
    if (decrypt)
        args << "-d";
    p.start("openssl", args);
    p.write(plain);
    // Signals end of input. Without it openssl would keep waiting for more and the wait below
    // would run its full 10 seconds.
    p.closeWriteChannel();
    p.waitForFinished(10000);
    return p.readAllStandardOutput();
}

// A file that cannot be opened gives an empty array, the same as an empty file.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

}  // namespace

TEST(ExaContainer, LayoutMatchesIndependentAes)
{
    struct Row {
        QString keyName;
        QByteArray expectedKey;
        int plainSize;
        int fileSize;
    };
    // The key is the name's ANSI bytes, cut or zero-filled to 16. The cut counts bytes, not
    // characters: 张三 takes four, which leaves room for twelve letters. File sizes are an 8-byte
    // header plus the text rounded up to whole blocks, so 17 bytes need 32, 16 need no extra block
    // and 0 leave the bare header.
    const Row rows[] = {
        {"abc", QByteArray("abc") + QByteArray(13, '\0'), 16, 8 + 16},
        {"abcdefghijklmnopqrst", "abcdefghijklmnop", 17, 8 + 32},   // 20 characters: the first 16 bytes
        {QStringLiteral("张三abcdefghijklmn"), suite::toAnsi(QStringLiteral("张三")) + "abcdefghijkl", 5, 8 + 16},
        {"k", QByteArray("k") + QByteArray(15, '\0'), 0, 8},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.keyName.toStdString());
        EXPECT_EQ(exaKeyFromName(r.keyName), r.expectedKey);
        QByteArray plain(r.plainSize, '\0');
        for (int i = 0; i < r.plainSize; ++i)
            plain[i] = char('A' + i % 26);
        const QByteArray file = encryptExaContainer(plain, r.keyName);
        ASSERT_EQ(file.size(), r.fileSize);
        // The header holds the length before padding, which is how decryption knows where the text
        // ends and the zero fill begins.
        EXPECT_EQ(qFromLittleEndian<qint64>(file.constData()), r.plainSize);
        if (r.plainSize > 0) {
            // The outer % 16 keeps a full last block from gaining another: 17 bytes get 15 zeros,
            // 5 get 11 and 16 get none.
            QByteArray padded = plain + QByteArray((16 - r.plainSize % 16) % 16, '\0');
            EXPECT_EQ(file.mid(8), opensslEcb(r.expectedKey, padded));
            // The zero fill is inside the last block.
            EXPECT_EQ(opensslEcb(r.expectedKey, file.mid(8), true), padded);
        }
        EXPECT_EQ(decryptExaContainer(file, r.keyName), plain);
    }
}

TEST(ExaContainer, DamagedFilesRaiseDecryptStreamError)
{
    const QByteArray good = encryptExaContainer("hello world", "key");
    QByteArray longLength = good;
    // Overwrites the 8-byte header in place. Calling data() detaches the shared copy, so good
    // keeps its true length of 11.
    qToLittleEndian<qint64>(1000, longLength.data());
    // The intact file has 24 bytes. The cases are a header one byte short, 15 bytes of cipher
    // text, 17 bytes of it, and a header that claims 1000 bytes where one block follows.
    const QByteArray cases[] = {good.left(7), good.left(good.size() - 1), good + "x", longLength};
    for (const QByteArray &bad : cases) {
        // Caught by hand instead of with EXPECT_THROW because the message text is checked as well.
        try {
            decryptExaContainer(bad, "key");
            ADD_FAILURE() << "no error for " << bad.size() << " bytes";
        } catch (const StreamCipherError &e) {
            EXPECT_STREQ(e.what(), "Decrypt stream error.");
        }
    }
}

// googletest builds a new fixture for each test, so each starts with an empty folder that is
// removed afterwards.
class RecordFiles : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString home() const { return dir.path(); }
};

TEST_F(RecordFiles, RoundTripKeepsEveryStoredFieldAndEqualsSigns)
{
    TExamVO out;
    // The counter makes each value different, so two swapped fields would show. The second equals
    // sign in the value checks that reading splits a line at the first one.
    int i = 0;
    for (const QString &name : TExamVO::fieldNames())
        out.setField(name, QStringLiteral("v%1=中文=x").arg(i++));
    // Set after the loop so that it replaces whatever the loop stored. The record's file name is
    // this value plus "I.exa", and the reader below needs the same value to find the file.
    out.setExamInfoFileName(QStringLiteral("stu1exam9"));
    out.setDaAnStrList(QStringLiteral("header|1\r\nAq1=B\r\n"));
    out.setToFile(home());
    ASSERT_TRUE(QFile::exists(QDir(home()).filePath("stu1exam9I.exa")));

    TExamVO in;
    in.setExamInfoFileName(QStringLiteral("stu1exam9"));
    in.getFromFile(home());
    for (const QString &name : TExamVO::fieldNames()) {
        if (name == "submitType")
            EXPECT_EQ(in.field(name), QString()) << "submitType is not stored";
        else if (name == "daAnStrList")
            EXPECT_EQ(in.field(name), QStringLiteral("header|1")) << "only the first line reads back";
        else
            EXPECT_EQ(in.field(name), out.field(name)) << name.toStdString();
    }
}

TEST_F(RecordFiles, AnswerTextCannotShadowAnotherKey)
{
    TExamVO out;
    out.setExamInfoFileName(QStringLiteral("s1e1"));
    out.setStuID(QStringLiteral("real"));
    out.setExamState(QStringLiteral("1"));
    out.setExamStateMX(QStringLiteral("1-2"));
    // The second line looks like a paperId entry of its own. The real one, p1, has to win when the
    // record is read back.
    out.setStuExamInfo(QStringLiteral("first\r\npaperId=fromInfo"));
    out.setPaperId(QStringLiteral("p1"));
    // The answer text carries lines shaped like three other keys. Each of the three readers used
    // below must return the real value instead.
    out.setDaAnStrList(QStringLiteral("h\r\nBq5=答:\r\nstuID=x\r\nexamStateMX=0-1\r\nanswerFileName=evil\r\n"));
    out.setAnswerFileName(QStringLiteral("good"));
    out.setToFile(home());

    TExamVO in;
    in.setExamInfoFileName(QStringLiteral("s1e1"));
    in.getFromFile(home());
    EXPECT_EQ(in.getStuID(), QStringLiteral("real"));
    EXPECT_EQ(in.getPaperId(), QStringLiteral("p1"));
    in.getexamStateMXFromFile(home());
    EXPECT_EQ(in.getExamStateMX(), QStringLiteral("1-2"));
    // Cleared first, because getFromFile may already have filled it; now the value can come from
    // getFromFile2 alone.
    in.setAnswerFileName({});
    in.getFromFile2(home());
    EXPECT_EQ(in.getAnswerFileName(), QStringLiteral("good"));
}

TEST_F(RecordFiles, MissingFileChangesNothingDamagedFileRaises)
{
    TExamVO r;
    r.setExamInfoFileName(QStringLiteral("none"));
    r.setStuID(QStringLiteral("kept"));
    r.getFromFile(home());
    EXPECT_EQ(r.getStuID(), QStringLiteral("kept"));

    QFile f(r.recordFilePath(home()));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // Damaged in two ways: the header bytes give a huge length, and the 20 bytes after it are not
    // a multiple of 16.
    f.write(QByteArray(8, '\x05') + QByteArray(20, 'x'));
    f.close();
    EXPECT_THROW(r.getFromFile(home()), StreamCipherError);
}

TEST_F(RecordFiles, AnswerFileStatusesAndHexLines)
{
    // The same string is the encryption key and the stem of the file name.
    const QString key = QStringLiteral("stu1exam1p1i1");
    const QString path = QDir(home()).filePath(key + "a.exa");
    EXPECT_EQ(readAnswerFile(path, key).status, QStringLiteral("1"));

    const QStringList lines{QStringLiteral("stu1||exam1|p1|i1|3600"), QStringLiteral("Aq1=B"),
                            QStringLiteral("Bq2=答:中文=^x")};
    writeAnswerFile(path, lines, key);
    const QByteArray plain = decryptExaContainer(readAll(path), key);
    // Each line is stored as the upper-case hex of its ANSI bytes plus CRLF, so Chinese text, "="
    // and "^" do not appear in the plain text as themselves.
    EXPECT_TRUE(plain.startsWith(suite::toAnsi(lines[0]).toHex().toUpper() + "\r\n"));
    for (char c : plain)
        EXPECT_TRUE(QByteArray("0123456789ABCDEF\r\n").contains(c));
    AnswerFileContent back = readAnswerFile(path, key);
    EXPECT_EQ(back.status, QStringLiteral("0"));
    EXPECT_EQ(back.lines, lines);

    // Only the header: an empty answer text.
    writeAnswerFile(path, {lines[0]}, key);
    EXPECT_EQ(decryptExaContainer(readAll(path), key), suite::toAnsi(lines[0]).toHex().toUpper() + "\r\n");

    // Lower-case hex is read; decoding stops at the first non-hex character.
    writeExaFile(path, "41715F31\r\n4142zz43\r\n", key);
    back = readAnswerFile(path, key);
    EXPECT_EQ(back.status, QStringLiteral("0"));
    EXPECT_EQ(back.lines, (QStringList{"Aq_1", "AB"}));

    // Truncated or not a multiple of 16: damaged.
    const QByteArray good = readAll(path);
    // Five bytes cannot hold the header, and three missing bytes leave a broken last block. Damage
    // comes back as status 3 here, whereas getFromFile throws.
    for (const QByteArray &bad : {good.left(5), good.left(good.size() - 3)}) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bad);
        f.close();
        EXPECT_EQ(readAnswerFile(path, key).status, QStringLiteral("3"));
    }
    // A folder in its place cannot be loaded.
    QFile::remove(path);
    // The file has to be removed before this, since mkdir fails on a name that exists. Status 2
    // thus stands apart from 1 for a missing file and 3 for a damaged one.
    ASSERT_TRUE(QDir(home()).mkdir(key + "a.exa"));
    EXPECT_EQ(readAnswerFile(path, key).status, QStringLiteral("2"));
}

TEST_F(RecordFiles, SaveReplacesTheFileWithoutLeavingTemporaries)
{
    TExamVO r;
    r.setExamInfoFileName(QStringLiteral("atomic"));
    for (int i = 0; i < 5; ++i) {
        r.setSecondSRemain(QString::number(100 - i));
        r.setToFile(home());
    }
    // Five saves under one name must leave one file, so anything a save writes on the way has to
    // be gone when it returns.
    EXPECT_EQ(QDir(home()).entryList(QDir::Files), QStringList{"atomicI.exa"});
    TExamVO in;
    in.setExamInfoFileName(QStringLiteral("atomic"));
    in.getFromFile(home());
    // The last pass stores 100 - 4, so 96 shows that the newest save is the one on disk.
    EXPECT_EQ(in.getSecondsReamain(), QStringLiteral("96"));
}
