// vesk_StartupExamination(param, token, reserve): starts the exam program
// with the encrypted launch payload.
#include "tavlo/bridge/page_binding.h"

namespace tavlo::bridge {

PageBinding startupExaminationBinding()
{
    PageBinding b(kStartupExamination, Audience::AcademyPage, kLocked);
    b.call = [](CallRequest &r) {
        // A missing, extra or non-string argument refuses the call before startLaunch runs; the
        // direct variant leaves the type of its second argument unchecked.
        if (r.args.size() != 3 || !r.args.isString(0) || !r.args.isString(1) || !r.args.isString(2))
            return CallResult::invalidParameters();
        const TavloSettings &s = *r.services.settings;
        // Two pairs go in, examParamPair before examLaunchPair, where
        // startupExaminationDirectCommand takes only examLaunchPair.
        const LaunchCommand cmd = startupExaminationCommand(r.args.string(0), r.args.string(1), r.args.string(2),
                                                            s.examParamPair, s.examLaunchPair, r.services.places);
        return CallResult::of(startLaunch(cmd));
    };
    return b;
}

}  // namespace tavlo::bridge
