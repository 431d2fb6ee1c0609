#pragma once
// Splits a program's command line into up to 32 switches ("/name" or
// "/name:value") and a trailing argument. Shared by the updater and the
// uploader.
#include <QString>
#include <QStringList>

#include <optional>

class QrCommandParse
{
public:
    static constexpr int kMaxSwitches = 32;
    static constexpr int kMaxLineLength = 2047;  // longer lines are cut

    // Splits `line`; always succeeds and replaces any earlier result.
    void parse(const QString &line);

    // Names compare without regard to case; a leading "/" on the asked
    // name is ignored.
    bool hasSwitch(const QString &name) const;
    // Value of the first switch of that name; absent when the switch is
    // missing or carries no value.
    std::optional<QString> switchValue(const QString &name) const;
    std::optional<QString> trailingArgument() const { return m_trailing; }

    int switchCount() const { return m_count; }
    QString switchName(int index) const;

    // The command-line text of a program started with `args` (without the
    // program name): arguments joined by single blanks. An argument holding
    // a blank is quoted, a "/name:value" switch around its value only, so
    // the text reads as the line the program was started with.
    static QString lineFromArguments(const QStringList &args);

private:
    struct Switch
    {
        QString name;
        std::optional<QString> value;
    };
    int indexOf(const QString &name) const;

    QString m_line;
    Switch m_switches[kMaxSwitches];
    int m_count = 0;
    std::optional<QString> m_trailing;
};
