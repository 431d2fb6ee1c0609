// The functions about the calling frame itself.
#include "tavlo/bridge/page_binding.h"

namespace tavlo::bridge {

std::vector<PageBinding> frameBindings()
{
    return {
        // vesk_Initialize(): opens the trusted group of this context when the
        // calling frame is trusted (every answer tells the frame's script
        // whether it is).
        PageBinding::function(kInitialize, Audience::EveryPage, "", [](CallRequest &) { return CallResult::of(true); }),
        // vesk_LocalIPAddress([n]): the n-th local IPv4 address (n = 0 when
        // absent), "" when there is none at that index.
        PageBinding::function(kLocalIPAddress, Audience::EveryPage, "i?",
                              [](CallRequest &r) {
                                  const int n = r.args.size() == 1 ? r.args.toInt(0) : 0;
                                  return CallResult::of(n < 0 ? QString() : localIpAddress(n));
                              }),
        // vesk_Quit: ends nothing itself; the page sends "requestQuit" through
        // the query router with empty callbacks, and the browser closes its
        // window. Its arguments are not examined.
        PageBinding::function(kQuit, Audience::AcademyPage, nullptr,
                              [](CallRequest &) { return CallResult::query(QString::fromLatin1(kRequestQuit)); }),
    };
}

}  // namespace tavlo::bridge
