// vesk_Quit: ends nothing itself; the page sends "requestQuit" through the
// query router with empty callbacks, and the browser closes its window.
#include "tavlo/bridge/page_binding.h"

namespace tavlo::bridge {

PageBinding quitBinding()
{
    PageBinding b(kQuit, Audience::AcademyPage, kLocked);
    b.call = [](CallRequest &) { return CallResult::query(QString::fromLatin1(kRequestQuit)); };
    return b;
}

}  // namespace tavlo::bridge
