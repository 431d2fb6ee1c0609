// vesk_EncryptData(text): the page cipher's Base64 text of `text`.
#include "tavlo/bridge/page_binding.h"
#include "tavlo/core/data_cipher.h"

namespace tavlo::bridge {

PageBinding encryptDataBinding()
{
    PageBinding b(kEncryptData, Audience::TrustedPage, kLocked);
    b.call = [](CallRequest &r) {
        if (r.args.size() != 1 || !r.args.isString(0))
            return CallResult::invalidParameters();
        // Read at each call rather than captured when the binding is made, so a changed pair takes
        // effect at once; decryptDataBinding reads the same pair for the way back.
        const CipherPair pair = r.services.settings->dataPair();
        return CallResult::of(EncryptText(r.args.string(0), pair.key, pair.iv));
    };
    return b;
}

}  // namespace tavlo::bridge
