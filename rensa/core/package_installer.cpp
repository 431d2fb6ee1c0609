#include "rensa/core/package_installer.h"

#include "platform/spawn.h"
#include "rensa/core/package_command.h"
#include "rensa/core/package_verifier.h"
#include "rensa/core/rensa_locations.h"

namespace rensa {

InstallResult installPackages(const CRensaParser &parser, const QString &downloadFolder, const QString &publicKey,
                              const InstallCallbacks &callbacks)
{
    const int n = parser.packageCount();
    auto status = [&](int i, const QString &text) {
        if (callbacks.setStatus)
            callbacks.setStatus(i, text);
    };
    for (int i = 0; i < n; ++i) {
        status(i, kStatusVerifying);
        const auto file = packageFilePath(downloadFolder, parser.packageHref(i));
        if (!file || verifyPackage(*file, parser.packageSign(i), publicKey) != VerifyResult::Verified) {
            status(i, kStatusVerifyFailed);
            return InstallResult::CheckFailed;
        }
        status(i, kStatusVerified);
        if (!makeExecutable(*file))
            return InstallResult::StartFailed;

        const PackageCommand command = packageCommand(*file, parser.packageParam(i));
        status(i, kStatusInstalling);
        const platform::SpawnResult run =
            platform::runAndWait(command.program, command.arguments, callbacks.whileWaiting, 50);
        if (!run.started)
            return InstallResult::StartFailed;
        status(i, kStatusInstalled);
        if (callbacks.setProgress)
            callbacks.setProgress((i + 1) * 100 / n);
    }
    return InstallResult::Installed;
}

}  // namespace rensa
