#pragma once
// The course task record: what the launch address and the course service's
// task reply (cmd=14) tell about one upload slot.
#include <QString>

namespace sendo {

struct CourseTaskRecord
{
    // Longest texts the record holds (characters, without the NUL).
    static constexpr int kCourseIdMax = 63;
    static constexpr int kCourseNameMax = 255;
    static constexpr int kTemplateMax = 127;
    static constexpr int kServerMax = 63;
    static constexpr int kBasePathMax = 63;
    static constexpr int kHostMax = 63;
    static constexpr int kTokenMax = 127;

    int nid = 0;
    QString courseId;
    QString courseName;
    QString pathTemplate;
    int status = 0;
    int type = 0;
    int style = 0;
    int version = 0;
    QString server;  // saddr: host name or dotted IPv4 address
    int port = 0;    // sport
    QString basePath;  // spath
    int serverId = 0;  // spid
    QString serviceHost;
    int servicePort = 80;  // kept, not used
    QString token;
};

}  // namespace sendo
