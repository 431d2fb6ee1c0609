// A save interrupted by a crash at any moment leaves a whole file: the
// answer and record files always decrypt to a complete earlier or later
// state, and the restore path reads them.
#include "provka/core/exam_files.h"
#include "provka/core/exam_record.h"
#include "testkit/waits.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <csignal>
#include <random>
#include <sys/wait.h>
#include <unistd.h>

using namespace provka;

namespace {

const QString kAnswerKey = QStringLiteral("stu1exam1pap1sei1");

// The state of save number n: a header with n and n answer lines.
QStringList stateOf(int n)
{
    QStringList lines{QStringLiteral("stu1||exam1|pap1|sei1|%1").arg(100000 - n)};
    for (int i = 0; i < n % 300; ++i)
        lines << QStringLiteral("Bq%1=答:第%2次保存的作答内容").arg(i).arg(n);
    return lines;
}

// Number of the save on disk (0: none yet).
int savedState(const TExamVO &record, const QString &home)
{
    const AnswerFileContent answers = readAnswerFile(record.answerFilePath(home), kAnswerKey);
    return answers.status == QLatin1String("0") ? 100000 - answers.lines.value(0).section(QLatin1Char('|'), 5).toInt()
                                                : 0;
}

// Goes on from the save on disk, as a restarted exam does.
[[noreturn]] void saveForever(const QString &home)
{
    TExamVO record;
    record.setExamInfoFileName(QStringLiteral("stu1exam1"));
    record.setAnswerFileName(kAnswerKey);
    for (int n = savedState(record, home) + 1;; ++n) {
        const QStringList lines = stateOf(n);
        writeAnswerFile(record.answerFilePath(home), lines, kAnswerKey);
        record.setSecondSRemain(QString::number(100000 - n));
        record.setDaAnStrList(lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n"));
        record.setToFile(home);
    }
}

}  // namespace

TEST(CrashSafety, KilledDuringAutosaveLeavesWholeFiles)
{
    QTemporaryDir dir;
    TExamVO record;
    record.setExamInfoFileName(QStringLiteral("stu1exam1"));
    record.setAnswerFileName(kAnswerKey);
    std::mt19937 random(20261215);
    std::uniform_int_distribution<int> pause(0, 30000);
    int sawState = 0;
    // 200 kills at random moments, then one once a save is on disk (on a
    // busy machine the random moments may all come before the first save).
    for (int round = 0; round <= 200; ++round) {
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0)
            saveForever(dir.path());
        if (round < 200)
            ::usleep(useconds_t(pause(random)));
        else
            EXPECT_TRUE(testkit::waitUntil(
                [&] { return readAnswerFile(record.answerFilePath(dir.path()), kAnswerKey).status == "0"; }, 60000));
        ::kill(child, SIGKILL);
        int status = 0;
        ::waitpid(child, &status, 0);

        const AnswerFileContent answers = readAnswerFile(record.answerFilePath(dir.path()), kAnswerKey);
        if (answers.status == QLatin1String("1"))
            continue;  // killed before its first save
        ASSERT_EQ(answers.status, QLatin1String("0")) << "round " << round;
        ASSERT_FALSE(answers.lines.isEmpty());
        const int n = savedState(record, dir.path());
        ASSERT_EQ(answers.lines, stateOf(n)) << "round " << round << ": a torn answer file";
        TExamVO stored;
        stored.setExamInfoFileName(QStringLiteral("stu1exam1"));
        ASSERT_NO_THROW(stored.getFromFile(dir.path())) << "round " << round;
        // The record is written after the answers: it is whole and holds that
        // save or an earlier one.
        if (QFile::exists(record.recordFilePath(dir.path()))) {
            const int recordN = 100000 - stored.getSecondsReamain().toInt();
            EXPECT_TRUE(recordN >= 1 && recordN <= n) << recordN << " vs " << n;
            EXPECT_EQ(stored.getDaAnStrList(), stateOf(recordN).first());
        }
        sawState = std::max(sawState, n);
    }
    EXPECT_GT(sawState, 0) << "no save ever completed";
    // What a killed save leaves is cleared by the next save of that file.
    EXPECT_LE(QDir(dir.path()).entryList(QDir::Files).filter(QStringLiteral(".tmp.")).size(), 2);
}
