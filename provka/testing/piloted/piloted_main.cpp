// The exam client driven by its autopilot when PROVKA_AUTOPILOT names a
// script: the test build of provka.
#include "exam_client.h"
#include "provka/testing/piloted/autopilot.h"

int main(int argc, char **argv) { return provka::runExamClient(argc, argv, &provka::Autopilot::startFromEnvironment); }
