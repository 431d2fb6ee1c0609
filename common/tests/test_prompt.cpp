/*
 * Runs prompts with no screen by pointing the two environment variables at files in a temporary
 * folder, then compares the answers and the whole log.
 */
#include "common/prompt.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace suite;

TEST(Prompt, ScriptedAnswersAreTakenInOrderThenNegativeAndLogged)
{
    QTemporaryDir dir;
    const QString answers = dir.filePath("answers"), log = dir.filePath("log");
    QFile f(answers);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("yes\nok\n");
    // Closing writes the buffered lines out, so the prompts below can read them.
    f.close();
    qputenv("SUITE_PROMPT_ANSWERS", answers.toLocal8Bit());
    qputenv("SUITE_PROMPT_LOG", log.toLocal8Bit());
    resetScriptedAnswers();

    showMessage(QStringLiteral("提示"), QStringLiteral("line1\nline2"));  // takes no line
    EXPECT_EQ(askQuestion(QStringLiteral("提示"), QStringLiteral("q1")), PromptAnswer::Yes);
    EXPECT_EQ(askQuestion(QStringLiteral("提示"), QStringLiteral("q2"), PromptButtons::OkCancel), PromptAnswer::Ok);
    // The file's two lines are used up, so the negative answer follows the buttons: No here,
    // Cancel for OkCancel.
    EXPECT_EQ(askQuestion(QStringLiteral("提示"), QStringLiteral("q3")), PromptAnswer::No);
    EXPECT_EQ(askQuestion(QStringLiteral("提示"), QStringLiteral("q4"), PromptButtons::OkCancel),
              PromptAnswer::Cancel);

    QFile l(log);
    ASSERT_TRUE(l.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(l.readAll()),
              QStringLiteral("提示\tline1\\nline2\tok\n提示\tq1\tyes\n提示\tq2\tok\n提示\tq3\tno\n提示\tq4\tcancel\n"));
    // The variables belong to the whole process, so they are removed before later tests run.
    qunsetenv("SUITE_PROMPT_ANSWERS");
    qunsetenv("SUITE_PROMPT_LOG");
}
