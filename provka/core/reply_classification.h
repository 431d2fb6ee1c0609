#pragma once
// The result codes of an exam-service call and how a reply array is
// classified into one.
#include <QString>
#include <QStringList>

namespace provka {

inline const QString kCodeTransportFailure = QStringLiteral("-3");
inline const QString kCodeEmptyReply = QStringLiteral("-2");
inline const QString kCodeServerError = QStringLiteral("-1");
inline const QString kCodePlain = QStringLiteral("0");
inline const QString kCodeInfo2000 = QStringLiteral("1");
inline const QString kCodeInfo1000 = QStringLiteral("2");

// The one-element replies the channel gives for a failed call and for an
// empty reply array.
inline const QString kReplyTransportFailure =
    QStringLiteral("DERROR_0002|系统与服务器通信错误，请稍候再试！如果处于提交状态，请再次登录系统，确认是否提交成功！");
inline const QString kReplyEmpty = QStringLiteral("DERROR_0005|客户端程序异常，点击确定退出程序！");

// Empty -> "-2"; element 0 starting with "ERROR" -> "-1", with "INFO_1000"
// -> "2", with "INFO_2000" -> "1" (tested in that order); else "0".
QString classifyReply(const QStringList &reply);

}  // namespace provka
