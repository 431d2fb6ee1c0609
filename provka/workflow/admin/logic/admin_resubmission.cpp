/*
 * Checks the administrator's code and then submits the stored records again, one after the other.
 * confirm() asks the service for the code at each non-empty try, lists the record files only once
 * the code matches, and hands them to resubmit(), which collects one outcome per file. Counters
 * and outcomes add up until reset() clears them, so reset() belongs before each showing of the
 * window. A record or answer file whose reading throws becomes an outcome instead of ending the
 * run.
 */
#include "provka/workflow/admin/logic/admin_resubmission.h"

#include "common/clock.h"
#include "common/prompt.h"
#include "provka/core/admin_exam_record.h"
#include "provka/core/exam_commands.h"
#include "provka/core/exam_files.h"
#include "provka/workflow/admin/logic/record_files.h"

#include <QDir>
#include <QFileInfo>

namespace provka::admin {
namespace {

// Five wrong codes leave the window open; the sixth makes the count 6 > 5 and closes it.
constexpr int kAllowedWrongCodes = 5;

void tell(const QString &text) { suite::showMessage(kAdminCaption, text); }

QString stamp() { return fileTimeStamp(suite::clock().now()); }

// "changeExamState" for one stored record rather than the current one.
QStringList changeExamState(const TExamVO &r)
{
    return {QStringLiteral("changeExamState"), r.examId, r.stuExamInfoId, r.paperId, r.examState, r.examStateMX};
}

}  // namespace

QString summaryText(int submittedCount, int failedCount)
{
    return QStringLiteral("本次提交正确考生答案") + QString::number(submittedCount) +
           QStringLiteral("个,未提交成功考生答案") + QString::number(failedCount) + QStringLiteral("个");
}

AdminResubmission::AdminResubmission(ExamSession &session) : m_session(session) {}

void AdminResubmission::reset()
{
    m_wrongCodeCount = 0;
    m_submittedCount = 0;
    m_failedCount = 0;
    m_outcomes.clear();
}

bool AdminResubmission::codeMatches(const QString &enteredCode)
{
    const ServiceResult r = m_session.call(commands::queryglypassword());
    const int code = r.codeValue();
    // Codes -3 to 0 are failures and leave as an exception, so confirm() neither counts a wrong
    // try nor shows a message for them.
    if (code >= -3 && code <= 0)
        ExamSession::raise(r);
    // Any other code keeps the code received before.
    if (code == 1)
        m_adminCode = r.reply.value(1);
    // confirm() has to turn empty text away first: m_adminCode is empty until a reply of code 1
    // brings a value.
    return enteredCode == m_adminCode;
}

AdminResubmission::Step AdminResubmission::confirm(const QString &enteredCode)
{
    if (enteredCode.isEmpty()) {
        tell(QStringLiteral("请输入管理员密码!"));
        return Step::KeepOpen;
    }
    if (!codeMatches(enteredCode)) {
        tell(QStringLiteral("管理员密码错误!"));
        if (++m_wrongCodeCount > kAllowedWrongCodes) {
            tell(QStringLiteral("重试次数过多,系统退出!!!"));
            return Step::Close;
        }
        return Step::WrongCode;
    }
    const QStringList records = findRecordFiles(m_session.home());
    if (records.isEmpty()) {
        tell(QStringLiteral("本地没有考生答案文件!"));
        return Step::Close;
    }
    resubmit(records);
    tell(summaryText(m_submittedCount, m_failedCount));
    return Step::Close;
}

void AdminResubmission::resubmit(const QStringList &recordFiles)
{
    for (const QString &name : recordFiles)
        m_outcomes.push_back(resubmitOne(name));
}

RecordOutcome AdminResubmission::resubmitOne(const QString &recordFile)
{
    using Kind = RecordOutcome::Kind;
    const QDir folder(m_session.home());
    const QString recordPath = folder.filePath(recordFile);
    RecordOutcome out;
    out.recordFile = recordFile;

    TExamVO record;
    record.examInfoFileName = recordFile.chopped(5);  // without "I.exa"
    try {
        record.getFromFile(recordPath);
    } catch (const std::exception &) {
        // Without the record nothing can be submitted or moved; the file stays
        // for a later look, and the run goes on with the others.
        ++m_failedCount;
        out.kind = Kind::RecordUnreadable;
        return out;
    }

    const QString answerPath = folder.filePath(record.answerFileName + QStringLiteral("a.exa"));
    AnswerFileContent answers;
    if (QFileInfo::exists(answerPath)) {
        try {
            answers = record.readAnswerFile(folder.path());
        } catch (const std::exception &) {
            // Neither counter moves here, so the summary leaves this record out, and its unchanged
            // name lets a later run find it.
            out.kind = Kind::Skipped;
            return out;
        }
    } else {
        // A missing file takes the same branch as a reader status of "1".
        answers.status = QStringLiteral("1");
    }

    if (answers.status == QLatin1String("1")) {
        ++m_failedCount;
        out.kind = Kind::AnswersMissing;
        out.recordMovedTo = renameWithSuffix(recordPath, stamp() + kMarkError);
        return out;
    }
    if (answers.status != QLatin1String("0")) {
        ++m_failedCount;
        out.kind = Kind::AnswersDamaged;
        // Both states must be set before changeExamState() copies them into the command. Its reply
        // is not looked at, so the outcome stays AnswersDamaged either way.
        record.examStateMX = QStringLiteral("9-1");
        record.examState = QStringLiteral("2");
        out.answersMovedTo = renameWithSuffix(answerPath, kMarkError);
        out.recordMovedTo = renameWithSuffix(recordPath, stamp() + kMarkError);
        m_session.call(changeExamState(record));
        return out;
    }

    // Type and end time go into the record first because the submission is built from it.
    record.submitType = QStringLiteral("7");
    record.endExamTime = m_session.now();
    const ServiceResult r = m_session.call(commands::saveAnswerAdmin(record, commands::answerText(answers.lines),
                                                                     m_session.machineInfo(), m_session.localIp()));
    const bool accepted = r.code == QLatin1String("0");
    if (accepted)
        ++m_submittedCount;
    else
        ++m_failedCount;
    out.kind = accepted ? Kind::Submitted : Kind::Refused;
    const QString mark = accepted ? kMarkRight : kMarkShibai;
    // Renaming waits for the reply, which decides the mark. s1e1I.exa becomes
    // s1e1I.exa2026_03_05_14_07_09_Right, which isRecordFileName() rejects because the text goes
    // on after "I.exa".
    out.answersMovedTo = renameWithSuffix(answerPath, mark);
    out.recordMovedTo = renameWithSuffix(recordPath, stamp() + mark);
    return out;
}

}  // namespace provka::admin
