/*
 * Defines the logging category that users of the header share.
 */
#include "provka/core/exam_log.h"

Q_LOGGING_CATEGORY(lcExam, "provka.exam")
