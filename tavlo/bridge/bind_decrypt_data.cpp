// vesk_DecryptData(text): the plain text of a page-cipher Base64 text, ""
// when it does not decrypt.
#include "tavlo/bridge/page_binding.h"
#include "tavlo/core/data_cipher.h"

namespace tavlo::bridge {

PageBinding decryptDataBinding()
{
    PageBinding b(kDecryptData, Audience::TrustedPage, kLocked);
    b.call = [](CallRequest &r) {
        if (r.args.size() != 1 || !r.args.isString(0))
            return CallResult::invalidParameters();
        const CipherPair pair = r.services.settings->dataPair();
        return CallResult::of(DecryptText(r.args.string(0), pair.key, pair.iv));
    };
    return b;
}

}  // namespace tavlo::bridge
