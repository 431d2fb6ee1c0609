// The page cipher's decryption of any text, its round trip, and the exam
// launch payload built from page texts (three lines: param, token,
// reserve).
#include "fuzz_support.h"
#include "tavlo/core/data_cipher.h"
#include "tavlo/core/scheme_launch.h"
#include "tavlo/core/tavlo_settings.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    using namespace tavlo;
    static const CipherPair pair{QStringLiteral("0123456789abcdef"), QStringLiteral("fedcba9876543210")};
    const QString text = fuzz::text(data, size);
    DecryptText(text, pair.key, pair.iv);
    DecryptTextBytes(text, pair.key, pair.iv);
    // What is encrypted comes back, up to its first zero character.
    const QString plain = text.left(text.indexOf(QChar(0)) < 0 ? text.size() : text.indexOf(QChar(0)));
    FUZZ_CHECK(DecryptText(EncryptText(plain, pair.key, pair.iv), pair.key, pair.iv) == plain);
    const QStringList parts = text.split(QLatin1Char('\n'));
    if (parts.size() >= 3)
        examLaunchPayload(parts[0], parts[1], parts[2], pair, pair);
    examLaunchJson(fuzz::bytes(data, size), fuzz::bytes(data, size / 2), {});
    return 0;
}
