/*
 * Turns lists of text lines into encrypted files and back. Writing goes from text through ANSI
 * bytes to the container cipher and an atomic replace; reading takes the same path backwards.
 * Answer files carry an extra layer, each line hex-encoded, so a line break inside an answer
 * survives the split into lines, while record files hold their lines as they are. Failures leave
 * as exceptions, except that readAnswerFile turns most of them into a status.
 */
#include "provka/core/exam_files.h"

#include "common/ansi_text.h"
#include "common/atomic_file.h"
#include "common/hex_digit.h"
#include "provka/core/exa_container.h"

#include <QFile>
#include <QFileInfo>

namespace provka {

QByteArray ansiLines(const QStringList &lines)
{
    QByteArray out;
    for (const QString &line : lines) {
        out += suite::toAnsi(line);
        out += "\r\n";
    }
    return out;
}

QStringList splitAnsiLines(const QByteArray &text)
{
    QStringList lines;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char c = text.at(i);
        if (c != '\r' && c != '\n')
            continue;
        lines << suite::fromAnsi(text.mid(start, i - start));
        // CR LF counts as one break: "a\r\nb" gives "a" and "b", where without this skip an empty
        // line would stand between them.
        if (c == '\r' && i + 1 < text.size() && text.at(i + 1) == '\n')
            ++i;
        start = i + 1;
    }
    if (start < text.size())
        lines << suite::fromAnsi(text.mid(start));
    return lines;
}

QString recordValue(const QStringList &lines, const QString &key)
{
    for (const QString &line : lines) {
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        // Only the first "=" separates, so "a=b=c" gives "b=c" for the key "a".
        if (eq >= 0 && QStringView(line).left(eq).compare(key, Qt::CaseInsensitive) == 0)
            return line.mid(eq + 1);
    }
    return {};
}

QString hexEncodeLine(const QString &line)
{
    return QString::fromLatin1(suite::toAnsi(line).toHex().toUpper());
}

QString hexDecodeLine(const QString &hex)
{
    QByteArray bytes;
    // An odd last digit has no partner and is dropped: "41424" gives the two bytes 41 and 42.
    for (qsizetype i = 0; i + 1 < hex.size(); i += 2) {
        const int hi = suite::hexDigitValue(hex.at(i)), lo = suite::hexDigitValue(hex.at(i + 1));
        if (hi < 0 || lo < 0)
            break;
        bytes.append(char(hi * 16 + lo));
    }
    return suite::fromAnsi(bytes);
}

void writeExaFile(const QString &path, const QByteArray &plain, const QString &keyName)
{
    // Encrypting comes first, so an exception from it leaves the existing file untouched.
    const QByteArray data = encryptExaContainer(plain, keyName);
    QString error;
    if (!suite::writeFileAtomically(path, data, &error))
        throw RecordFileError(QStringLiteral("%1: %2").arg(path, error).toStdString());
}

QByteArray readExaFile(const QString &path, const QString &keyName)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw RecordFileError(QStringLiteral("%1: %2").arg(path, f.errorString()).toStdString());
    const QByteArray data = f.readAll();
    // readAll gives no failure signal of its own; without this check a read cut short would go on
    // to decryption as if complete.
    if (f.error() != QFile::NoError)
        throw RecordFileError(QStringLiteral("%1: %2").arg(path, f.errorString()).toStdString());
    return decryptExaContainer(data, keyName);
}

QString renameWithSuffix(const QString &path, const QString &suffix)
{
    if (!QFileInfo::exists(path))
        return {};
    QString target = path + suffix;
    for (int n = 2; QFileInfo::exists(target); ++n)
        target = path + suffix + QStringLiteral("(%1)").arg(n);
    // QFile::rename does not overwrite, so a target that appears after the loop's check gives an
    // empty text and not a lost file.
    return QFile::rename(path, target) ? target : QString();
}

AnswerFileContent readAnswerFile(const QString &path, const QString &keyName)
{
    AnswerFileContent result;
    if (!QFileInfo::exists(path)) {
        result.status = QStringLiteral("1");
        return result;
    }
    QByteArray plain;
    // Handlers are tried in order: the specific ones must stay ahead of std::exception, or damage
    // could be reported as "2".
    try {
        plain = readExaFile(path, keyName);
    } catch (const StreamCipherError &) {
        result.status = QStringLiteral("3");
        return result;
    } catch (const suite::AnsiTextError &) {
        throw;  // the file may be fine: nothing could read it
    } catch (const std::exception &) {
        result.status = QStringLiteral("2");
        return result;
    }
    // Runs outside the try, so an AnsiTextError from decoding a line also reaches the caller.
    for (const QString &hex : splitAnsiLines(plain))
        result.lines << hexDecodeLine(hex);
    result.status = QStringLiteral("0");
    return result;
}

void writeAnswerFile(const QString &path, const QStringList &lines, const QString &keyName)
{
    QStringList hex;
    hex.reserve(lines.size());
    for (const QString &line : lines)
        hex << hexEncodeLine(line);
    writeExaFile(path, ansiLines(hex), keyName);
}

}  // namespace provka
