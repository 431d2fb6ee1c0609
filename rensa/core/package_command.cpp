#include "rensa/core/package_command.h"

#include "platform/command_line.h"


namespace rensa {

PackageCommand packageCommand(const QString &packageFile, const QString &param)
{
    PackageCommand c;
    c.text = (packageFile + QLatin1Char(' ') + param).left(kMaxCommandLineChars);
    c.program = packageFile;
    // The program is never read back out of the text: a folder with blanks
    // in its name must not split the path into program and arguments.
    c.arguments = platform::splitCommandLine(c.text.mid(packageFile.size() + 1));
    return c;
}

}  // namespace rensa
