#pragma once
// The engine switches of the browser process, added to its command line
// before the engine reads it (that is, before the application object).
//
//   EngineSwitches sw(argc, argv);
//   sw.apply();                          // before the engine starts
//   QApplication app(argc, argv); ... first profile ...; sw.restore();
#include <QByteArray>
#include <QString>
#include <QStringList>

namespace tavlo::engine {

// The switches to append, in order, as "--name" or "--name=value", given
// the switches already present (from the command line and
// QTWEBENGINE_CHROMIUM_FLAGS). With "off-screen-rendering-enabled" present:
// "disable-surfaces" unless "disable-extensions" or "disable-pdf-extension"
// is there, "disable-gpu" and "disable-gpu-compositing" unless "enable-gpu"
// is there, and "enable-begin-frame-scheduling". Then always the fixed list
// ending with "disable-gpu" and "disable-gpu-compositing" (a switch already
// present is repeated), and the interface language.
QStringList browserSwitches(const QStringList &existing);

// The switch names (without "--" and value) present in `args`.
QStringList switchNames(const QStringList &args);

// The engine takes its switches from QTWEBENGINE_CHROMIUM_FLAGS only (a
// value with blanks in double quotes). EngineSwitches puts there, in order,
// what the variable held, the "--" switches of the program's arguments and
// browserSwitches(); restore() gives the variable its old value once the
// engine has started, so programs the browser starts do not inherit it.
class EngineSwitches
{
public:
    explicit EngineSwitches(const QStringList &arguments);
    EngineSwitches(int argc, char **argv);

    // Every switch, one per element, as the engine will see it.
    QStringList switches() const { return m_switches; }
    // The variable's text.
    QString flagsText() const;

    // Also registers the browser's own schemes with the engine.
    void apply() const;
    void restore() const;

private:
    QStringList m_switches;
    QByteArray m_previous;
    bool m_hadPrevious = false;
};

}  // namespace tavlo::engine
