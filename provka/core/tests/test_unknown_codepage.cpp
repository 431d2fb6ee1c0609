// The exam files when the ANSI code page cannot be converted to: reading and
// writing fail with the converter's error. Before, UTF-8 bytes were written
// where GBK belongs, GBK answers were read back as garbage, and a Chinese key
// made a sound file look damaged (which ends a second submission).
#include "common/ansi_text.h"
#include "provka/core/exa_container.h"
#include "provka/core/exam_files.h"
#include "provka/testing/sealed_answer_file.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace provka;

namespace {

// The code page is read once, before the first conversion.
const bool kUnknownPage = qputenv("SUITE_ANSI_CODEPAGE", "NO-SUCH-CODEPAGE-9");

// An answer file as a working client writes it, made without the converter:
// the key is ASCII, the answer line holds GBK bytes.
QByteArray answerFileBytes(const QByteArray &asciiKey)
{
    // "stu1", "B1=答案" in GBK
    return provka::testing::sealedAnswerFile("73747531\r\n42313DB4F0B0B8\r\n", asciiKey);
}

}  // namespace

TEST(UnknownCodePage, ExamFilesFailWithTheConvertersError)
{
    ASSERT_TRUE(kUnknownPage);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("stu1e1a.exa"));
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(answerFileBytes("stu1e1"));
    }
    // Neither read as answers nor taken for a damaged file.
    EXPECT_THROW(readAnswerFile(path, QStringLiteral("stu1e1")), suite::AnsiTextError);
    EXPECT_THROW(decryptExaContainer(answerFileBytes("x"), QStringLiteral("张三e1")), suite::AnsiTextError);
    EXPECT_THROW(exaKeyFromName(QStringLiteral("张三")), suite::AnsiTextError);

    const QString written = dir.filePath(QStringLiteral("new.exa"));
    EXPECT_THROW(writeAnswerFile(written, {QStringLiteral("B1=答案")}, QStringLiteral("stu1e1")), suite::AnsiTextError);
    EXPECT_FALSE(QFileInfo::exists(written));
}
