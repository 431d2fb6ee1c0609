// The launch texts the programs are started with: the uploader's duvi://
// address (decoded, split and checked) and the exam client's launch text.
#include "fuzz_support.h"
#include "provka/core/launch.h"
#include "sendo/core/launch.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = fuzz::text(data, size);
    // A launch text holds no NUL (it comes as a program argument); a decoded
    // one ends at its first NUL unit.
    if (text.contains(QChar(0)))
        return 0;
    FUZZ_CHECK(!sendo::decodeLaunchText(text).contains(QChar(0)));
    sendo::LaunchParams params;
    if (sendo::readLaunch(text, &params) == sendo::LaunchCheck::Ok)
        FUZZ_CHECK(params.level < sendo::kRefusedLevel);
    const QStringList fields = provka::splitLaunchText(text);
    FUZZ_CHECK(!fields.isEmpty());
    return 0;
}
