#pragma once
// The browser's engine profile: its cache folder ("TavloXP/Cache" under the
// user's cache folder), cookies (session cookies in memory only, cookies
// with an expiry kept on disk), the interface language, and the page
// functions (the bridge's scheme handler and the script in every frame).
#include <QString>

class QObject;
class QWebEngineProfile;

namespace tavlo::bridge {
class PageBridge;
}

namespace tavlo::engine {

// "<user cache folder>/TavloXP/Cache".
QString engineCachePath();
// Where cookies and other stored site data live: "<user data folder>/TavloXP".
QString engineStoragePath();

// A profile with the settings above; `bridge` (may be null) serves the page
// functions. The profile is a child of `parent`.
QWebEngineProfile *createTavloProfile(tavlo::bridge::PageBridge *bridge, QObject *parent);

}  // namespace tavlo::engine
