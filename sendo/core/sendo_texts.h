/*
 * Holds the Chinese texts shown by the uploader as shared constants, so that wording is changed in
 * one place. Being inline, each is a single object across all the sources that include it. Texts
 * with "%1" are patterns: the user of the text must fill the mark with arg() before showing it,
 * and a changed wording has to keep it.
 */
#pragma once
// The uploader's own texts, defined once.
#include <QString>

namespace sendo::texts {

inline const QString kErrorCaption = QStringLiteral("错误");
inline const QString kHintCaption = QStringLiteral("提示");

// Launch
inline const QString kBadParameters = QStringLiteral("资源上传参数无效，请联系管理员！");
inline const QString kLevelTooLow = QStringLiteral("当前上传组件版本太低，请重新下载最新版本！");
inline const QString kQueryFailed = QStringLiteral("获取资源上传任务信息失败！");
inline const QString kBadPathTemplate = QStringLiteral("资源上传路径格式无效，请联系管理员！");
inline const QString kReportFailed = QStringLiteral("汇报课件信息失败，请重新上传或联系管理员！");
inline const QString kAddTaskFailed = QStringLiteral("增加上传任务失败，请重新上传或联系管理员！");
// Tells the user that another file is being uploaded to the same remote path, and to wait for it
// or delete that task.
inline const QString kSameRemotePathBusy =
    QStringLiteral("该远程路径正在上传另一个文件，请等待其完成或删除该任务后再试！");

// Taking unfinished tasks back at start
inline const QString kRestoreSkippedFormat = QStringLiteral("有 %1 个未完成的上传任务无法恢复，请重新上传。");
// For a file that was read in part: only the tasks that could not be read are reported as lost.
// kTaskFileUnreadable is for a file that could not be read at all.
inline const QString kTaskFileDamaged =
    QStringLiteral("上传任务记录文件已损坏，其中未能读出的上传任务无法恢复，请重新上传。");
inline const QString kTaskFileUnreadable = QStringLiteral("上传任务记录文件无法读取，未完成的上传任务无法恢复。");
// "%1": the local file
inline const QString kRestartFileChanged = QStringLiteral("本地文件“%1”在上次上传后已被修改，将从头重新上传。");
// Takes one value, like the text above; both announce that the upload starts again from the
// beginning.
inline const QString kRestartServerLost = QStringLiteral("服务器上已没有“%1”的未完成上传，将从头重新上传。");

// Duration check
inline const QString kUnknownFormat = QStringLiteral("无法识别的视频文件格式！");
// durationCheckMessage also shows this for a "csf" file when there is no prober to read it.
inline const QString kMediaUnreadable = QStringLiteral("视频文件格式信息分析错误！");
// "%.1lf" of the maximum in minutes
inline const QString kTooLongFormat = QStringLiteral("视频文件时长超出限制，视频最大时长 %1 分钟。");

// Course service
inline const QString kCompletionStatusInfo = QStringLiteral("课件上传完成");

// Task states
inline const QString kStateQueued = QStringLiteral("排队");
inline const QString kStateUploading = QStringLiteral("上传");
inline const QString kStatePaused = QStringLiteral("暂停");
inline const QString kStateComplete = QStringLiteral("完成");
// Same wording as kErrorCaption, but this one names a task's state and the other titles a message,
// so each can change alone.
inline const QString kStateError = QStringLiteral("错误");

// Window
inline const QString kMainCaption = QStringLiteral("资源上传工具");
inline const QString kDeleteQuestion = QStringLiteral("您确定要删除上传项目吗？");
inline const QString kExitQuestion = QStringLiteral("您确定要退出程序吗？");
inline const QString kNotSelected = QStringLiteral("未选择");
inline const QString kNotAvailable = QStringLiteral("N/A");
inline const QString kNotInitialised = QStringLiteral("未初始化");
inline const QString kTrayTip = QStringLiteral("Sendo");

// Course dialog
inline const QString kFileBusy = QStringLiteral("文件当前已被其他程序打开，请先关闭再试！");
inline const QString kPickFolderFirst = QStringLiteral("请先选择课件目录！");
inline const QString kEntryOutsideFolder = QStringLiteral("选择课件文件必须在课件目录内！");
inline const QString kFolderBrowserTitle = QStringLiteral("选择Web课件根目录");

}  // namespace sendo::texts
