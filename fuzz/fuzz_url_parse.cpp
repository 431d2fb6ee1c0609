// The address splitter: scheme, user, password, host, port, path and up to
// 32 query pairs.
#include "fuzz_support.h"
#include "common/qr_url_parse.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = fuzz::text(data, size);
    QrUrlParse url;
    FUZZ_CHECK(url.parse(text) == 0);
    FUZZ_CHECK(url.pairCount() >= 0 && url.pairCount() <= QrUrlParse::kMaxPairs);
    for (int i = 0; i < url.pairCount(); ++i)
        FUZZ_CHECK(url.hasValue(url.pairName(i)));
    FUZZ_CHECK(url.host().size() <= QrUrlParse::kMaxTextLength);
    url.value(QStringLiteral("cid"));
    url.port(80);
    return 0;
}
