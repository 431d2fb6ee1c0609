// Command lines: the switch parser of the updater and the uploader, and the
// platform's splitting of a command-line text into arguments and back.
#include "fuzz_support.h"
#include "common/qr_command_parse.h"
#include "platform/command_line.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = fuzz::text(data, size);
    QrCommandParse parse;
    parse.parse(text);
    FUZZ_CHECK(parse.switchCount() >= 0 && parse.switchCount() <= QrCommandParse::kMaxSwitches);
    // Every switch is found by its name asked with its slash.
    for (int i = 0; i < parse.switchCount(); ++i)
        FUZZ_CHECK(parse.hasSwitch(QLatin1Char('/') + parse.switchName(i)));
    parse.switchValue(QStringLiteral("pid"));
    const QStringList args = platform::splitCommandLine(text);
    // Joining and splitting again gives the same arguments.
    FUZZ_CHECK(platform::splitCommandLine(platform::joinCommandLine(args)) == args);
    const QStringList lines = text.split(QLatin1Char('\n'));
    FUZZ_CHECK(platform::splitCommandLine(platform::joinCommandLine(lines)) == lines);
    QrCommandParse::lineFromArguments(lines);
    return 0;
}
