#pragma once
// Window tests that run in the test's own process on a real X server: the
// kit's bare desktop, started once for the program before its application
// object is made, with this process pointed at it (DISPLAY, the xcb
// platform). It lives until the program ends.
//
//   static void SetUpTestSuite()
//   {
//       QString error;
//       ASSERT_NE(tavlo::testing::ownXServer(&error), nullptr) << error.toStdString();
//       tavlo::testing::ensureEngineApp();
//   }
//   testkit::DesktopInput input(*tavlo::testing::ownXServer());
#include "testkit/test_desktop.h"

#include <QString>

namespace tavlo::testing {

// The program's X server; null with `error` when it cannot be had (a tool
// missing, the server not starting). xdotool is checked too: the tests
// give their input through it.
testkit::TestDesktop *ownXServer(QString *error = nullptr);

}  // namespace tavlo::testing
