#pragma once
// The browser's own pages for a load that failed: the launch-failure page
// (a scheme nothing handles) and the load-failure page (everything else),
// delivered to the failing frame as a "data:" address.
#include <QString>

namespace tavlo::engine {

inline constexpr int kErrAborted = -3;
inline constexpr int kErrUnknownUrlScheme = -302;

// The engine's identifier of a network error code ("ERR_NAME_NOT_RESOLVED"
// for -105), "UNKNOWN" for a code outside the table.
QString errorName(int code);

// The page texts. The address and the error text are HTML-escaped, so an
// address cannot bring markup of its own into the page.
QString launchFailurePage(const QString &url, const QString &errorText, int code);
QString loadFailurePage(const QString &url, const QString &errorText, int code);

// "data:text/html;charset=utf-16;base64," + Base64 of the page's UTF-16LE
// bytes.
QString errorPageAddress(const QString &html);

// The page for a failed load with `code`: empty for an aborted load (the
// page stays as it is), the launch-failure page for an unknown scheme, the
// load-failure page for any other code.
QString errorPageFor(const QString &url, const QString &errorText, int code);

// `<`, `>`, `&`, `"` and `'` as character references.
QString escapeHtml(const QString &text);

}  // namespace tavlo::engine
