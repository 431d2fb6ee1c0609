#pragma once
// The exam client's whole run, from its application object to the end of
// its event loop: what main() does. `beforeLaunch`, when given, runs once
// the application and its first window exist, before the launch is handled
// (a test build of the client starts its driver there); the installed
// program passes none.

namespace provka {

int runExamClient(int argc, char **argv, void (*beforeLaunch)() = nullptr);

}  // namespace provka
