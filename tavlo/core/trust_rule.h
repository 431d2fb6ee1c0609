#pragma once
// Which pages are trusted, decided on the host of a URL and never on text
// elsewhere in it.
//
//   isTrustedPageUrl(url, domain)     // the trusted group of page functions
//   isTrustedFrame(origin, docUrl, d) // both must pass (error pages, srcdoc, sandbox)
//   isAcademyPageUrl(url, domain)     // quit (launches: launch_gate.h, https only)
//
// Trusted: https, no explicit port, and a host that ends with "." + the
// trusted domain with 1 to 15 characters (dots allowed) in front of it.
// Academy page: http or https with the trusted domain itself as host, or a
// host below it.
#include <QString>
#include <QUrl>

namespace tavlo {

inline constexpr qsizetype kTrustedHostPrefixMax = 15;

// The domain as a setting may give it (" .Academy.Example. ") made
// comparable: trimmed, lower case, no leading or trailing dot.
QString normalizedTrustedDomain(const QString &domain);

bool isTrustedPageUrl(const QUrl &url, const QString &trustedDomain);
bool isTrustedPageUrl(const QString &url, const QString &trustedDomain);

// For frames whose URL alone says little (about:blank, srcdoc, error pages,
// sandboxed frames with an opaque origin): trusted only when the security
// origin and the document URL both pass. An empty or opaque origin ("null")
// fails.
bool isTrustedFrame(const QUrl &origin, const QUrl &documentUrl, const QString &trustedDomain);

bool isAcademyPageUrl(const QUrl &url, const QString &trustedDomain);

}  // namespace tavlo
