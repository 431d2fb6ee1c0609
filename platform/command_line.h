#pragma once
// Command-line texts to argument vectors and back, by the Windows rules.
#include <QString>
#include <QStringList>

namespace platform {

// Blanks (space, tab) separate arguments; double quotes group and are
// removed. Backslashes are literal except before a double quote: 2n
// backslashes + quote give n backslashes and the quote toggles grouping,
// 2n+1 backslashes + quote give n backslashes and a literal quote.
QStringList splitCommandLine(const QString &text);

// Arguments joined by single blanks; an argument that is empty or holds a
// blank or tab is wrapped in double quotes. Double quotes inside an
// argument are escaped so that splitCommandLine(joinCommandLine(a)) == a.
QString joinCommandLine(const QStringList &args);

}  // namespace platform
