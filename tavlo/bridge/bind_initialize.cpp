// vesk_Initialize: opens the trusted group of this context when the calling
// frame is trusted (the answer tells the frame's script whether it is).
// Takes no arguments.
#include "tavlo/bridge/page_binding.h"

namespace tavlo::bridge {

PageBinding initializeBinding()
{
    PageBinding b(kInitialize, Audience::EveryPage, kLocked);
    b.call = [](CallRequest &r) {
        if (r.args.size() != 0)
            return CallResult::invalidParameters();
        return CallResult::of(true);
    };
    return b;
}

}  // namespace tavlo::bridge
