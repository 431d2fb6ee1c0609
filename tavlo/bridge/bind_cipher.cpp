// vesk_EncryptData(text): the page cipher's Base64 text of `text`;
// vesk_DecryptData(text): the plain text of a page-cipher Base64 text, ""
// when it does not decrypt. For trusted pages.
#include "tavlo/bridge/page_binding.h"
#include "tavlo/core/data_cipher.h"

namespace tavlo::bridge {

std::vector<PageBinding> cipherBindings()
{
    using Cipher = QString (*)(const QString &, const QString &, const QString &);
    const auto with = [](Cipher cipher) {
        return [cipher](CallRequest &r) {
            const CipherPair pair = r.services.settings->dataPair();
            return CallResult::of(cipher(r.args.string(0), pair.key, pair.iv));
        };
    };
    return {
        PageBinding::function(kEncryptData, Audience::TrustedPage, "s", with(&EncryptText)),
        PageBinding::function(kDecryptData, Audience::TrustedPage, "s", with(&DecryptText)),
    };
}

}  // namespace tavlo::bridge
