/*
 * Checks a file's playing time against a limit and takes the measurements for a report. Both
 * checkDuration and measureForReport choose by lower-cased extension: "csf" goes to the caller's
 * CsfProber, which may be empty, and media files go to probeMedia, which reads them through
 * FFmpeg. The calls share no state apart from the one-time FFmpeg setup, and a failed probe shows
 * up as Unreadable in the check but as all zeros in the report.
 */
#include "sendo/core/media_probe.h"

#include "sendo/core/sendo_texts.h"

#include <QFileInfo>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/log.h>
}

#include <algorithm>
#include <cmath>
#include <mutex>

namespace sendo {
namespace {

// Entries must be lower case without a dot, because they are compared exactly with what
// fileExtension returns.
const QStringList &acceptedWithoutProbe()
{
    static const QStringList list = {"jpg", "png", "gif", "doc", "docx", "wps", "pdf", "rar",
                                     "zip", "txt", "ppt", "pptx", "et",  "xls", "xlsx", "dps"};
    return list;
}

// An extension in neither list ends as UnknownFormat. "csf" has to stay in this one, since
// checkDuration consults it before it branches to the csf prober.
const QStringList &mediaExtensions()
{
    static const QStringList list = {"avi", "wmv", "wmp",  "wm",  "asf", "rm",  "rmvb", "mpg", "mpeg", "mpe",
                                     "m1v", "m2v", "mpv2", "mp4", "flv", "csf", "mov",  "dat", "3gp",  "ts",
                                     "m4v", "m2ts", "qt",  "ogg", "vob", "mp3", "aac",  "wma", "wav"};
    return list;
}

bool isCsf(const QString &path)
{
    return fileExtension(path) == QLatin1String("csf");
}

}  // namespace

void initMediaProbe()
{
    static std::once_flag once;
    std::call_once(once, [] {
        // The level is global to the process, so it silences FFmpeg for other users of the library
        // too.
        av_log_set_level(AV_LOG_QUIET);  // the program writes no log
        avformat_network_init();
    });
}

QString fileExtension(const QString &path)
{
    // The folder part is dropped first, so a dot in a folder name does not count: "/a.b/movie"
    // gives an empty result, "/a/Clip.TS" gives "ts".
    const QString name = QFileInfo(path).fileName();
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? QString() : name.mid(dot + 1).toLower();
}

// Overwrites `result` at once, so after a failure it holds zeros and not an earlier file's values.
// Every exit after a successful open has to close the input.
bool probeMedia(const QString &path, ProbeResult *result)
{
    *result = ProbeResult{};
    const QByteArray utf8 = path.toUtf8();
    AVFormatContext *format = avformat_alloc_context();
    if (!format)
        return false;
    // On failure avformat_open_input frees the context itself.
    if (avformat_open_input(&format, utf8.constData(), nullptr, nullptr) < 0)
        return false;
    if (avformat_find_stream_info(format, nullptr) < 0) {
        avformat_close_input(&format);
        return false;
    }
    // A negative index means there is no video stream, as in an mp3. That is no failure: size and
    // frame rate stay 0 while bit rate and duration are still filled.
    const int index = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (index >= 0) {
        AVStream *stream = format->streams[index];
        const AVCodec *decoder = avcodec_find_decoder(stream->codecpar->codec_id);
        AVCodecContext *codec = decoder ? avcodec_alloc_context3(decoder) : nullptr;
        // The size is taken only from a decoder that opened; otherwise width, height and frame
        // rate keep their zeros and the probe still succeeds.
        if (codec && avcodec_parameters_to_context(codec, stream->codecpar) >= 0
            && avcodec_open2(codec, decoder, nullptr) >= 0) {
            result->width = codec->width;
            result->height = codec->height;
            const AVRational rate = stream->r_frame_rate;
            // A zero denominator gives 0, never a division by zero.
            const int fps = rate.den != 0 ? rate.num / rate.den : 0;
            // The rate is a whole number, cut and not rounded: 30000/1001 gives 29. A value of 500
            // or more, such as 90000/1, is replaced by 25.
            result->frameRate = fps >= 500 ? 25 : fps;
        }
        avcodec_free_context(&codec);
    }
    result->bitRate = float(format->bit_rate) / 1000.0;
    // FFmpeg counts container time in microseconds. An unknown duration is a large negative
    // number, which both callers raise to 0.
    result->duration = float(format->duration) / 1000000.0;
    avformat_close_input(&format);
    return true;
}

// The order of the tests matters: no limit, no dot in the name or a listed document type is
// accepted before the file is opened. Only then can an extension be unknown or a probe fail.
DurationCheck checkDuration(const QString &path, int maxSeconds, const CsfProber &csf)
{
    if (maxSeconds <= 0)
        return DurationCheck::Accepted;
    if (!QFileInfo(path).fileName().contains(QLatin1Char('.')))
        return DurationCheck::Accepted;
    const QString ext = fileExtension(path);
    if (acceptedWithoutProbe().contains(ext))
        return DurationCheck::Accepted;
    if (!mediaExtensions().contains(ext))
        return DurationCheck::UnknownFormat;
    qint64 seconds = 0;
    if (ext == QLatin1String("csf")) {
        CsfInfo info;
        // The empty prober is tested first because calling an empty std::function throws.
        if (!csf || !csf(path, &info))
            return DurationCheck::Unreadable;
        seconds = info.duration100ns / 10000000;
    } else {
        ProbeResult probe;
        if (!probeMedia(path, &probe))
            return DurationCheck::Unreadable;
        // Clamping comes before the cast, as converting a double outside the qint64 range is
        // undefined. Part seconds are dropped, so with a limit of 60 a file of 60.9 seconds passes
        // and one of 61 does not.
        seconds = qint64(std::floor(std::clamp(probe.duration, 0.0, 1e12)));
    }
    return seconds > maxSeconds ? DurationCheck::TooLong : DurationCheck::Accepted;
}

QString durationCheckMessage(DurationCheck check, int maxSeconds)
{
    switch (check) {
    case DurationCheck::Accepted:
        return {};
    case DurationCheck::UnknownFormat:
        return texts::kUnknownFormat;
    case DurationCheck::Unreadable:
        return texts::kMediaUnreadable;
    case DurationCheck::TooLong:
        // Seconds become minutes with one decimal: a limit of 90 is shown as "1.5".
        return texts::kTooLongFormat.arg(QString::asprintf("%.1f", maxSeconds / 60.0));
    }
    return {};
}

ReportMeasures measureForReport(const QString &path, const CsfProber &csf)
{
    ReportMeasures m;
    if (isCsf(path)) {
        CsfInfo info;
        if (!csf || !csf(path, &info))
            return m;
        for (const CsfStream &s : info.streams) {
            if (s.kind == 1) {
                m.width = s.width;
                m.height = s.height;
            } else if (s.kind == 4 && s.width > m.width) {
                m.width = s.width;
                m.height = s.height;
            }
            if (s.kind == 1 || s.kind == 4)
                m.bitRate += double(s.rate);
            else if (s.kind == 2)
                m.bitRate += double(s.rate) / 128.0;
        }
        m.frameRate = 25;
        m.duration = double(info.duration100ns / 10000000);
        return m;
    }
    ProbeResult probe;
    if (!probeMedia(path, &probe))
        return m;
    m.width = probe.width;
    m.height = probe.height;
    m.bitRate = probe.bitRate;
    m.frameRate = probe.frameRate;
    m.duration = std::max(0.0, probe.duration);
    return m;
}

}  // namespace sendo
