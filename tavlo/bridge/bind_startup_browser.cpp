// vesk_StartupBrowser(url, unused): starts the sibling browser edition with
// the address.
#include "tavlo/bridge/page_binding.h"

namespace tavlo::bridge {

PageBinding startupBrowserBinding()
{
    PageBinding b(kStartupBrowser, Audience::AcademyPage, kLocked);
    b.call = [](CallRequest &r) {
        if (r.args.size() != 2 || !r.args.isString(0))
            return CallResult::invalidParameters();
        return CallResult::of(startLaunch(startupBrowserCommand(r.args.string(0), r.services.places)));
    };
    return b;
}

}  // namespace tavlo::bridge
