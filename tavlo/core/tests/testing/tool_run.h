#pragma once
// Running outside programs from the tests: the openssl command line as the
// independent computation, and the helper programs built beside the tests.
#include <QByteArray>
#include <QString>
#include <QStringList>

#include <ostream>

namespace tavlotest {

struct ToolResult
{
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

// Runs `program` with `args`, feeding `input`; waits up to 30 s.
ToolResult runTool(const QString &program, const QStringList &args, const QByteArray &input = {});

// openssl enc -aes-128-cbc with the 16 bytes of key and IV as given, output
// as one Base64 line (encrypt) or raw (decrypt); `noPad` leaves padding out.
QByteArray opensslEncrypt(const QByteArray &plain, const QByteArray &key16, const QByteArray &iv16, bool noPad = false);
ToolResult opensslDecrypt(const QByteArray &base64, const QByteArray &key16, const QByteArray &iv16, bool noPad = false);
// Lower-case hexadecimal MD5 from `openssl dgst -md5`.
QByteArray opensslMd5Hex(const QByteArray &data);
// Lower-case hexadecimal HMAC-SHA256 of `data` under the key given in hex.
QByteArray opensslHmacSha256Hex(const QByteArray &hexKey, const QByteArray &data);

// A helper program built beside the tests (TAVLO_TEST_HELPER_DIR).
QString helperPath(const char *name);

// The argument vector (program name first) that the recording helper left in
// `recordDir` as "<name>.<pid>.args" when started as `name`; the file is
// taken away. Waits up to 30 s; empty when no start was recorded.
QStringList takeRecordedStart(const QString &recordDir, const QString &name);

}  // namespace tavlotest

[[maybe_unused]] static void PrintTo(const QString &s, std::ostream *os) { *os << '"' << s.toStdString() << '"'; }
[[maybe_unused]] static void PrintTo(const QByteArray &s, std::ostream *os) { *os << '"' << s.toStdString() << '"'; }
