/*
 * Turns private-scheme addresses and page function calls into commands for other programs, and
 * starts them. Each builder picks a program, prepares the text (decoded, encrypted or as given)
 * and passes both to makeCommand, which applies the buffer limit and the refusal rule in one
 * place. The resulting LaunchCommand is plain data, so nothing runs until startLaunch receives it.
 * The only state kept between calls is the hand-over function, which startLaunch consults for
 * environment changes.
 */
#include "tavlo/core/scheme_launch.h"

#include "common/hex_digit.h"
#include "platform/desktop_open.h"
#include "platform/paths.h"
#include "platform/spawn.h"
#include "tavlo/core/data_cipher.h"

#include <QFileInfo>

#include <array>

namespace tavlo {

namespace {

// Byte of the escape at `i` ("%XY"), or -1.
int escapedByte(const QString &text, qsizetype i)
{
    // The last usable position is three characters before the end: in "%41" only index 0 passes.
    if (i < 0 || i + 2 >= text.size() || text[i] != QLatin1Char('%'))
        return -1;
    const int hi = suite::hexDigitValue(text[i + 1]);
    const int lo = suite::hexDigitValue(text[i + 2]);
    return hi < 0 || lo < 0 ? -1 : hi * 16 + lo;
}

// Printable ASCII that stays escaped: characters with a meaning in a URL.
bool keepsEscaped(int byte)
{
    if (byte >= 0x80)
        return false;
    // Includes the zero byte, so "%00" stays as text and cannot end the command line early in
    // makeCommand.
    if (byte <= 0x20 || byte == 0x7F)
        return true;
    switch (byte) {
    case '#': case '%': case '&': case '/': case ':': case '=': case '?': case '@':
        return true;
    default:
        return false;
    }
}

// Escaped UTF-8 forms of the direction marks and embeddings (U+200E, U+200F,
// U+202A to U+202E), which could make the decoded text read differently
// from what it is; they stay escaped.
bool isEscapedBidiControl(const QString &text, qsizetype i)
{
    // The three escapes start 3 characters apart; escapedByte gives -1 past the end, so a sequence
    // cut short does not match. "%E2%80%AE" is U+202E.
    const int b0 = escapedByte(text, i);
    const int b1 = escapedByte(text, i + 3);
    const int b2 = escapedByte(text, i + 6);
    if (b0 != 0xE2 || b1 != 0x80 || b2 < 0)
        return false;
    return b2 == 0x8E || b2 == 0x8F || (b2 >= 0xAA && b2 <= 0xAE);
}

QString programPath(const QString &windowsName, const LaunchPlaces &places)
{
    const QString name = platform::programExecutableName(windowsName);
    const QString beside = places.programDir + QLatin1Char('/') + name;
    const QFileInfo info(beside);
    // With an empty folder the path would become "/" plus the name, a file in the root directory,
    // hence the check.
    if (!places.programDir.isEmpty() && info.isFile() && info.isExecutable())
        return beside;
    // Not installed beside the browser: the one found on the search path.
    return name;
}

// `prefix` + `text` (+ `suffix`) cut to `buffer` characters; the part of
// `text` that fits, up to a zero character, becomes the one argument.
LaunchCommand makeCommand(const QString &windowsName, const QString &program, const QString &prefix,
                          const QString &text, const QString &suffix, qsizetype buffer)
{
    LaunchCommand cmd;
    cmd.windowsName = windowsName;
    cmd.program = program;
    QString line = prefix + text + suffix;
    // Remembered before truncating, because afterwards the line no longer shows whether its suffix
    // survived.
    const bool cut = line.size() > buffer;
    line.truncate(buffer);
    const qsizetype zero = line.indexOf(QChar(0));
    if (zero >= 0)
        line.truncate(zero);
    cmd.commandLine = line;
    QString argument = line.mid(prefix.size());
    // The suffix is taken off only if it is really the one added above. With the 11-character
    // prefix 'Dorna.exe "' and a buffer of 2048, a text of 2036 characters keeps its closing
    // quote. One of 2037 loses it, and a quote then found at the end would belong to the text.
    if (!cut && zero < 0 && !suffix.isEmpty() && argument.endsWith(suffix))
        argument.chop(suffix.size());
    if (!argument.isEmpty())
        cmd.arguments << argument;
    // Tested on the final argument, after cutting and suffix removal, since that is what the
    // program receives.
    cmd.refused = argument.startsWith(QLatin1Char('-'));
    return cmd;
}

struct SchemeRow
{
    const char *prefix;
    const char *windowsName;
};

// Prefixes must be lower case, as they are compared with a lower-case copy of the URL. The last
// row has no program name because its program depends on the address.
constexpr std::array<SchemeRow, 5> kSchemeRows{{
    {"provka://", "Provka.exe"},
    {"duvi://", "Sendo.exe"},
    {"veva://", "Dorna.exe"},
    {"norbjmsp://", "Dorna.exe"},
    {"norbhttp://", nullptr},
}};

void appendJsonString(QByteArray &out, const QByteArray &text)
{
    static const char hex[] = "0123456789ABCDEF";
    out += '"';
    for (const char ch : text) {
        // Unsigned, so that UTF-8 bytes from 0x80 up are not negative and do not fall under the
        // control character test; they are copied unchanged.
        const uchar c = uchar(ch);
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\b': out += "\\b"; break;
        case '\t': out += "\\t"; break;
        case '\n': out += "\\n"; break;
        case '\f': out += "\\f"; break;
        case '\r': out += "\\r"; break;
        default:
            if (c < 0x20) {
                out += "\\u00";
                out += hex[c >> 4];
                out += hex[c & 0xF];
            } else {
                out += char(c);
            }
        }
    }
    out += '"';
}

}  // namespace

LaunchPlaces LaunchPlaces::system()
{
    return LaunchPlaces{platform::executableDir(), platform::dataDir(QStringLiteral("Tavlo")) + QStringLiteral("/provka")};
}

QString decodeLaunchUrl(const QString &url)
{
    QString out;
    out.reserve(url.size());
    // A single pass that never looks at its own output: "%2541" stays as it is, since "%25" is
    // kept and "41" is then ordinary text. "%41%20" becomes "A%20".
    for (qsizetype i = 0; i < url.size();) {
        const int byte = escapedByte(url, i);
        if (byte < 0) {
            out.append(url[i]);
            ++i;
            continue;
        }
        // Must come before the single-byte step, which would decode 0xE2 alone and break up the
        // sequence.
        if (isEscapedBidiControl(url, i)) {
            out.append(url.mid(i, 9));
            i += 9;
            continue;
        }
        if (keepsEscaped(byte)) {
            out.append(url.mid(i, 3));
        } else {
            // One character per decoded byte, no UTF-8 interpretation.
            out.append(QChar(char16_t(byte)));
        }
        i += 3;
    }
    return out;
}

std::optional<LaunchCommand> schemeLaunchCommand(const QString &url, const LaunchPlaces &places)
{
    // Used for matching only; the program receives text made from the original URL, whose path and
    // query may depend on case.
    const QString lower = url.toLower();
    for (const SchemeRow &row : kSchemeRows) {
        if (!lower.startsWith(QLatin1String(row.prefix)))
            continue;
        const QString prefix = QLatin1String(row.prefix);
        if (prefix == QLatin1String("provka://")) {
            // The user's own copy of the exam client first, else the one
            // installed beside the browser.
            const QFileInfo own(places.provkaDataPath);
            const QString program = (!places.provkaDataPath.isEmpty() && own.isFile() && own.isExecutable())
                                        ? places.provkaDataPath
                                        : programPath(QStringLiteral("Provka.exe"), places);
            // The prefix here is the program's path rather than its bare name, so a long path
            // leaves less of the buffer for the URL.
            return makeCommand(QStringLiteral("Provka.exe"), program, program + QLatin1Char(' '), url, {},
                               kSchemeLaunchBuffer);
        }
        const QString decoded = decodeLaunchUrl(url);
        if (prefix == QLatin1String("duvi://")) {
            const QString name = QLatin1String(row.windowsName);
            return makeCommand(name, programPath(name, places), name + QLatin1Char(' '), decoded, {},
                               kSchemeLaunchBuffer);
        }
        if (prefix == QLatin1String("veva://") || prefix == QLatin1String("norbjmsp://")) {
            const QString name = QLatin1String(row.windowsName);
            return makeCommand(name, programPath(name, places), name + QLatin1Char(' '), decoded.mid(4), {},
                               kSchemeLaunchBuffer);
        }
        // norbhttp://: pages open in a further browser, anything else in the player.
        const bool page = lower.contains(QLatin1String(".xml")) || lower.contains(QLatin1String(".html"))
                          || lower.contains(QLatin1String(".htm"));
        const QString name = page ? QStringLiteral("Tavlo.exe") : QStringLiteral("Dorna.exe");
        // The quotes belong to the command line text only; makeCommand removes them from the
        // argument, as no shell would strip them.
        return makeCommand(name, programPath(name, places), name + QStringLiteral(" \""), decoded.mid(4),
                           QStringLiteral("\""), kSchemeLaunchBuffer);
    }
    return std::nullopt;
}

bool isDesktopProtocol(const QString &url) { return url.startsWith(QLatin1String("cclive://")); }

bool handleExternalProtocol(const QString &url)
{
    if (!isDesktopProtocol(url))
        return false;
    return platform::openWithDesktop(url);
}

LaunchCommand startupBrowserCommand(const QString &url, const LaunchPlaces &places)
{
    const QString name = QStringLiteral("TavloEx.exe");
    return makeCommand(name, programPath(name, places), name + QLatin1Char(' '), url, {}, kStartupBrowserBuffer);
}

LaunchCommand startupExaminationDirectCommand(const QString &text, const CipherPair &examLaunch,
                                              const LaunchPlaces &places)
{
    const QString name = QStringLiteral("Vyrel.exe");
    // Base64 has no "-", so this command is never refused, and even an empty text encrypts to one
    // padding block, so there is always an argument.
    return makeCommand(name, programPath(name, places), name + QLatin1Char(' '),
                       EncryptText(text, examLaunch.key, examLaunch.iv), {}, kStartupExaminationDirectBuffer);
}

QByteArray examLaunchJson(const QByteArray &param, const QByteArray &token, const QByteArray &reserve)
{
    QByteArray json = "{\"param\":";
    appendJsonString(json, param);
    json += ",\"token\":";
    appendJsonString(json, token);
    json += ",\"reserve\":";
    appendJsonString(json, reserve);
    json += '}';
    return json;
}

QString examLaunchPayload(const QString &param, const QString &token, const QString &reserve,
                          const CipherPair &examParam, const CipherPair &examLaunch)
{
    // A param that cannot be decrypted comes back empty, and the payload is still built, with
    // "param":"".
    const QByteArray p = DecryptTextBytes(param, examParam.key, examParam.iv);
    const QByteArray json = examLaunchJson(p, token.toUtf8(), reserve.toUtf8());
    return EncryptText(QString::fromUtf8(json), examLaunch.key, examLaunch.iv);
}

LaunchCommand startupExaminationCommand(const QString &param, const QString &token, const QString &reserve,
                                        const CipherPair &examParam, const CipherPair &examLaunch,
                                        const LaunchPlaces &places)
{
    const QString name = QStringLiteral("Vyrel.exe");
    return makeCommand(name, programPath(name, places), name + QLatin1Char(' '),
                       examLaunchPayload(param, token, reserve, examParam, examLaunch), {},
                       kStartupExaminationBuffer);
}

namespace {
LaunchHandOver &launchHandOver()
{
    // Created on first use, so it can be set or read whatever the order in which static objects
    // are initialised.
    static LaunchHandOver handOver;
    return handOver;
}
}  // namespace

void setLaunchHandOver(LaunchHandOver handOver) { launchHandOver() = std::move(handOver); }

bool startLaunch(const LaunchCommand &command)
{
    // Checked before the hand-over is asked, so that no activation token is requested for a start
    // that will not happen.
    if (command.refused || command.program.isEmpty())
        return false;
    const QStringList environment = launchHandOver() ? launchHandOver()(command) : QStringList();
    // Only the program and its argument list are used; commandLine plays no part in the start.
    return platform::spawnDetached(command.program, command.arguments, {}, environment).started;
}

}  // namespace tavlo
