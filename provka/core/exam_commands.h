#pragma once
// Argument lists of the exam-service commands. Element 0 is the command name;
// exam-room arguments are always appended at the end.
#include "provka/core/admin_exam_record.h"
#include "provka/core/run_state.h"

#include <QDateTime>
#include <QStringList>

namespace provka::commands {

// "yyyy/mm/dd hh:nn:ss"
QString formatTime(const QDateTime &t);
// "客户端开始考试时间：|<start>|  客户端结束考试时间：|<end>  |用时：|<seconds>",
// empty when either time does not parse.
QString clientTimeText(const QString &startExamTime, const QString &endExamTime);

// `formal` selects the exam nature; the two commands encode it oppositely.
QStringList clientLogin(bool formal, const QString &idNumber, const QString &password);
QStringList queryBmdz(bool formal, const QString &idNumber, const QString &password);
QStringList shangChuanExamComputer(const QString &launchField3, const QString &machineInfo);
QStringList queryClientVersion(const RunState &s);
QStringList panduanExamComputer(const RunState &s, const QString &machineInfo);
QStringList queryStuExamId(const RunState &s);
QStringList tongBuBenDiRiZhiZT(const RunState &s);
QStringList queryStuExamInfo(const RunState &s);
QStringList CanInfoSubmit(const RunState &s);
QStringList queryExamInfo(const RunState &s);
QStringList queryPaper(const RunState &s, const QString &now, const QString &machineInfo, const QString &localIp);
QStringList reduceExamCount(const RunState &s);
QStringList changeExamState(const RunState &s);
QStringList shangChuanBenDiShiJian(const RunState &s, const QString &now);
// The final submission: the record's daAnStrList and the given score text.
QStringList saveAnswer(const RunState &s, const QString &scoreText, const QString &machineInfo,
                       const QString &localIp);
// Second and forced submissions: the stored answer text, empty score text.
QStringList saveAnswerStored(const RunState &s, const QString &answerText, const QString &machineInfo,
                             const QString &localIp);
// Administrator re-submission: type "7", never the exam-room form.
QStringList saveAnswerAdmin(const admin::TExamVO &r, const QString &answerText, const QString &machineInfo,
                            const QString &localIp);
QStringList InfoTjAnswer(const RunState &s, const QString &answerText, const QString &machineInfo);
QStringList jj_mac(const RunState &s, const QString &machineInfo);
QStringList queryStuScore(const RunState &s);
QStringList denglucxfs(const RunState &s);
QStringList queryglypassword();

// The lines of an answer file, each followed by CR LF.
QString answerText(const QStringList &lines);

}  // namespace provka::commands
