#pragma once
// The browser's own update check and the start of the updater.
//
//   int newer = FetchUpdateManifest(isBrowser, share, settings); // 1: newer build
//   if (settings.m_bUpdateAvailable && settings.m_bForceUpdate) {
//       if (StartUpdater(settings).started) exit before any window;
//   }
//
// Manifest (UTF-8 JSON object): "update" and "examination" objects are
// required; update.buildnumber (integer) above the build number announces an
// update; update.force exactly "true" forces it; browser.param1 / param2
// (Base64, manifest key pair) replace the data key / IV when they decrypt to
// a 16-character text; browser.xphome (string) is the home page.
#include "tavlo/core/tavlo_settings.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace tavlo {

class ShareMemory;

inline constexpr char kUpdateUserAgent[] =
    "Mozilla/5.0 (Windows NT 6.1; WOW64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/46.0.2490.86 Safari/537.36";

struct ManifestFetch
{
    bool ok = false;      // the transfer completed (any HTTP status)
    bool oversized = false; // the body was longer than 16381 bytes (not kept)
    long status = 0;
    QByteArray body;
    QString error;
};

// One GET: the user agent above, 10 s to connect (30 s in all), redirects
// followed, certificates and host names verified (SUITE_CA_FILE names the CA
// file to trust instead of the system's).
ManifestFetch fetchManifestBody(const QString &url);

// Steps 3 to 6 on a manifest text: applies what it gives to `settings` and
// returns 1 when a newer build is announced (m_bUpdateAvailable set), else 0.
int applyUpdateManifest(const QByteArray &json, TavloSettings &settings);

// The whole check: the browser process always fetches, another process only
// when the shared copy is empty; a transfer error ends the check (0). A
// successful answer (2xx) whose body is at most 16381 bytes replaces the
// shared copy; the shared copy is then evaluated.
// `share` may be null: the fetched body is evaluated directly.
int FetchUpdateManifest(bool isBrowser, ShareMemory *share, TavloSettings &settings);

struct UpdaterStart
{
    bool started = false;
    QString copyPath;   // ".../DornaUpdate" or ".../DornaUpdate2"
    QStringList arguments;
    qint64 pid = -1;
    QString error;
};

// The folder private to this user that the updater copies go to: mode 0700
// under $XDG_RUNTIME_DIR, else under the temporary folder with the user id in
// its name; refused when it is not ours or others may enter it.
QString updaterCopyFolder(QString *error = nullptr);

// Copies `rensaPath` (default: "rensa" beside the running executable) into
// the private folder as "DornaUpdate" (a new file renamed into place, with
// the run bit), or as "DornaUpdate2" when "DornaUpdate" is running, and
// starts it with "/pid:<module>" "/vid:<version>". `folder` empty: the
// private folder above.
UpdaterStart StartUpdater(const TavloSettings &settings, const QString &rensaPath = {}, const QString &folder = {});

}  // namespace tavlo
