#pragma once
// Status values of the updater, in the COM convention: 0 is success,
// negative is failure; operating-system errors are carried as
// 0x8007xxxx with the Windows error number the updater has always reported.
#include <QtGlobal>

namespace rensa {

using Status = qint32;

constexpr Status kOk = 0;
constexpr Status kFail = Status(0x80004005u);        // E_FAIL
constexpr Status kInvalidArg = Status(0x80070057u);  // E_INVALIDARG

// Windows error numbers the updater reports.
constexpr quint32 kErrorFileNotFound = 2;
constexpr quint32 kErrorPathNotFound = 3;
constexpr quint32 kErrorAccessDenied = 5;
constexpr quint32 kErrorInvalidHandle = 6;
constexpr quint32 kErrorNotEnoughMemory = 8;
constexpr quint32 kErrorWriteProtect = 19;
constexpr quint32 kErrorGenFailure = 31;
constexpr quint32 kErrorFileExists = 80;
constexpr quint32 kErrorDiskFull = 112;
constexpr quint32 kErrorFileTooLarge = 223;
constexpr quint32 kErrorFilenameTooLong = 206;
constexpr quint32 kErrorCancelled = 1223;
constexpr quint32 kErrorInternetTimeout = 12002;
constexpr quint32 kErrorInternetNameNotResolved = 12007;
constexpr quint32 kErrorInternetIncorrectPassword = 12014;
constexpr quint32 kErrorInternetCannotConnect = 12029;
constexpr quint32 kErrorInternetConnectionAborted = 12030;
constexpr quint32 kErrorInternetSecureFailure = 12175;

constexpr Status statusFromWin32(quint32 error)
{
    return error == 0 ? kOk : Status(0x80070000u | (error & 0xFFFFu));
}

// An errno value as the Windows error that the same failure gives there.
Status statusFromErrno(int error);

}  // namespace rensa
