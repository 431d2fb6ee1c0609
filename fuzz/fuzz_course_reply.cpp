// The course task service's JSON replies: the task query and the reports.
#include "fuzz_support.h"
#include "sendo/core/course_service.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    using namespace sendo;
    const QByteArray json = fuzz::bytes(data, size);
    CourseTaskRecord record;
    if (course_service::parseTaskReply(json, &record)) {
        FUZZ_CHECK(record.nid >= 1);
        FUZZ_CHECK(record.courseId.size() > 2 && record.courseId.size() <= CourseTaskRecord::kCourseIdMax);
        FUZZ_CHECK(record.server.size() <= CourseTaskRecord::kServerMax);
        // A reply taken for the task is taken as a status too.
        FUZZ_CHECK(course_service::parseStatusReply(json));
    } else {
        FUZZ_CHECK(record.nid == CourseTaskRecord().nid);
    }
    course_service::parseStatusReply(json);
    return 0;
}
