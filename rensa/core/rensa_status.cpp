/*
 * Translates errno values into the updater's 0x8007xxxx statuses. Related causes share one result,
 * so ENOSPC, EDQUOT and EFBIG all give 0x80070070, and an errno without a case of its own gives
 * the general failure 0x8007001F.
 */
#include "rensa/core/rensa_status.h"

#include <cerrno>

namespace rensa {

Status statusFromErrno(int error)
{
    switch (error) {
    case 0: return kOk;
    case ENOENT: return statusFromWin32(kErrorPathNotFound);
    case EACCES:
    case EPERM:
    case EISDIR: return statusFromWin32(kErrorAccessDenied);
    case ENOMEM: return statusFromWin32(kErrorNotEnoughMemory);
    case EROFS: return statusFromWin32(kErrorWriteProtect);
    case EEXIST: return statusFromWin32(kErrorFileExists);
    case ENOSPC:
    case EDQUOT:
    case EFBIG: return statusFromWin32(kErrorDiskFull);
    case ENAMETOOLONG: return statusFromWin32(kErrorFilenameTooLong);
    default: return statusFromWin32(kErrorGenFailure);
    }
}

}  // namespace rensa
