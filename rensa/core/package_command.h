#pragma once
// The command that runs a downloaded package.
#include <QString>
#include <QStringList>

namespace rensa {

struct PackageCommand
{
    // The command-line text: <package file> + " " + <param>, cut at 2047
    // characters (an empty param leaves the trailing blank).
    QString text;
    QString program;      // the package file itself
    QStringList arguments;  // the param part of the text, split by the Windows rules
};

inline constexpr int kMaxCommandLineChars = 2047;

PackageCommand packageCommand(const QString &packageFile, const QString &param);

}  // namespace rensa
