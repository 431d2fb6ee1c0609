#pragma once
// Media probing: the course's duration limit and the measurements sent with
// the resource report. "csf" files are measured by the outside probe
// component, every other media file by FFmpeg (container and stream
// information only; no frame is decoded).
#include <QString>

#include <functional>
#include <vector>

namespace sendo {

struct ProbeResult
{
    int width = 0;
    int height = 0;
    double frameRate = 0;
    double bitRate = 0;   // kbit/s
    double duration = 0;  // seconds
};

// The members "width", "height", "bitrate", "framerate", "duration" of the
// resource report.
struct ReportMeasures
{
    int width = 0;
    int height = 0;
    double bitRate = 0;
    double frameRate = 0;
    double duration = 0;
};

// What the outside probe component tells about a "csf" file.
struct CsfStream
{
    int kind = 0;  // 1 video, 2 audio, 4 picture
    int width = 0;
    int height = 0;
    qint64 rate = 0;
};
struct CsfInfo
{
    qint64 duration100ns = 0;
    std::vector<CsfStream> streams;
};
// Opens the file with the probe component; false when it cannot be created,
// opened or read.
using CsfProber = std::function<bool(const QString &path, CsfInfo *info)>;

// Registers FFmpeg's network layer once (the rest needs no registration
// with the library versions the suite builds against).
void initMediaProbe();

bool probeMedia(const QString &path, ProbeResult *result);

enum class DurationCheck { Accepted = 0, UnknownFormat = 1, Unreadable = 2, TooLong = 3 };

// The extension (after the last "."), lower-cased; empty without ".".
QString fileExtension(const QString &path);

DurationCheck checkDuration(const QString &path, int maxSeconds, const CsfProber &csf);
// The message shown for a refused file ("错误" box); empty for Accepted.
QString durationCheckMessage(DurationCheck check, int maxSeconds);

ReportMeasures measureForReport(const QString &path, const CsfProber &csf);

}  // namespace sendo
