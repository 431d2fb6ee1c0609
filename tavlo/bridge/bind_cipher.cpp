// vesk_EncryptData(text): the page cipher's Base64 text of `text`;
// vesk_DecryptData(text): the plain text of a page-cipher Base64 text, ""
// when it does not decrypt. For trusted pages.
#include "tavlo/bridge/page_binding.h"
#include "tavlo/core/data_cipher.h"

#include <memory>

namespace tavlo::bridge {

std::vector<PageBinding> cipherBindings()
{
    using Method = QString (DataCipher::*)(const QString &);
    // Each function keeps its cipher keyed between calls (the key schedule
    // would otherwise be made again for every call) and keys it anew when
    // the settings hold another pair. Calls come on the engine's UI thread
    // only.
    const auto with = [](Method method) {
        return [method, cipher = std::shared_ptr<DataCipher>()](CallRequest &r) mutable {
            const CipherPair pair = r.services.settings->dataPair();
            if (!cipher || !cipher->keyedWith(pair.key, pair.iv))
                cipher = std::make_shared<DataCipher>(pair.key, pair.iv);
            return CallResult::of((cipher.get()->*method)(r.args.string(0)));
        };
    };
    return {
        PageBinding::function(kEncryptData, Audience::TrustedPage, "s", with(&DataCipher::encrypt)),
        PageBinding::function(kDecryptData, Audience::TrustedPage, "s", with(&DataCipher::decrypt)),
    };
}

}  // namespace tavlo::bridge
