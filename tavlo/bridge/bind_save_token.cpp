// vesk_SaveToken(text): replaces the token every tab and every running
// browser shares. Returns false when stored and true when the text was
// refused for its length (more than 4096 UTF-16 units).
#include "tavlo/bridge/page_binding.h"
#include "tavlo/core/share_memory.h"

namespace tavlo::bridge {

PageBinding saveTokenBinding()
{
    PageBinding b(kSaveToken, Audience::TrustedPage, kLocked);
    b.call = [](CallRequest &r) {
        if (r.args.size() != 1 || !r.args.isString(0))
            return CallResult::invalidParameters();
        const QString token = r.args.string(0);
        bool stored = false;
        if (r.services.share) {
            stored = r.services.share->saveToken(token);
        } else if (token.size() <= kTokenMaxUnits) {
            r.services.localToken = token;
            stored = true;
        }
        return CallResult::of(!stored);
    };
    return b;
}

}  // namespace tavlo::bridge
