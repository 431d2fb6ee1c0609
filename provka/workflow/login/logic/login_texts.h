#pragma once
// The texts the login stage shows, each written once.
#include <QString>

namespace provka::login {

// Caption of every message box of the login stage.
inline const QString kPromptCaption = QStringLiteral("提示窗口");

inline const QString kNoServerAddress = QStringLiteral("请设置服务器地址！");
inline const QString kNoExamNature = QStringLiteral("请选择考试性质！");
inline const QString kNoIdNumber = QStringLiteral("请输入身份证号！");
inline const QString kNoPassword = QStringLiteral("请输入密码！");
inline const QString kAllHostsUnreachable =
    QStringLiteral("系统与服务器通信错误，请稍候再试！如果处于提交状态，请再次登录系统，确认是否提交成功！");

inline const QString kNoExamTicked = QStringLiteral("请选择考试！");
inline const QString kSeveralExamsTicked = QStringLiteral("不能同时选择多个考试！");
inline const QString kEmptyExamId = QStringLiteral("考试号为空,获取失败！");

inline const QString kSignUpUnreachable = QStringLiteral("系统与服务器通信错误，请稍候再试！");

inline const QString kNoServerAddressTyped = QStringLiteral("请输入服务器地址！");

}  // namespace provka::login
