// vesk_StartupExaminationDirect(text, unused): starts the exam program with
// the text encrypted by the exam launch pair.
#include "tavlo/bridge/page_binding.h"

namespace tavlo::bridge {

PageBinding startupExaminationDirectBinding()
{
    PageBinding b(kStartupExaminationDirect, Audience::AcademyPage, kLocked);
    b.call = [](CallRequest &r) {
        if (r.args.size() != 2 || !r.args.isString(0))
            return CallResult::invalidParameters();
        const LaunchCommand cmd =
            startupExaminationDirectCommand(r.args.string(0), r.services.settings->examLaunchPair, r.services.places);
        return CallResult::of(startLaunch(cmd));
    };
    return b;
}

}  // namespace tavlo::bridge
