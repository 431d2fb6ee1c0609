// The token every tab and every running browser shares, for trusted pages.
#include "tavlo/bridge/page_binding.h"
#include "tavlo/core/share_memory.h"

namespace tavlo::bridge {

std::vector<PageBinding> tokenBindings()
{
    return {
        // vesk_SaveToken(text): replaces the token. Returns false when stored
        // and true when the text was refused for its length (more than 4096
        // UTF-16 units).
        PageBinding::function(kSaveToken, Audience::TrustedPage, "s",
                              [](CallRequest &r) {
                                  const QString token = r.args.string(0);
                                  bool stored = false;
                                  if (r.services.share) {
                                      stored = r.services.share->saveToken(token);
                                  } else if (token.size() <= kTokenMaxUnits) {
                                      r.services.localToken = token;
                                      stored = true;
                                  }
                                  return CallResult::of(!stored);
                              }),
        // vesk_LoadToken(): the token ("" before any save).
        PageBinding::function(kLoadToken, Audience::TrustedPage, "",
                              [](CallRequest &r) {
                                  return CallResult::of(r.services.share ? r.services.share->token()
                                                                         : r.services.localToken);
                              }),
    };
}

}  // namespace tavlo::bridge
