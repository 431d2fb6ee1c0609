#include "platform/desktop_session.h"

namespace platform {

void switchToDefaultDesktop()
{
    // One input desktop per session: already on it.
}

}  // namespace platform
