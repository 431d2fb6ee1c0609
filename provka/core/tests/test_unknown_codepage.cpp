// The exam files when the ANSI code page cannot be converted to: reading and
// writing fail with the converter's error. Before, UTF-8 bytes were written
// where GBK belongs, GBK answers were read back as garbage, and a Chinese key
// made a sound file look damaged (which ends a second submission).
#include "common/ansi_text.h"
#include "provka/core/exa_container.h"
#include "provka/core/exam_files.h"
#include "provka/testing/sealed_answer_file.h"
#include "provka/testing/stored_exams.h"
#include "provka/testing/unknown_code_page.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace provka;

using provka::testing::sealedAnswerFile;

// An answer file as a working client writes it: the key is ASCII, the
// answer line holds GBK bytes ("stu1", "B1=答案").
const QByteArray kSealedText("73747531\r\n42313DB4F0B0B8\r\n");

TEST(UnknownCodePage, ExamFilesFailWithTheConvertersError)
{
    ASSERT_TRUE(provka::testing::kUnknownCodePage);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("stu1e1a.exa"));
    ASSERT_TRUE(provka::testing::writeBytes(path, sealedAnswerFile(kSealedText, "stu1e1")));
    // Neither read as answers nor taken for a damaged file.
    EXPECT_THROW(readAnswerFile(path, QStringLiteral("stu1e1")), suite::AnsiTextError);
    EXPECT_THROW(decryptExaContainer(sealedAnswerFile(kSealedText, "x"), QStringLiteral("张三e1")), suite::AnsiTextError);
    EXPECT_THROW(exaKeyFromName(QStringLiteral("张三")), suite::AnsiTextError);

    const QString written = dir.filePath(QStringLiteral("new.exa"));
    EXPECT_THROW(writeAnswerFile(written, {QStringLiteral("B1=答案")}, QStringLiteral("stu1e1")), suite::AnsiTextError);
    EXPECT_FALSE(QFileInfo::exists(written));
}
