#pragma once
// Reading and writing the exam client's encrypted files. Every text
// conversion may throw suite::AnsiTextError.
#include "common/ansi_text.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <stdexcept>

namespace provka {

struct RecordFileError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Lines joined with CR LF after each, in the ANSI code page.
QByteArray ansiLines(const QStringList &lines);
// Splits ANSI text into lines at CR LF, CR or LF; a final line break ends the
// last line rather than starting an empty one.
QStringList splitAnsiLines(const QByteArray &text);

// Every byte of the line's ANSI form as two upper-case hex digits.
QString hexEncodeLine(const QString &line);
// The value of the first record line whose name (text before its first "=")
// equals `key` without regard to case; lines without "=" are ignored.
QString recordValue(const QStringList &lines, const QString &key);

// Hex digit pairs (either case) back to bytes, stopping at the first
// character that is no hex digit, then from ANSI to text.
QString hexDecodeLine(const QString &hex);

// Encrypts and replaces the file atomically; throws RecordFileError with the
// reason when it cannot be written.
void writeExaFile(const QString &path, const QByteArray &plain, const QString &keyName);
// Throws StreamCipherError("Decrypt stream error.") when damaged and
// RecordFileError when unreadable.
QByteArray readExaFile(const QString &path, const QString &keyName);

// Renames `path` to `path` + `suffix` in its folder. An existing file of
// that name is never replaced: a counter "(2)", "(3)", ... is appended
// instead. Returns the new path, or an empty text when `path` does not exist
// or cannot be renamed.
QString renameWithSuffix(const QString &path, const QString &suffix);

struct AnswerFileContent {
    QStringList lines;  // decoded: header line, then answer lines
    QString status;     // "0" read, "1" missing, "2" not loadable, "3" damaged
};

// Never throws for the file's sake; only a code page that cannot be converted
// (suite::AnsiTextError) leaves it, since then nothing says the file is bad.
AnswerFileContent readAnswerFile(const QString &path, const QString &keyName);
// Header and answer lines, each hex-encoded, encrypted with `keyName`.
void writeAnswerFile(const QString &path, const QStringList &lines, const QString &keyName);

}  // namespace provka
