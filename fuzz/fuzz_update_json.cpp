// The browser's JSON update manifest applied to its settings.
#include "fuzz_support.h"
#include "tavlo/core/tavlo_settings.h"
#include "tavlo/core/update_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    tavlo::TavloSettings settings;
    const QString dataKey = settings.m_strDataKey;
    const int newer = tavlo::applyUpdateManifest(fuzz::bytes(data, size), settings);
    FUZZ_CHECK(newer == 0 || newer == 1);
    // A replaced data key is always a whole one.
    FUZZ_CHECK(settings.m_strDataKey == dataKey || settings.m_strDataKey.size() == 16);
    return 0;
}
