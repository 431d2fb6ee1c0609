// vesk_AutoUpdate: starts the updater; its arguments are not examined.
#include "tavlo/bridge/page_binding.h"
#include "tavlo/core/update_check.h"

namespace tavlo::bridge {

PageBinding autoUpdateBinding()
{
    PageBinding b(kAutoUpdate, Audience::AcademyPage, kReadOnly);
    b.call = [](CallRequest &r) {
        StartUpdater(*r.services.settings, r.services.rensaPath, r.services.updaterFolder);
        return CallResult::undefined();
    };
    return b;
}

}  // namespace tavlo::bridge
