// vesk_LocalIPAddress([n]): the n-th local IPv4 address (n = 0 when absent),
// "" when there is none at that index.
#include "tavlo/bridge/page_binding.h"

namespace tavlo::bridge {

PageBinding localIpAddressBinding()
{
    PageBinding b(kLocalIPAddress, Audience::EveryPage, kLocked);
    b.call = [](CallRequest &r) {
        int n = 0;
        if (r.args.size() == 1) {
            if (!r.args.isInt(0))
                return CallResult::invalidParameters();
            n = r.args.toInt(0);
        } else if (r.args.size() != 0) {
            return CallResult::invalidParameters();
        }
        return CallResult::of(n < 0 ? QString() : localIpAddress(n));
    };
    return b;
}

}  // namespace tavlo::bridge
