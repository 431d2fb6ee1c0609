#pragma once
// The launch address of the uploader ("duvi://host/...?cid=..&ntoken=..")
// and the checks made before the course service is asked.
#include <QString>

namespace sendo {

// Every "%" with the (up to) two characters after it becomes one UTF-16
// unit whose value is those characters read as a hexadecimal number;
// every other character, "+" included, stays. A unit of value 0 ends the
// text.
QString decodeLaunchText(const QString &text);

struct LaunchParams
{
    QString host;
    int port = 80;
    QString courseId;  // cid
    QString token;     // ntoken
    QString format;
    int maxDuration = 0;  // seconds
    int level = 1;        // v
};

enum class LaunchCheck { Ok, BadParameters, LevelTooLow };

// The first uploader level the launch refuses as "too low".
constexpr int kRefusedLevel = 13;
// Longest launch text the program accepts (the shared launch buffer).
constexpr int kMaxLaunchText = 2047;

// Decodes and splits `rawText` and checks it; `params` is filled when the
// result is Ok. The message to show for a failure is launchCheckMessage().
LaunchCheck readLaunch(const QString &rawText, LaunchParams *params);
QString launchCheckMessage(LaunchCheck check);

}  // namespace sendo
