// vesk_LoadToken(): the shared token ("" before any save).
#include "tavlo/bridge/page_binding.h"
#include "tavlo/core/share_memory.h"

namespace tavlo::bridge {

PageBinding loadTokenBinding()
{
    PageBinding b(kLoadToken, Audience::TrustedPage, kLocked);
    b.call = [](CallRequest &r) {
        if (r.args.size() != 0)
            return CallResult::invalidParameters();
        // Without shared memory the token lives in services.localToken, which saveTokenBinding
        // fills under the same condition, so a saved token is still found here.
        return CallResult::of(r.services.share ? r.services.share->token() : r.services.localToken);
    };
    return b;
}

}  // namespace tavlo::bridge
