#pragma once
// Conversion between text and the system's ANSI code page (GBK by default).
// The code page can be changed with the environment variable
// SUITE_ANSI_CODEPAGE (an iconv name) before the first conversion.
//
// The code page must keep ASCII as it is (every ANSI code page does).
#include <QByteArray>
#include <QString>
#include <stdexcept>

namespace suite {

// The code page's converter cannot be opened (an unknown code page name):
// nothing is converted, so no UTF-8 ends up where code-page bytes belong.
struct AnsiTextError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// A character the code page has no form for becomes one "?". Throws
// AnsiTextError.
QByteArray toAnsi(const QString &text);
// Bytes that are not valid in the code page become U+FFFD. Throws
// AnsiTextError.
QString fromAnsi(const QByteArray &bytes);
QString ansiCodePage();

}  // namespace suite
