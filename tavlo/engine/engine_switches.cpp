/*
 * Gathers the engine's switches into one list and passes it on through QTWEBENGINE_CHROMIUM_FLAGS.
 * The constructor saves the variable's old value, splits it, adds the program's own switches and
 * lets browserSwitches() append the rest according to what is already there. apply() writes the
 * joined list to the variable and restore() puts back the value saved at construction, not the one
 * found by apply().
 */
#include "tavlo/engine/engine_switches.h"

#include "tavlo/engine/request_page.h"

#include <QtGlobal>

namespace tavlo::engine {
namespace {

bool has(const QStringList &names, const char *name) { return names.contains(QLatin1String(name)); }

}  // namespace

QStringList switchNames(const QStringList &args)
{
    QStringList names;
    for (const QString &a : args) {
        if (!a.startsWith(QLatin1String("--")))
            continue;
        // The name ends at the first "=": "--lang=zh-CN" gives "lang", and a bare "--" gives an
        // empty name.
        names << a.mid(2).section(QLatin1Char('='), 0, 0);
    }
    return names;
}

QStringList browserSwitches(const QStringList &existing)
{
    const QStringList names = switchNames(existing);
    QStringList out;
    if (has(names, "off-screen-rendering-enabled")) {
        if (!has(names, "disable-extensions") && !has(names, "disable-pdf-extension"))
            out << QStringLiteral("--disable-surfaces");
        if (!has(names, "enable-gpu"))
            out << QStringLiteral("--disable-gpu") << QStringLiteral("--disable-gpu-compositing");
        out << QStringLiteral("--enable-begin-frame-scheduling");
    }
    out << QStringLiteral("--process-per-site")
        << QStringLiteral("--no-proxy-server")
        << QStringLiteral("--ppapi-flash-version=40_0_0_999")
        << QStringLiteral("--ppapi-flash-path=pepflashplayer32_29_0_0_171.dll")
        << QStringLiteral("--enable-media-stream=1")
        << QStringLiteral("--enable-speech-input=1")
        << QStringLiteral("--disable-gpu")
        << QStringLiteral("--disable-gpu-compositing")
        << QStringLiteral("--lang=zh-CN");
    return out;
}

namespace {

// The variable's text split as the engine splits it: blanks separate,
// double quotes group and are removed.
QStringList splitFlags(const QString &text)
{
    QStringList out;
    QString current;
    bool quoted = false, any = false;
    for (const QChar c : text) {
        if (c == QLatin1Char('"')) {
            quoted = !quoted;
            // A quote alone begins a word, so an empty pair of quotes still yields an empty
            // element; --a="b c" becomes the one element --a=b c.
            any = true;
        } else if (c == QLatin1Char(' ') && !quoted) {
            if (any)
                out << current;
            current.clear();
            any = false;
        } else {
            current += c;
            any = true;
        }
    }
    if (any)
        out << current;
    return out;
}

}  // namespace

EngineSwitches::EngineSwitches(const QStringList &arguments)
{
    m_hadPrevious = qEnvironmentVariableIsSet("QTWEBENGINE_CHROMIUM_FLAGS");
    m_previous = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
    m_switches = splitFlags(QString::fromLocal8Bit(m_previous));
    for (qsizetype i = 1; i < arguments.size(); ++i)
        if (arguments.at(i).startsWith(QLatin1String("--")))
            m_switches << arguments.at(i);
    // The list passed in already holds the switches of both the variable and the arguments, so
    // "--off-screen-rendering-enabled" from either one brings its extra switches.
    m_switches << browserSwitches(m_switches);
}

static QStringList argumentList(int argc, char **argv)
{
    QStringList args;
    for (int i = 0; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);
    return args;
}

EngineSwitches::EngineSwitches(int argc, char **argv) : EngineSwitches(argumentList(argc, argv)) {}

QString EngineSwitches::flagsText() const
{
    QStringList parts;
    for (const QString &s : m_switches) {
        // splitFlags() removed the quotes, so a value with blanks gets them back: --a=b c is
        // written --a="b c".
        const qsizetype eq = s.indexOf(QLatin1Char('='));
        if (s.contains(QLatin1Char(' ')) && eq > 0)
            parts << s.left(eq + 1) + QLatin1Char('"') + s.mid(eq + 1) + QLatin1Char('"');
        else
            parts << s;
    }
    return parts.join(QLatin1Char(' '));
}

void EngineSwitches::apply() const
{
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", flagsText().toLocal8Bit());
    // The browser's own schemes, like the switches, must be known to the
    // engine before it starts.
    registerTestsScheme();
}

void EngineSwitches::restore() const
{
    // qgetenv() returns an empty value for an unset variable as well as for an empty one; the flag
    // keeps the two apart.
    if (m_hadPrevious)
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", m_previous);
    else
        qunsetenv("QTWEBENGINE_CHROMIUM_FLAGS");
}

}  // namespace tavlo::engine
