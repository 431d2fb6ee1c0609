/*
 * Starts command line programs as child processes and hands back what they print. The openssl
 * functions build an argument list, send the data through standard input by way of runTool and cut
 * the answer out of standard output. A tool that fails shows up there as empty or unexpected
 * bytes, because apart from decryption they drop the exit code. Starts of the recording helper are
 * read from the files it leaves, by polling.
 */
#include "testing/tool_run.h"

#include "testkit/waits.h"

#include <QDir>
#include <QFile>
#include <QProcess>

namespace tavlotest {

ToolResult runTool(const QString &program, const QStringList &args, const QByteArray &input)
{
    // A tool that does not start or runs too long is reported by these defaults: exit code -1 and
    // no output.
    ToolResult r;
    QProcess p;
    p.start(program, args);
    if (!p.waitForStarted(10000))
        return r;
    p.write(input);
    // openssl reads to the end of its input, so without this it would wait until the time limit.
    p.closeWriteChannel();
    if (!p.waitForFinished(30000)) {
        p.kill();
        p.waitForFinished();
        return r;
    }
    // After a crash the exit code means nothing, so -1 replaces it.
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = p.readAllStandardOutput();
    r.err = p.readAllStandardError();
    return r;
}

namespace {

QStringList encArgs(const QByteArray &key16, const QByteArray &iv16, bool noPad)
{
    // openssl takes key and IV as hexadecimal, so 16 bytes become 32 digits.
    QStringList args{QStringLiteral("enc"), QStringLiteral("-aes-128-cbc"), QStringLiteral("-K"),
                     QString::fromLatin1(key16.toHex()), QStringLiteral("-iv"), QString::fromLatin1(iv16.toHex())};
    if (noPad)
        args << QStringLiteral("-nopad");
    return args;
}

}  // namespace

QByteArray opensslEncrypt(const QByteArray &plain, const QByteArray &key16, const QByteArray &iv16, bool noPad)
{
    QStringList args = encArgs(key16, iv16, noPad);
    args << QStringLiteral("-base64") << QStringLiteral("-A");
    return runTool(QStringLiteral("openssl"), args, plain).out.trimmed();
}

ToolResult opensslDecrypt(const QByteArray &base64, const QByteArray &key16, const QByteArray &iv16, bool noPad)
{
    QStringList args = encArgs(key16, iv16, noPad);
    args << QStringLiteral("-d") << QStringLiteral("-base64") << QStringLiteral("-A");
    return runTool(QStringLiteral("openssl"), args, base64 + '\n');
}

QByteArray opensslMd5Hex(const QByteArray &data)
{
    // With -r the digest comes first, followed by a space and the input's name.
    const QByteArray out = runTool(QStringLiteral("openssl"), {QStringLiteral("dgst"), QStringLiteral("-md5"), QStringLiteral("-r")}, data).out;
    return out.left(out.indexOf(' '));
}

QByteArray opensslHmacSha256Hex(const QByteArray &hexKey, const QByteArray &data)
{
    const QByteArray out = runTool(QStringLiteral("openssl"),
                                   {QStringLiteral("dgst"), QStringLiteral("-sha256"), QStringLiteral("-r"), QStringLiteral("-mac"),
                                    QStringLiteral("HMAC"), QStringLiteral("-macopt"), QStringLiteral("hexkey:") + QString::fromLatin1(hexKey)},
                                   data)
                               .out;
    return out.left(out.indexOf(' '));
}

QString helperPath(const char *name)
{
#ifdef TAVLO_TEST_HELPER_DIR
    return QStringLiteral(TAVLO_TEST_HELPER_DIR "/") + QLatin1String(name);
#else
    return QStringLiteral(SUITE_BIN_DIR "/../tests/") + QLatin1String(name);
#endif
}

QStringList takeRecordedStart(const QString &recordDir, const QString &name)
{
    QStringList args;
    testkit::waitUntil([&] {
        const QStringList files = QDir(recordDir).entryList({name + QStringLiteral(".*.args")}, QDir::Files);
        if (files.isEmpty())
            return false;
        QFile f(recordDir + QLatin1Char('/') + files.first());
        if (!f.open(QIODevice::ReadOnly))
            return false;
        for (const QByteArray &a : f.readAll().split('\0'))
            args << QString::fromUtf8(a);
        // Each argument ends with a zero byte, so "a\0b\0" splits into "a", "b" and an empty
        // piece, which is dropped here.
        args.removeLast();
        QFile::remove(f.fileName());
        return true;
    }, 30000);
    return args;
}

}  // namespace tavlotest
