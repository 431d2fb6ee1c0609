/*
 * Looks up and changes single values in an INI file by working on its lines rather than on a
 * parsed tree. Each call reads the file afresh, since the object holds just the path. Reading and
 * writing share the same section and key parsers, so both settle on the first matching section and
 * the first matching key in it. A write edits the lines in memory, joins them with the detected
 * line ending and then replaces the file.
 */
#include "platform/ini_file.h"

#include "common/atomic_file.h"

#include <QFile>

#include <optional>

namespace platform {

namespace {

bool isBlank(QChar c)
{
    return c == QLatin1Char(' ') || c == QLatin1Char('\t');
}

// Cuts spaces and tabs only, so other white space stays part of the text; an all-blank view gives
// an empty string.
QString trimBlanks(QStringView text)
{
    qsizetype begin = 0, end = text.size();
    while (begin < end && isBlank(text[begin]))
        ++begin;
    while (end > begin && isBlank(text[end - 1]))
        --end;
    return text.mid(begin, end - begin).toString();
}

// "[name]" -> name; nullopt for any other line. Text after "]" is ignored,
// as the profile functions do.
std::optional<QString> sectionName(const QString &line)
{
    const QString t = trimBlanks(line);
    if (!t.startsWith(QLatin1Char('[')))
        return std::nullopt;
    // The first "]" closes the name, so "[a]b]" names "a"; writeString therefore refuses section
    // names that hold one.
    const qsizetype close = t.indexOf(QLatin1Char(']'));
    if (close < 0)
        return std::nullopt;
    return trimBlanks(QStringView(t).mid(1, close - 1));
}

struct KeyLine
{
    QString key;
    QString value;
};

// Splits at the first "=": " a = b=c " gives key "a" and value "b=c". A comment holding "=" passes
// too, with its marker as part of the key.
std::optional<KeyLine> keyLine(const QString &line)
{
    const qsizetype eq = line.indexOf(QLatin1Char('='));
    if (eq < 0)
        return std::nullopt;
    return KeyLine{trimBlanks(QStringView(line).left(eq)), trimBlanks(QStringView(line).mid(eq + 1))};
}

// The text as lines without their endings, plus what joining needs to put them back. The defaults
// serve a missing or empty file.
struct Lines
{
    QStringList lines;
    QString eol = QStringLiteral("\n");
    bool finalEol = true;
};

// A missing file gives empty lines, while nullopt means that it exists but can't be opened.
// writeString relies on the difference: it creates the first and gives up on the second.
std::optional<Lines> readLines(const QString &path, bool *exists)
{
    QFile f(path);
    *exists = f.exists();
    Lines out;
    if (!*exists)
        return out;
    if (!f.open(QIODevice::ReadOnly))
        return std::nullopt;
    QByteArray data = f.readAll();
    if (data.startsWith("\xEF\xBB\xBF"))
        data.remove(0, 3);
    QString text = QString::fromUtf8(data);
    if (text.contains(QLatin1String("\r\n")))
        out.eol = QStringLiteral("\r\n");
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    if (text.isEmpty())
        return out;
    // The final break is chopped before the split, which would otherwise yield an extra empty
    // line: "a\nb\n" gives two lines.
    out.finalEol = text.endsWith(QLatin1Char('\n'));
    if (out.finalEol)
        text.chop(1);
    out.lines = text.split(QLatin1Char('\n'));
    return out;
}

bool hasLineBreak(const QString &s)
{
    return s.contains(QLatin1Char('\n')) || s.contains(QLatin1Char('\r'));
}

}  // namespace

IniFile::IniFile(QString path) : m_path(std::move(path)) {}

QString IniFile::readString(const QString &section, const QString &key, const QString &def) const
{
    bool exists = false;
    const std::optional<Lines> file = readLines(m_path, &exists);
    if (!file)
        return def;
    const QString wantSection = trimBlanks(section);
    const QString wantKey = trimBlanks(key);
    // Only the first section of that name counts, as for writes.
    bool inSection = false;
    for (const QString &line : file->lines) {
        // Headers are tested before keys, so a header with "=" after its "]" is not taken for a
        // key line.
        if (const auto name = sectionName(line)) {
            if (inSection)
                break;
            inSection = name->compare(wantSection, Qt::CaseInsensitive) == 0;
            continue;
        }
        if (!inSection)
            continue;
        if (const auto kv = keyLine(line); kv && kv->key.compare(wantKey, Qt::CaseInsensitive) == 0)
            return kv->value;
    }
    return def;
}

bool IniFile::writeString(const QString &section, const QString &key, const QString &value)
{
    const QString wantSection = trimBlanks(section);
    const QString wantKey = trimBlanks(key);
    // Each refused character would make the written line parse differently: key "a=b" would read
    // back as "a", and key "[k" with value "]" would turn into a section header.
    if (wantSection.isEmpty() || wantKey.isEmpty() || hasLineBreak(wantSection) || hasLineBreak(wantKey)
        || hasLineBreak(value) || wantSection.contains(QLatin1Char(']')) || wantKey.contains(QLatin1Char('='))
        || wantKey.startsWith(QLatin1Char('[')))
        return false;

    bool exists = false;
    std::optional<Lines> file = readLines(m_path, &exists);
    if (!file)
        return false;
    QStringList &lines = file->lines;
    const QString newLine = wantKey + QLatin1Char('=') + value;

    // Find the first section of that name (the one readers use), the key in
    // it, and the last key line of the section.
    qsizetype sectionAt = -1, keyAt = -1, lastKeyLine = -1;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (const auto name = sectionName(lines[i])) {
            if (sectionAt >= 0)
                break;
            if (name->compare(wantSection, Qt::CaseInsensitive) == 0) {
                sectionAt = i;
                // Starting at the header puts the first key of a section without key lines right
                // below it.
                lastKeyLine = i;
            }
            continue;
        }
        if (sectionAt < 0)
            continue;
        if (const auto kv = keyLine(lines[i])) {
            lastKeyLine = i;
            if (kv->key.compare(wantKey, Qt::CaseInsensitive) == 0) {
                keyAt = i;
                break;
            }
        }
    }

    if (keyAt >= 0) {
        // Keep the key's own spelling.
        const auto kv = keyLine(lines[keyAt]);
        lines[keyAt] = kv->key + QLatin1Char('=') + value;
    } else if (sectionAt >= 0) {
        // Goes after the last key line, so blank lines that trail the section stay between it and
        // the next one.
        lines.insert(lastKeyLine + 1, newLine);
    } else {
        if (!lines.isEmpty() && !trimBlanks(lines.last()).isEmpty())
            lines << QString();
        lines << QLatin1Char('[') + wantSection + QLatin1Char(']') << newLine;
        if (lines.first().isEmpty())
            lines.removeFirst();
        file->finalEol = true;
    }

    QString text = lines.join(file->eol);
    if (file->finalEol)
        text += file->eol;
    return suite::writeFileAtomically(m_path, text.toUtf8());
}

}  // namespace platform
