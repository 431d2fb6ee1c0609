// The exam client.
#include "exam_client.h"

int main(int argc, char **argv) { return provka::runExamClient(argc, argv); }
