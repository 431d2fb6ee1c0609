/*
 * Builds the ordered string lists that make up the exam service's requests; nothing is sent and no
 * state is changed here. Values come from the run state's record through rec(), from the caller,
 * and in room mode from the room fields. Submissions share submission(), except the
 * administrator's, which starts from a different record type. Arguments are told apart by
 * position, so a missing score goes out as an empty string instead of being left out.
 */
#include "provka/core/exam_commands.h"

#include <cmath>

namespace provka::commands {
namespace {

// Outside room mode the list stays shorter; no blanks are added in place of the pair. The list is
// taken by value, so callers can pass a temporary.
QStringList withRoomPair(QStringList args, const RunState &s)
{
    if (s.roomMode())
        args << s.roomPair();
    return args;
}

// Dereferences s.record without a check, so the record must be set before a builder that uses it
// runs. In room mode queryClientVersion manages without one.
const TExamVO &rec(const RunState &s) { return *s.record; }

// A record with no submit type yet counts as "0", so the type element of a submission is not
// empty.
QString submitTypeOf(const RunState &s)
{
    const QString t = rec(s).getSubmitType();
    return t.isEmpty() ? QStringLiteral("0") : t;
}

// Text that does not fit the pattern gives an invalid QDateTime, which clientTimeText tests for.
// Without an AM/PM mark, hh is read as a 24-hour value.
QDateTime parseTime(const QString &text)
{
    return QDateTime::fromString(text.trimmed(), QStringLiteral("yyyy/MM/dd hh:mm:ss"));
}

}  // namespace

// Uses the same pattern as parseTime, so its output can be read back, less any milliseconds.
QString formatTime(const QDateTime &t) { return t.toString(QStringLiteral("yyyy/MM/dd hh:mm:ss")); }

// Parsing serves only to check the times and count the seconds; the texts themselves go in as
// received, including any outer spaces that parseTime trims for itself.
QString clientTimeText(const QString &startExamTime, const QString &endExamTime)
{
    const QDateTime start = parseTime(startExamTime), end = parseTime(endExamTime);
    if (!start.isValid() || !end.isValid())
        return {};
    // From 09:00:00 to 09:30:00 on one day is 1800000 ms, giving 1800. The absolute value gives
    // the same result when the end lies before the start.
    const qint64 seconds = std::llround(std::fabs(double(start.msecsTo(end)) / 1000.0));
    return QStringLiteral("客户端开始考试时间：|") + startExamTime + QStringLiteral("|  客户端结束考试时间：|") +
           endExamTime + QStringLiteral("  |用时：|") + QString::number(seconds);
}

// A formal exam is "2" here but "1" in queryBmdz, so the two values must not be merged into one
// helper. The ID number and password are sent exactly as given, while queryBmdz trims both.
QStringList clientLogin(bool formal, const QString &idNumber, const QString &password)
{
    return {QStringLiteral("clientLogin"), kClientVersion, formal ? QStringLiteral("2") : QStringLiteral("1"),
            idNumber, password};
}

QStringList queryBmdz(bool formal, const QString &idNumber, const QString &password)
{
    return {QStringLiteral("queryBmdz"), idNumber.trimmed(), password.trimmed(),
            formal ? QStringLiteral("1") : QStringLiteral("2")};
}

QStringList shangChuanExamComputer(const QString &launchField3, const QString &machineInfo)
{
    return {QStringLiteral("shangChuanExamComputer"), launchField3, machineInfo};
}

// In room mode roomEntry takes the place of the exam ID in the same position, so the list has two
// elements either way.
QStringList queryClientVersion(const RunState &s)
{
    return {QStringLiteral("queryClientVersion"), s.roomMode() ? s.roomEntry : rec(s).getExamId()};
}

QStringList panduanExamComputer(const RunState &s, const QString &machineInfo)
{
    return {QStringLiteral("panduanExamComputer"), rec(s).getExamId(), machineInfo};
}

QStringList queryStuExamId(const RunState &s)
{
    return withRoomPair({QStringLiteral("queryStuExamId"), rec(s).getStuID(), rec(s).getCollegeId(),
                         rec(s).getExamId()},
                        s);
}

// The two state values come before the room pair, which has to stay last.
QStringList tongBuBenDiRiZhiZT(const RunState &s)
{
    return withRoomPair({QStringLiteral("tongBuBenDiRiZhiZT"), rec(s).getStuID(), rec(s).getCollegeId(),
                         rec(s).getExamId(), rec(s).getExamState(), rec(s).getExamStateMX()},
                        s);
}

QStringList queryStuExamInfo(const RunState &s)
{
    return withRoomPair({QStringLiteral("queryStuExamInfo"), rec(s).getStuID(), rec(s).getCollegeId(),
                         rec(s).getExamId()},
                        s);
}

// roomField12 goes in front of the pair, so withRoomPair alone would not give the right order.
QStringList CanInfoSubmit(const RunState &s)
{
    QStringList args{QStringLiteral("CanInfoSubmit"), rec(s).getStuID(), rec(s).getCollegeId(), rec(s).getExamId()};
    if (s.roomMode())
        args << s.roomField12 << s.roomPair();
    return args;
}

QStringList queryExamInfo(const RunState &s)
{
    QStringList args{QStringLiteral("queryExamInfo"), rec(s).getStuID(), rec(s).getCollegeId(), rec(s).getExamId()};
    if (s.roomMode())
        args << s.roomField12 << s.roomField13 << s.roomPair();
    return args;
}

// The room tail here is fields 10 to 13 without the pair, unlike the other queries. The time is
// sent as passed in, so the caller has to format it.
QStringList queryPaper(const RunState &s, const QString &now, const QString &machineInfo, const QString &localIp)
{
    QStringList args{QStringLiteral("queryPaper"), rec(s).getStuID(), rec(s).getCollegeId(), rec(s).getExamId(),
                     now, machineInfo, localIp};
    if (s.roomMode())
        args << s.roomField10 << s.roomField11 << s.roomField12 << s.roomField13;
    return args;
}

QStringList reduceExamCount(const RunState &s)
{
    return withRoomPair({QStringLiteral("reduceExamCount"), rec(s).getStuID(), rec(s).getCollegeId(),
                         rec(s).getExamId(), rec(s).getStuExamInfoId()},
                        s);
}

// Has the same form in and out of room mode.
QStringList changeExamState(const RunState &s)
{
    return {QStringLiteral("changeExamState"), rec(s).getExamId(), rec(s).getStuExamInfoId(), rec(s).getPaperId(),
            rec(s).getExamState(), rec(s).getExamStateMX()};
}

QStringList shangChuanBenDiShiJian(const RunState &s, const QString &now)
{
    return {QStringLiteral("shangChuanBenDiShiJian"), rec(s).getStuExamInfoId(), now};
}

namespace {
// The shared shape of the submissions: the same ten elements, then the
// exam-room tail or the local IP.
QStringList submission(const QString &command, const RunState &s, const QString &answers, const QString &type,
                       const QString &scoreText, const QString &machineInfo, const QString &localIp,
                       bool localIpInNormalMode)
{
    // The order of these elements is the contract: answers are at index 4, the type at 5, the
    // score at 8 and the machine information at 9.
    const TExamVO &r = rec(s);
    QStringList args{command,
                     r.getExamId(),
                     r.getStuExamInfoId(),
                     r.getPaperId(),
                     answers,
                     type,
                     r.getSecondsReamain(),
                     clientTimeText(r.getStartExamTime(), r.getEndExamTime()),
                     scoreText,
                     machineInfo};
    // Room mode wins over the flag, so a local IP passed by the caller is dropped there. With
    // neither, the list ends after the machine information.
    if (s.roomMode())
        args << s.roomField12 << s.roomPair();
    else if (localIpInNormalMode)
        args << localIp;
    return args;
}
}  // namespace

QStringList saveAnswer(const RunState &s, const QString &scoreText, const QString &machineInfo, const QString &localIp)
{
    return submission(QStringLiteral("saveAnswer"), s, rec(s).getDaAnStrList(), submitTypeOf(s), scoreText,
                      machineInfo, localIp, true);
}

// Differs from saveAnswer in taking the answers from the caller instead of the record. The empty
// score keeps the machine information at index 9.
QStringList saveAnswerStored(const RunState &s, const QString &answerText, const QString &machineInfo,
                             const QString &localIp)
{
    return submission(QStringLiteral("saveAnswer"), s, answerText, submitTypeOf(s), QString(), machineInfo, localIp,
                      true);
}

// Repeats the element order of submission() by hand, because it has no RunState to pass. A change
// to that order has to be made here too; the result matches the 11 elements of a saveAnswer
// outside room mode.
QStringList saveAnswerAdmin(const admin::TExamVO &r, const QString &answerText, const QString &machineInfo,
                            const QString &localIp)
{
    return {QStringLiteral("saveAnswer"),
            r.examId,
            r.stuExamInfoId,
            r.paperId,
            answerText,
            QStringLiteral("7"),
            r.secondsRemain,
            clientTimeText(r.startExamTime, r.endExamTime),
            QString(),
            machineInfo,
            localIp};
}

// The type is fixed at "8", whatever the record holds. Passing false leaves out the local IP
// outside room mode, so the empty string given for it is never sent.
QStringList InfoTjAnswer(const RunState &s, const QString &answerText, const QString &machineInfo)
{
    return submission(QStringLiteral("InfoTjAnswer"), s, answerText, QStringLiteral("8"), QString(), machineInfo,
                      QString(), false);
}

QStringList jj_mac(const RunState &s, const QString &machineInfo)
{
    return {QStringLiteral("jj_mac"), rec(s).getExamId(), rec(s).getStuExamInfoId(), rec(s).getPaperId(),
            machineInfo};
}

QStringList queryStuScore(const RunState &s) { return {QStringLiteral("queryStuScore"), rec(s).getStuExamInfoId()}; }

// The exam ID comes first here, while queryStuExamId starts with the student and college IDs.
QStringList denglucxfs(const RunState &s)
{
    return withRoomPair({QStringLiteral("denglucxfs"), rec(s).getExamId(), rec(s).getStuID(), rec(s).getCollegeId()},
                        s);
}

QStringList queryglypassword() { return {QStringLiteral("queryglypassword")}; }

// The last line gets its ending too: "a" and "b" become "a\r\nb\r\n". An empty line still adds a
// line ending, and an empty list gives an empty text.
QString answerText(const QStringList &lines)
{
    QString text;
    for (const QString &line : lines)
        text += line + QStringLiteral("\r\n");
    return text;
}

}  // namespace provka::commands
