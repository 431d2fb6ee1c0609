/*
 * Checks and runs packages one after another, returning at the first failure; nothing here undoes
 * the packages that ran before it. The SealedPackage filled by the check is the same object handed
 * to the run, while the file path then only serves to build the command. Only started and waited
 * are looked at, so a package's exit code does not affect the result.
 */
#include "rensa/core/package_installer.h"

#include "rensa/core/package_command.h"
#include "rensa/core/package_verifier.h"
#include "rensa/core/rensa_locations.h"
#include "rensa/core/sealed_package.h"

#include <chrono>
#include <future>

namespace rensa {
namespace {

// Checks one package on a thread of its own while the caller keeps its
// window painted and answering.
VerifyResult checkWhileWaiting(const QString &file, const QString &sign, const QString &publicKey,
                               SealedPackage *sealed, const std::function<void()> &whileWaiting)
{
    // The lambda borrows the caller's arguments by reference; they outlive it because the future
    // is waited for before this function returns.
    auto check = std::async(std::launch::async, [&] { return checkPackage(file, sign, publicKey, sealed); });
    do {
        if (whileWaiting)
            whileWaiting();
    } while (check.wait_for(std::chrono::milliseconds(20)) != std::future_status::ready);
    // Rethrows here whatever the check threw on its thread.
    return check.get();
}

}  // namespace

InstallResult installPackages(const CRensaParser &parser, const QString &downloadFolder, const QString &publicKey,
                              const InstallCallbacks &callbacks)
{
    // With no packages the loop is skipped, so nothing divides by zero and the result is
    // Installed.
    const int n = parser.packageCount();
    auto status = [&](int i, const QString &text) {
        if (callbacks.setStatus)
            callbacks.setStatus(i, text);
    };
    for (int i = 0; i < n; ++i) {
        status(i, kStatusVerifying);
        const auto file = packageFilePath(downloadFolder, parser.packageHref(i));
        SealedPackage sealed;
        // A missing path counts as a failed check, and testing it first keeps the empty optional
        // from being dereferenced.
        if (!file || checkWhileWaiting(*file, parser.packageSign(i), publicKey, &sealed, callbacks.whileWaiting) !=
                         VerifyResult::Verified) {
            status(i, kStatusVerifyFailed);
            return InstallResult::CheckFailed;
        }
        status(i, kStatusVerified);

        const PackageCommand command = packageCommand(*file, parser.packageParam(i));
        status(i, kStatusInstalling);
        const PackageRun run = runSealedPackage(sealed, command.program, command.arguments, callbacks.whileWaiting, 50);
        if (!run.started)
            return InstallResult::StartFailed;
        if (!run.waited)
            return InstallResult::WaitFailed;
        status(i, kStatusInstalled);
        // Three packages give 33, 66 and 100.
        if (callbacks.setProgress)
            callbacks.setProgress((i + 1) * 100 / n);
    }
    return InstallResult::Installed;
}

}  // namespace rensa
