/*
 * Takes one exam attempt from the start checks through paper, answering and submission to the
 * score, talking to the service and keeping the answer and record files in step. The methods share
 * the session's record() and state(): each reads what earlier ones stored there, so the start
 * checks come before the paper request, and prepareSubmission() and a local save before
 * submitPaper(). A service reply is sorted by its code value: it leads to a returned decision, to
 * an exception, or to a message and the end of the program. Failed submissions leave state "1-2"
 * and the files behind, from which secondSubmission() works at a later start.
 */
#include "provka/workflow/exam/logic/exam_flow.h"

#include "common/clock.h"
#include "common/prompt.h"
#include "provka/core/app_exception.h"
#include "provka/core/exam_commands.h"
#include "provka/core/exam_files.h"
#include "provka/paper/model/paper_lines.h"
#include "provka/paper/model/paper_progress.h"

#include <QDir>
#include <QFile>

#include <limits>

namespace provka {
namespace {

const QString kCaption = QStringLiteral("提示");
const QString kWindowCaption = QStringLiteral("提示窗口");

// Text that is no number counts as 0, the same as a real zero. A caller that must tell the two
// apart has to parse for itself, as runStartChecks() does for the time to the next exam.
qint64 number(const QString &text)
{
    bool ok = false;
    const qint64 v = text.trimmed().toLongLong(&ok);
    return ok ? v : 0;
}

// The longest interval a timer takes, in milliseconds.
constexpr qint64 kMaxTimerMs = std::numeric_limits<int>::max();

// The service took the stored answers. Without a score to look at, the
// exam's files go and `noScoreText` ends the program; with one, the learner
// is told `scoreHint`.
void storedAnswersAccepted(ExamSession &session, const QString &noScoreText, const QString &scoreHint)
{
    // The files go before the throw, since nothing after it runs. With a score to look at they
    // stay here, and finishAfterScore() deletes them after the score window.
    if (session.record().getIfSee() == QLatin1String("0")) {
        session.deleteExamFiles();
        throw TAppException(QStringLiteral("-5"), noScoreText);
    }
    suite::showMessage(kWindowCaption, scoreHint);
}

}  // namespace

// ---- start sequence ------------------------------------------------------

bool ExamFlow::writeTest()
{
    const QString path = QDir(m_session.home()).filePath(kWriteTestFile);
    // A failed write arrives as an exception and becomes false, so that runWriteTest() can ask the
    // learner instead of the program ending at once.
    try {
        if (QFile::exists(path))
            QFile::remove(path);
        writeExaFile(path, ansiLines({QStringLiteral("q1234")}), m_session.record().getAnswerFileName());
        QFile::remove(path);
        return true;
    } catch (const std::exception &) {
        return false;
    }
}

void ExamFlow::runWriteTest()
{
    if (writeTest())
        return;
    // Anything but Yes ends the program, so an unanswered question does not start an exam that
    // cannot be saved.
    if (suite::askQuestion(kCaption, QStringLiteral("您本台电脑不能保存答案,是否继续?")) != suite::PromptAnswer::Yes)
        exitProgram();
}

ExamFlow::StartDecision ExamFlow::runStartChecks()
{
    RunState &s = m_session.state();
    TExamVO &r = m_session.record();
    // Defaults for a fresh run: the replies below overwrite these only in some cases, and a value
    // from an earlier run would otherwise stay.
    s.scoreQueryVisible = QStringLiteral("0");
    s.enterAllowed = QStringLiteral("1");
    s.submitAgainFlag.clear();
    s.secondsToNextExam = QStringLiteral("0");

    // This computer may take the exam.
    ServiceResult res = m_session.call(commands::panduanExamComputer(s, m_session.machineInfo()));
    // The cases without a break rely on raise() and exitProgram() not coming back. Code 1 still
    // refuses the computer when the next item is "Fal"; any other code above zero lets the start
    // go on.
    switch (res.codeValue()) {
    case -3:
        ExamSession::raise(res, QStringLiteral("-3"));
    case -2:
    case -1:
        ExamSession::raise(res, QStringLiteral("-2"));
    case 0:
        suite::showMessage(kWindowCaption, QStringLiteral("与服务器通信错误,请稍后再试！"));
        exitProgram();
    case 1:
        if (res.reply.value(1) == QLatin1String("Fal")) {
            suite::showMessage(kWindowCaption,
                               QStringLiteral("本次考试需要注册考场电脑,您的电脑还未注册,请联系考场管理员!"));
            exitProgram();
        }
        break;
    default:
        break;
    }

    m_session.queryStuExamId();
    m_session.tongBuBenDiRiZhiZT();

    res = m_session.call(commands::queryStuExamInfo(s));
    // Only codes 1 and 2 pass. Code 1 carries a stored state, which is taken over below; code 2
    // leaves the record's state as it is.
    ExamSession::raiseUnless(res, {1, 2});
    if (res.codeValue() == 1) {
        // The state and its detail come as one item: "1|1-2" gives state "1" and detail "1-2".
        // Empty parts are kept so that the count of two holds even when one is blank; any other
        // shape clears both.
        const QStringList pieces = res.reply.value(1).split(QLatin1Char('|'), Qt::KeepEmptyParts);
        if (pieces.size() == 2) {
            // "9-0" and "9-1" are what storedAnswerText() reports for a missing or damaged answer
            // file in a second submission. Such an attempt cannot go on.
            if (pieces.at(1) == QLatin1String("9-0"))
                throw TAppException(QStringLiteral("-5"), derror::k0010);
            if (pieces.at(1) == QLatin1String("9-1"))
                throw TAppException(QStringLiteral("-5"), derror::k0011Info);
            r.setExamState(pieces.at(0));
            r.setExamStateMX(pieces.at(1));
        } else {
            r.setExamState({});
            r.setExamStateMX({});
        }
    }

    // "1-2" is the state submitPaper() leaves when the service did not take the answers. They have
    // to be sent before anything else, so the exam information is not even asked for.
    if (r.getExamStateMX() == QLatin1String("1-2"))
        return StartDecision::SecondSubmissionDue;

    // The record is read before the answer file is looked for, because the answer file's path
    // comes from the record. The flag needs both files and the session's consent.
    if (QFile::exists(r.recordFilePath(m_session.home()))) {
        r.getFromFile2(m_session.home());
        if (QFile::exists(r.answerFilePath(m_session.home())) && m_session.canInfoSubmit())
            s.submitAgainFlag = QStringLiteral("cansubmitagain");
    }

    res = m_session.call(commands::queryExamInfo(s));
    // The marker is the last item, whatever the reply's length. An empty reply gives an empty text
    // here, hence false.
    const bool successed = res.reply.value(res.reply.size() - 1) == QLatin1String("successedSubmit");
    switch (res.codeValue()) {
    case -3:
    case -2:
    case -1:
        ExamSession::raise(res);
    case 1:
        if (successed)
            s.scoreQueryVisible = QStringLiteral("1");
        r.setStuExamInfo(res.reply.value(1));
        r.setCollegeId(res.reply.value(2));
        if (!s.roomMode()) {
            s.studentIdNumber = res.reply.value(3);
            s.studentName = res.reply.value(4);
            // A countdown that is no number is a fault of the reply, not
            // "no countdown".
            bool isNumber = false;
            const qint64 toNext = res.reply.value(5).trimmed().toLongLong(&isNumber);
            if (!isNumber)
                throw TAppException(QStringLiteral("-5"), derror::k0005);
            s.secondsToNextExam = QString::number(toNext);
        }
        break;
    case 0: {
        // A refusal such as "0|text" shows only the text after the bar; with no bar, or more than
        // one, the whole item is shown.
        const QStringList parts = res.reply.value(0).split(QLatin1Char('|'));
        s.enterMessage = parts.size() == 2 ? parts.at(1) : res.reply.value(0);
        s.scoreQueryVisible = successed ? QStringLiteral("1") : QStringLiteral("0");
        s.enterAllowed = QStringLiteral("0");
        r.setStuExamInfo(res.reply.value(1));
        r.setCollegeId(res.reply.value(2));
        break;
    }
    default:
        break;
    }
    // A refused entry ends here too: the refusal travels in enterAllowed and enterMessage, not in
    // the decision.
    return StartDecision::ShowInformation;
}

// ---- paper ---------------------------------------------------------------

ExamFlow::PaperRequest ExamFlow::requestPaper(PaperProgress *progress)
{
    PaperRequest out;
    const ServiceResult res = m_session.queryPaper();
    if (res.codeValue() != 1)
        endWithReplyText(res, derror::k0006);  // no paper and nothing else to do
    const QString first = res.reply.value(1);
    // The first item after the code is either one of two marker words or the paper's information
    // line, so both markers must be ruled out before it is parsed as such.
    if (first == QLatin1String("nopaper")) {
        suite::showMessage(kWindowCaption, res.reply.value(2));
        exitProgram();
    }
    if (first == QLatin1String("noremainTime")) {
        TExamVO &r = m_session.record();
        // storedAnswerText(true) does not load the record itself, unlike the unforced call, and it
        // needs the answer file's name from it.
        r.getFromFile(m_session.home());
        const QString answers = storedAnswerText(true);
        // Type "5" marks the forced submission; secondSubmission() uses "2" and "8".
        r.setSubmitType(QStringLiteral("5"));
        r.setEndExamTime(m_session.now());
        const ServiceResult sub = m_session.call(
            commands::saveAnswerStored(m_session.state(), answers, m_session.machineInfo(), m_session.localIp()));
        switch (sub.codeValue()) {
        case 0:
            storedAnswersAccepted(m_session, derror::k0012,
                                  QStringLiteral("您的考试用时已经用完，系统已强制提交了试卷，请点击查询分数按钮来查看您的分数!"));
            out.kind = PaperRequest::Kind::ForcedSubmissionScore;
            return out;
        case -3:
        case -2:
        case -1:
            ExamSession::raise(sub, QStringLiteral("-1"));
        default:
            // Neither accepted nor refused: the stored answers stay for the
            // next start, which submits them again.
            endWithReplyText(sub, derror::k0002);
        }
    }
    ApplyExamInfoLine(first, m_session.record(), m_session.state().roomMode());
    ReportProgress(progress, 1);
    const int n = int(res.reply.size());
    // Item 0 is the status and is left out; the information line at 1 is kept as the first line of
    // the paper text. The progress steps add up to just under 10: with 21 items, 20 steps of 10/21
    // make about 9.5.
    for (int i = 1; i < n; ++i) {
        out.paperText << res.reply.at(i);
        ReportProgress(progress, 10.0 / n);
    }
    out.kind = PaperRequest::Kind::Paper;
    return out;
}

// ---- answering -----------------------------------------------------------

ExamFlow::Intervals ExamFlow::startExam()
{
    TExamVO &r = m_session.record();
    // An empty state or "0" is a new attempt and costs one from the count. Any other state is a
    // resumed exam, which is reported as running again and costs nothing.
    if (r.getExamState().isEmpty() || r.getExamState() == QLatin1String("0")) {
        m_session.reduceExamCount();
    } else {
        m_session.setAndReportExamState(QStringLiteral("1"), QStringLiteral("1-0"));
    }
    r.setStartExamTime(m_session.now());
    // answersToRestore() builds the name from the same five parts in the same order. Change both
    // together, or a resumed exam will look for its answers under another name.
    r.setAnswerFileName(r.getStuID() + r.getCollegeId() + r.getExamId() + r.getPaperId() + r.getStuExamInfoId());
    Intervals iv;
    iv.autoSaveMs = TimerIntervalMs(r.getAutoSaveAnswer());
    iv.uploadMs = TimerIntervalMs(r.getScbdsjjg());
    return iv;
}

int ExamFlow::TimerIntervalMs(const QString &seconds)
{
    const qint64 s = number(seconds);
    if (s <= 0)
        return 0;
    // The comparison comes before the multiplication, so a huge number cannot overflow: 2147483
    // seconds gives 2147483000 ms, while 2147484 and above give the limit of 2147483647.
    return int(s > kMaxTimerMs / 1000 ? kMaxTimerMs : s * 1000);
}

QStringList ExamFlow::answersToRestore()
{
    TExamVO &r = m_session.record();
    // The name is set here as well, so restoring does not depend on startExam() having run first.
    r.setAnswerFileName(r.getStuID() + r.getCollegeId() + r.getExamId() + r.getPaperId() + r.getStuExamInfoId());
    const AnswerFileContent content = readAnswerFile(r.answerFilePath(m_session.home()), r.getAnswerFileName());
    return content.status == QLatin1String("0") ? content.lines : QStringList();
}

bool ExamFlow::localSave(const QStringList &lines)
{
    TExamVO &r = m_session.record();
    // saveFailed returns to "0" only after both files were written without an exception. A failure
    // in any step reports "1-1" and returns false, and the exam itself goes on.
    try {
        QDir().mkpath(m_session.home());
        r.setDaAnStrList(commands::answerText(lines));
        writeAnswerFile(r.answerFilePath(m_session.home()), lines, r.getAnswerFileName());
        r.setToFile(m_session.home());
        m_session.state().saveFailed = QStringLiteral("0");
        return true;
    } catch (const std::exception &) {
        m_session.state().saveFailed = QStringLiteral("1");
        m_session.setAndReportExamState(QStringLiteral("1"), QStringLiteral("1-1"));
        return false;
    }
}

QString ExamFlow::earliestSubmissionNotice() const
{
    if (m_session.state().roomMode())
        return {};
    const TExamVO &r = m_session.record();
    const qint64 limit = number(r.getTqjqxz());
    // Submitting opens once the time left has come down to the limit. With 7200 from getDwcscs()
    // and a limit of 5400, 5401 seconds left still give the notice, which names (7200 - 5400) / 60
    // = 30 minutes; 5400 left give none. Part minutes are dropped. A limit that is no number
    // counts as 0, which holds submission back until the time is up.
    if (number(r.getSecondsReamain()) <= limit)
        return {};
    const qint64 minutes = (number(r.getDwcscs()) - limit) / 60;
    return QStringLiteral("该考试开考") + QString::number(minutes) + QStringLiteral("分钟后才允许提交试卷！");
}

// Text in the record that is no number reads as no time left.
qint64 ExamFlow::remainingSeconds() const { return number(m_session.record().getSecondsReamain()); }

void ExamFlow::setRemainingSeconds(qint64 seconds) { m_session.record().setSecondSRemain(QString::number(seconds)); }

// ---- final submission ----------------------------------------------------

void ExamFlow::prepareSubmission()
{
    TExamVO &r = m_session.record();
    // A type set earlier is kept; only an empty one becomes "0".
    if (r.getSubmitType().isEmpty())
        r.setSubmitType(QStringLiteral("0"));
    r.setEndExamTime(m_session.now());
}

ExamFlow::SubmitOutcome ExamFlow::submitPaper(const QString &localScore)
{
    TExamVO &r = m_session.record();
    RunState &s = m_session.state();
    // The score worked out locally is sent in room mode only; otherwise an empty text takes its
    // place.
    const ServiceResult res = m_session.call(
        commands::saveAnswer(s, s.roomMode() ? localScore : QString(), m_session.machineInfo(), m_session.localIp()));
    const int code = res.codeValue();
    if (code == -3 || code == -2 || code == -1) {
        // The answers stay on this computer for the second submission.
        r.setExamStateMX(QStringLiteral("1-2"));
        // The record is written before raise(), which does not come back, so the state is on disk
        // however the program ends. Code -1 is raised as "-1", while -2 and -3 share "-2".
        r.setExamState(QStringLiteral("1"));
        r.setToFile(m_session.home());
        ExamSession::raise(res, code == -1 ? QStringLiteral("-1") : QStringLiteral("-2"));
    }
    if (code != 0) {
        // Neither accepted nor refused: keep the answers for a second
        // submission, as after a failure, and say what the service said.
        r.setExamStateMX(QStringLiteral("1-2"));
        r.setExamState(QStringLiteral("1"));
        r.setToFile(m_session.home());
        endWithReplyText(res, derror::k0002);
    }
    // This reply ends the exam before the review settings are looked at, whatever they say.
    if (res.reply.value(0).startsWith(QLatin1String("INFO_0012"))) {
        m_session.deleteExamFiles();
        ExamSession::raise(res, QStringLiteral("0"));
    }
    const QString ifSee = r.getIfSee();
    // Review needs both conditions: with getIfZgt() at "1", an ifSee of "1" or "3" falls through
    // to the end, where the files are deleted and the reply is raised with "0". Review and
    // ScoreQuery leave the files in place for the caller to delete later.
    if (r.getIfZgt() != QLatin1String("1") && (ifSee == QLatin1String("1") || ifSee == QLatin1String("3")))
        return SubmitOutcome::Review;
    if (ifSee == QLatin1String("2")) {
        suite::showMessage(kWindowCaption, QStringLiteral("试卷提交成功，请点击查询分数按钮来查看您的分数!"));
        return SubmitOutcome::ScoreQuery;
    }
    m_session.deleteExamFiles();
    ExamSession::raise(res, QStringLiteral("0"));
}

// ---- scores --------------------------------------------------------------

QString ExamFlow::queryScoreText()
{
    const ServiceResult res = m_session.call(commands::queryStuScore(m_session.state()));
    // Codes 0, -1 and -3 tell the learner and end the program without deleting the exam files
    // here. Unknown codes go through finishAfterScore(), which does delete them.
    switch (res.codeValue()) {
    case 1:
        if (res.reply.value(1) == QLatin1String("cannotquery"))
            return QStringLiteral("您的本次考试含有主观题,请等待判分后到学员中心查询分数");
        return QStringLiteral("您的本次考试得分为:") + res.reply.value(1) + QStringLiteral("分，") + res.reply.value(2);
    case 0:
        suite::showMessage(kWindowCaption, QStringLiteral("与服务器通信错误,从服务器获取分数失败,您的本次考试已结束！!"));
        exitProgram();
    case -1:
    case -3:
        suite::showMessage(kWindowCaption, QStringLiteral("与服务器通信错误,从服务器获取分数失败,您的本次考试已结束！"));
        exitProgram();
    case -2:
        ExamSession::raise(res);
    default:
        finishAfterScore();
    }
}

void ExamFlow::finishAfterScore()
{
    // Deleting comes first because exitProgram() does not return.
    m_session.deleteExamFiles();
    exitProgram();
}

QString ExamFlow::scoreByLoginText()
{
    const ServiceResult res = m_session.call(commands::denglucxfs(m_session.state()));
    // The codes are sorted differently from queryScoreText(): here 0 and -1 raise, only -3 shows a
    // message and ends the program, and an unknown code gives an empty text.
    switch (res.codeValue()) {
    case 1:
        return QStringLiteral("您的该考试已经成功提交过答案,最高成绩为:") + res.reply.value(1) + QStringLiteral("分");
    case -3:
        suite::showMessage(kWindowCaption, QStringLiteral("与服务器通信错误,从服务器获取分数失败！"));
        exitProgram();
    case 0:
    case -1:
    case -2:
        ExamSession::raise(res);
    default:
        return {};
    }
}

// ---- recovery ------------------------------------------------------------

QString ExamFlow::timestamp() const
{
    // Digits and underscores only, since the text becomes part of a file name.
    return suite::clock().now().toString(QStringLiteral("yyyy_MM_dd_hh_mm_ss"));
}

// The stored answers for a second or forced submission. A missing or
// damaged answer file ends the attempt with its state reported.
QString ExamFlow::storedAnswerText(bool forced)
{
    TExamVO &r = m_session.record();
    const QString home = m_session.home();
    if (!forced)
        r.getFromFile(home);
    const QString answerPath = r.answerFilePath(home);
    if (!QFile::exists(answerPath)) {
        // Forced and second submissions report different details for the same fault: "9-2" against
        // "9-0" for a missing file, "9-3" against "9-1" for a damaged one.
        r.setExamStateMX(forced ? QStringLiteral("9-2") : QStringLiteral("9-0"));
        r.setExamState(QStringLiteral("2"));
        m_session.reportMissingFiles();
        m_session.reportExamState();
        throw TAppException(QStringLiteral("-5"), forced ? derror::k0014 : derror::k0010);
    }
    AnswerFileContent content;
    try {
        content = readAnswerFile(answerPath, r.getAnswerFileName());
    } catch (const suite::AnsiTextError &) {
        throw;  // nothing could read the file, which says nothing about it
    } catch (const std::exception &) {
        // An exception while reading is treated like a bad status, so both take the path for
        // damaged files below.
        content.status = QStringLiteral("3");
    }
    if (content.status == QLatin1String("0"))
        return commands::answerText(content.lines);
    r.setExamStateMX(forced ? QStringLiteral("9-3") : QStringLiteral("9-1"));
    r.setExamState(QStringLiteral("2"));
    // Renaming keeps the damaged answers on disk but away from the path the next start checks. The
    // record file goes with them, its suffix carrying the time so that several can be told apart.
    renameWithSuffix(answerPath, forced ? QStringLiteral("error") : QStringLiteral("_ERROR"));
    renameWithSuffix(r.recordFilePath(home), timestamp() + QStringLiteral("_ERROR"));
    m_session.reportMissingFiles();
    m_session.reportExamState();
    throw TAppException(QStringLiteral("-5"), forced ? derror::k0015 : derror::k0011Answers);
}

void ExamFlow::endWithReplyText(const ServiceResult &result, const QString &fallback)
{
    const QString first = result.reply.value(0);
    const qsizetype bar = first.indexOf(QLatin1Char('|'));
    // Takes the part between the first and second bar: "0|text|more" gives "text". With no bar, or
    // a blank part, the second part of the fallback is shown, which has the same form.
    QString text = bar >= 0 ? first.mid(bar + 1).section(QLatin1Char('|'), 0, 0) : QString();
    if (text.trimmed().isEmpty())
        text = fallback.section(QLatin1Char('|'), 1, 1);
    suite::showMessage(kWindowCaption, text);
    exitProgram();
}

ExamFlow::SecondOutcome ExamFlow::secondSubmission(bool byButton)
{
    TExamVO &r = m_session.record();
    // This also loads the record from its file, so the type and end time are set after it.
    const QString answers = storedAnswerText(false);
    r.setSubmitType(byButton ? QStringLiteral("8") : QStringLiteral("2"));
    r.setEndExamTime(m_session.now());
    const QString mi = m_session.machineInfo();
    const ServiceResult res =
        m_session.call(byButton ? commands::InfoTjAnswer(m_session.state(), answers, mi)
                                : commands::saveAnswerStored(m_session.state(), answers, mi, m_session.localIp()));
    switch (res.codeValue()) {
    case 0:
        // Returns only when there is a score to look at; otherwise the files are gone and the
        // exception has ended the attempt.
        storedAnswersAccepted(m_session, derror::k0013, QStringLiteral("试卷提交成功，请点击查询分数按钮来查看您的分数!"));
        return SecondOutcome::ShowScoreScreen;
    case -3:
    case -2:
    case -1:
        ExamSession::raise(res, QStringLiteral("-1"));
    default:
        // By button the information screen stays open; at start nothing
        // else would follow.
        if (!byButton)
            endWithReplyText(res, derror::k0002);
        return SecondOutcome::Nothing;
    }
}

}  // namespace provka
