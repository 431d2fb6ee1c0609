// The browser's launch decoders: a URL of a private scheme decoded and
// turned into a program's command, and the page functions' launches.
#include "fuzz_support.h"
#include "tavlo/core/scheme_launch.h"
#include "tavlo/core/tavlo_settings.h"

namespace {

void checkCommand(const tavlo::LaunchCommand &c, qsizetype buffer)
{
    FUZZ_CHECK(c.commandLine.size() <= buffer);
    FUZZ_CHECK(c.arguments.size() <= 1);
    // Nothing that reads as an option reaches the program.
    if (!c.arguments.isEmpty() && c.arguments.first().startsWith(QLatin1Char('-')))
        FUZZ_CHECK(c.refused);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    using namespace tavlo;
    static const LaunchPlaces places{QStringLiteral("/opt/academy"), QStringLiteral("/home/u/.local/share/Tavlo/provka")};
    static const CipherPair pair{QStringLiteral("0123456789abcdef"), QStringLiteral("fedcba9876543210")};
    const QString url = fuzz::text(data, size);
    decodeLaunchUrl(url);
    if (const auto command = schemeLaunchCommand(url, places))
        checkCommand(*command, kSchemeLaunchBuffer);
    checkCommand(startupBrowserCommand(url, places), kStartupBrowserBuffer);
    startupExaminationDirectCommand(url, pair, places);
    return 0;
}
