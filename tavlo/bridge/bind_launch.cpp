// The functions that start other programs: the sibling browser edition, the
// exam program and the updater.
#include "tavlo/bridge/page_binding.h"
#include "tavlo/core/update_check.h"

namespace tavlo::bridge {

std::vector<PageBinding> launchBindings()
{
    const auto academy = Audience::LaunchingPage;
    return {
        // vesk_AutoUpdate: starts the updater; its arguments are not examined.
        // Only read-only: a page may hide or delete it.
        PageBinding::function(
            kAutoUpdate, academy, nullptr,
            [](CallRequest &r) {
                StartUpdater(*r.services.settings, r.services.rensaPath, r.services.updaterFolder);
                return CallResult::undefined();
            },
            kReadOnly),
        // vesk_StartupBrowser(url, unused): the sibling browser edition with
        // the address.
        PageBinding::function(kStartupBrowser, academy, "s*",
                              [](CallRequest &r) {
                                  return CallResult::of(
                                      startLaunch(startupBrowserCommand(r.args.string(0), r.services.places)));
                              }),
        // vesk_StartupExamination(param, token, reserve): the exam program
        // with the encrypted launch payload.
        PageBinding::function(kStartupExamination, academy, "sss",
                              [](CallRequest &r) {
                                  const TavloSettings &s = *r.services.settings;
                                  return CallResult::of(startLaunch(startupExaminationCommand(
                                      r.args.string(0), r.args.string(1), r.args.string(2), s.examParamPair,
                                      s.examLaunchPair, r.services.places)));
                              }),
        // vesk_StartupExaminationDirect(text, unused): the exam program with
        // the text encrypted by the exam launch pair.
        PageBinding::function(kStartupExaminationDirect, academy, "s*",
                              [](CallRequest &r) {
                                  return CallResult::of(startLaunch(startupExaminationDirectCommand(
                                      r.args.string(0), r.services.settings->examLaunchPair, r.services.places)));
                              }),
    };
}

}  // namespace tavlo::bridge
