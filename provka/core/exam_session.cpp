/*
 * Runs the exam client's service commands on one shared run state and its current exam record. An
 * operation typically builds its arguments from the state, sends them through call, checks the
 * code, and then stores part of the reply in the record or raises TAppException.
 * createServiceChannel has to run before a command can reach the service, and createExamRecord
 * before record() is used, since that dereferences the stored pointer.
 */
#include "provka/core/exam_session.h"

#include "common/clock.h"
#include "provka/core/app_exception.h"
#include "provka/core/exam_commands.h"
#include "provka/core/machine_info.h"
#include "provka/core/provka_settings.h"

#include <QFile>

namespace provka {

ExamSession::ExamSession(QString homeFolder) : m_home(homeFolder.isEmpty() ? provkaHome() : std::move(homeFolder)) {}

void ExamSession::createServiceChannel()
{
    try {
        ChannelTimeouts t;
        t.connectMs = ProvkaSettings::connectTimeoutMs();
        t.totalMs = ProvkaSettings::callTimeoutMs();
        // The channel holds its own copy of the host, so a changed serverHost takes effect only
        // when this runs again. The new channel starts without a stored WSDL; if its construction
        // throws, the previous channel stays in place.
        m_channel = std::make_unique<ExamServiceChannel>(m_state.serverHost, t);
        m_state.downloadPageUrl =
            QStringLiteral("http://") + m_state.serverHost + QStringLiteral("/provkaDownLoad.jsp");
    } catch (...) {
        throw TAppException(QStringLiteral("-5"), derror::k0005);
    }
}

ServiceResult ExamSession::call(const QStringList &args)
{
    // Gives the same code as a failed network call, so callers handle both in one way.
    if (!m_channel)
        return {QStringLiteral("-3"), {derror::k0002}};
    return m_channel->callExamService(args);
}

// The provka:: qualifier is needed: the member hides the free function of the same name, and an
// unqualified call would recurse.
QString ExamSession::machineInfo() const { return m_machineInfo ? m_machineInfo() : provka::machineInfo(); }
QString ExamSession::localIp() const { return localIpAddress(); }
QString ExamSession::now() const { return commands::formatTime(suite::clock().now()); }

void ExamSession::createExamRecord(const QString &stuID, const QString &collegeId, const QString &examId,
                                   const QString &nameSuffix)
{
    auto record = std::make_unique<TExamVO>();
    record->setStuID(stuID);
    record->setCollegeId(collegeId);
    record->setExamId(examId);
    record->setIfSubmit(QStringLiteral("0"));
    // Must be set before the file is read below, since it supplies both the path and the key name:
    // "12", "3", "45" and suffix "b" give "12345b", hence the file "12345bI.exa".
    record->setExamInfoFileName(stuID + collegeId + examId + nameSuffix);
    m_state.record = std::move(record);
    // An unreadable file throws here, when the new record has already replaced the old one.
    m_state.record->getexamStateMXFromFile(m_home);
}

void ExamSession::raise(const ServiceResult &result, const QString &type)
{
    // value(0) gives an empty message for a reply without lines, where indexing would be out of
    // range.
    throw TAppException(type.isEmpty() ? result.code : type, result.reply.value(0));
}

void ExamSession::raiseUnless(const ServiceResult &result, std::initializer_list<int> passCodes)
{
    // Codes are compared as numbers, and a text that is no number counts as 0.
    for (int code : passCodes)
        if (result.codeValue() == code)
            return;
    raise(result);
}

QString ExamSession::reportExamState()
{
    // Without this id nothing is sent or saved, and the caller gets an empty text instead of a
    // code.
    if (record().getStuExamInfoId().isEmpty())
        return {};
    const ServiceResult r = call(commands::changeExamState(m_state));
    const int code = r.codeValue();
    // Code 0 is returned, not raised. If saving the record throws, that exception reaches the
    // caller in place of the TAppException.
    if (code == -3 || code == -2 || code == -1) {
        // The state stays in the record file, so the next start knows it.
        record().setToFile(m_home);
        raise(r);
    }
    return r.code;
}

void ExamSession::setAndReportExamState(const QString &state, const QString &detail)
{
    record().setExamState(state);
    record().setExamStateMX(detail);
    reportExamState();
}

void ExamSession::deleteExamFiles()
{
    // Both paths come from names held in the record, so this must run before another record
    // replaces it. A failed removal is not reported.
    for (const QString &path : {record().recordFilePath(m_home), record().answerFilePath(m_home)})
        if (QFile::exists(path))
            QFile::remove(path);
}

QString ExamSession::queryStuExamId()
{
    const ServiceResult r = call(commands::queryStuExamId(m_state));
    raiseUnless(r, {1, 2});
    // Code 2 also passes but leaves the record alone, so the id returned is the one it already
    // held.
    if (r.codeValue() == 1)
        record().setStuExamInfoId(r.reply.value(1));
    return record().getStuExamInfoId();
}

void ExamSession::tongBuBenDiRiZhiZT()
{
    const ServiceResult r = call(commands::tongBuBenDiRiZhiZT(m_state));
    raiseUnless(r, {1, 2});
    // Code 1 alone is not enough: the second reply line must be exactly "ok". Code 2 passes
    // without that check.
    if (r.codeValue() == 1 && r.reply.value(1) != QLatin1String("ok"))
        throw TAppException(QStringLiteral("0"), QStringLiteral("日志状态同步异常"));
}

QString ExamSession::queryStuExamInfo()
{
    const ServiceResult r = call(commands::queryStuExamInfo(m_state));
    raiseUnless(r, {1, 2});
    return r.codeValue() == 1 ? r.reply.value(1) : QString();
}

bool ExamSession::canInfoSubmit()
{
    const ServiceResult r = call(commands::CanInfoSubmit(m_state));
    raiseUnless(r, {1, 2});
    if (r.codeValue() != 1)
        return false;
    // Stored for each code 1 reply, even when the text is not "cansubmitagain" and the result is
    // false.
    record().setStuExamInfo(r.reply.value(1));
    return r.reply.value(1) == QLatin1String("cansubmitagain");
}

ServiceResult ExamSession::queryPaper()
{
    const ServiceResult r = call(commands::queryPaper(m_state, now(), machineInfo(), localIp()));
    const int code = r.codeValue();
    // The state is reported before raising. If that report itself gets "-3", "-2" or "-1",
    // reportExamState raises its own result and the paper's failure below is not reached.
    if (code >= -3 && code <= 0) {
        record().setExamState(QStringLiteral("0"));
        record().setExamStateMX(QStringLiteral("0-1"));
        reportExamState();
        raise(r);
    }
    return r;
}

void ExamSession::reduceExamCount()
{
    const ServiceResult r = call(commands::reduceExamCount(m_state));
    // Code -3 keeps its type, while -2 and -1 both become "-1" with a fixed text. Code 0 is raised
    // as "-1" with the service's own text and no state report. raise does not return, so no case
    // falls through.
    switch (r.codeValue()) {
    case -3:
        setAndReportExamState(QStringLiteral("0"), QStringLiteral("0-3"));
        raise(r, QStringLiteral("-3"));
    case -2:
    case -1:
        setAndReportExamState(QStringLiteral("0"), QStringLiteral("0-3"));
        throw TAppException(QStringLiteral("-1"), derror::k0006);
    case 0:
        raise(r, QStringLiteral("-1"));
    default:
        return;
    }
}

void ExamSession::uploadLocalTime()
{
    // The try also covers building the arguments, so a failure there is swallowed too and the
    // caller simply continues.
    try {
        call(commands::shangChuanBenDiShiJian(m_state, now()));
    } catch (...) {
    }
}

void ExamSession::reportMissingFiles() { call(commands::jj_mac(m_state, machineInfo())); }

QString ExamSession::queryAdministratorCode()
{
    const ServiceResult r = call(commands::queryglypassword());
    raiseUnless(r, {1, 2});
    // Codes 1 and 2 are treated alike; a reply with fewer than two lines gives an empty text.
    return r.reply.value(1);
}

}  // namespace provka
