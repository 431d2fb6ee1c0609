#pragma once
// Runs the downloaded packages of a manifest in order, each only after its
// signature has been checked, waiting for one to end before the next. What
// runs is the sealed copy that passed the check, never the file again.
#include "rensa/core/rensa_parser.h"

#include <QString>

#include <functional>

namespace rensa {

// Status texts of the package list.
inline const QString kStatusQueued = QStringLiteral("排队");
inline const QString kStatusDownloading = QStringLiteral("正在下载");
inline const QString kStatusDownloaded = QStringLiteral("下载完成");
inline const QString kStatusVerifying = QStringLiteral("正在验证");
inline const QString kStatusVerified = QStringLiteral("验证成功");
inline const QString kStatusVerifyFailed = QStringLiteral("验证失败");
inline const QString kStatusInstalling = QStringLiteral("正在安装");
inline const QString kStatusInstalled = QStringLiteral("安装完成");

struct InstallCallbacks
{
    std::function<void(int index, const QString &status)> setStatus;
    std::function<void(int percent)> setProgress;  // (i + 1) * 100 / n after package i
    // Called while a package is checked (at least once: "正在验证" gets
    // painted) and while it runs; the check itself runs on a thread of its own.
    std::function<void()> whileWaiting;
};

enum class InstallResult {
    Installed,    // every package ran
    CheckFailed,  // a package failed its check; it and the rest did not run
    StartFailed,  // a package could not be started; the rest did not run
    WaitFailed,   // a package's end could not be awaited; the rest did not run
};

InstallResult installPackages(const CRensaParser &parser, const QString &downloadFolder, const QString &publicKey,
                              const InstallCallbacks &callbacks);

}  // namespace rensa
