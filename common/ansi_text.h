#pragma once
// Conversion between text and the system's ANSI code page (GBK by default).
// The code page can be changed with the environment variable
// SUITE_ANSI_CODEPAGE (an iconv name) before the first conversion.
#include <QByteArray>
#include <QString>

namespace suite {

QByteArray toAnsi(const QString &text);
// Bytes that are not valid in the code page become U+FFFD.
QString fromAnsi(const QByteArray &bytes);
QString ansiCodePage();

}  // namespace suite
