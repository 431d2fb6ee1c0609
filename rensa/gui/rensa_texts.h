/*
 * Holds the captions, labels, messages and button texts as inline constants, so the sources that
 * include it share one object per text. The pages and the keyboard test use the same constants.
 */
#pragma once
// The texts the wizard shows, in one place.
#include <QString>

namespace rensa::texts {

// The keyboard test waits for a window with exactly this title, spelled out in the test itself.
inline const QString kWizardCaption = QStringLiteral("在线升级");
inline const QString kDialogCaption = QStringLiteral("软件在线升级");
inline const QString kWelcome = QStringLiteral("欢迎使用在线更新向导");

inline const QString kStartHelps = QStringLiteral("这个向导帮助您：");
inline const QString kStartDetect = QStringLiteral("- 检测是否有可用的升级更新内容");
inline const QString kStartInstall = QStringLiteral("- 下载并安装可用的升级组件");
inline const QString kStartNext = QStringLiteral("点击下一步开始检测可用的更新");

inline const QString kQueryChecking = QStringLiteral("正在检测产品最新更新组件，请稍候");
inline const QString kQueryFetching = QStringLiteral("正在从服务器获取更新信息");
// The query page ends with one of these three in place of kQueryChecking when it does not go on to
// another page.
inline const QString kQueryConnectFailed = QStringLiteral("连接更新服务器失败，请检查您的网络配置...");
inline const QString kQueryServerError = QStringLiteral("服务器更新信息错误，请联系管理员...");
inline const QString kQueryUpToDate = QStringLiteral("您使用的已经是最新版本！");

inline const QString kDownloadList = QStringLiteral("更新文件列表：");
inline const QString kDownloadProgress = QStringLiteral("下载进度");
inline const QString kInstallProgress = QStringLiteral("安装进度");
inline const QString kColumnName = QStringLiteral("名称");
inline const QString kColumnSize = QStringLiteral("尺寸");
inline const QString kColumnStatus = QStringLiteral("状态");
// kStillRunning quotes this label, so the two must change together.
inline const QString kStartInstallButton = QStringLiteral("开始安装");
inline const QString kCloseRunningCaption = QStringLiteral("软件安装提示");
inline const QString kCloseRunningQuestion = QStringLiteral("检测到需要更新的软件正在运行，是否立刻关闭该程序？");
inline const QString kStillRunning =
    QStringLiteral("需要更新的软件仍在运行，无法安装更新。请关闭该程序后，再点击“开始安装”。");
inline const QString kCheckFailed = QStringLiteral("验证下载完成的更新程序失败，请重新启动更新程序");

inline const QString kCompleteSuccess = QStringLiteral("您已经成功升级到最新版本！");
inline const QString kCompleteFailure = QStringLiteral("更新失败，请联系管理员！");
inline const QString kCompleteVisit = QStringLiteral("如果您想了解最新产品发布状态，请访问");
inline const QString kCompleteFinish = QStringLiteral("点击完成退出升级向导。");
inline const QString kFinishButton = QStringLiteral("完成");

// In a button text the & is not shown; Qt makes the letter after it the shortcut, here Alt+B.
inline const QString kBackButton = QStringLiteral("< 上一步(&B)");
// The keyboard test finds this button by its name without the &, written out there, so a new
// wording has to be made in both places.
inline const QString kNextButton = QStringLiteral("下一步(&N) >");
inline const QString kCancelButton = QStringLiteral("取消");

inline const QString kProxyCaption = QStringLiteral("输入网络密码");
inline const QString kProxyPrompt = QStringLiteral("代理服务器要求验证身份，请键入用户名和密码。");
inline const QString kProxyServer = QStringLiteral("代理服务器：");
// In a label the & gives a shortcut only if the label has a buddy control to pass the focus to.
inline const QString kProxyUser = QStringLiteral("用户名(&U)：");
inline const QString kProxyPassword = QStringLiteral("密码(&P)：");
inline const QString kOkButton = QStringLiteral("确定");

}  // namespace rensa::texts
