// The updater's XML manifest: update sets, versions and packages.
#include "fuzz_support.h"
#include "rensa/core/rensa_parser.h"

// Parses the input with a new parser against a fixed version string and bounds what the parser
// then reports.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    CRensaParser parser;
    const int result = parser.parseData(fuzz::bytes(data, size), QStringLiteral("1.0.2.10"));
    // The package count must stay in range even after a failed parse.
    FUZZ_CHECK(parser.packageCount() >= 0 && parser.packageCount() <= CRensaParser::kMaxPackages);
    if (result == 0) {
        FUZZ_CHECK(parser.totalSize() >= 0);
        for (int i = 0; i < parser.packageCount(); ++i) {
            FUZZ_CHECK(parser.packageSize(i) >= 0);
            FUZZ_CHECK(parser.packageHref(i).size() <= CRensaParser::kHrefChars);
        }
    }
    return 0;
}
