// Broken media files that FFmpeg cannot read, made in the test from a good
// one: the duration check ends in the unreadable-file message, the report
// measurements are all 0, and nothing crashes.
#include "sendo/core/media_probe.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace sendo {
namespace {

QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The four-character box `type` of an MP4 file, or -1.
qsizetype boxAt(const QByteArray &mp4, const char *type) { return mp4.indexOf(type) - 4; }

TEST(BrokenMedia, FilesFfmpegCannotReadEndInTheUnreadableMessage)
{
    ASSERT_FALSE(QStandardPaths::findExecutable("ffmpeg").isEmpty()) << "ffmpeg is needed (scripts/install-deps.sh)";
    initMediaProbe();
    QTemporaryDir dir;
    const QString good = dir.filePath("good.mp4");
    QProcess ffmpeg;
    ffmpeg.start("ffmpeg", {"-v", "error", "-y", "-f", "lavfi", "-i", "color=c=blue:s=64x48:r=10", "-t", "2", "-c:v",
                            "mpeg4", good});
    ASSERT_TRUE(ffmpeg.waitForFinished(60000));
    ASSERT_EQ(ffmpeg.exitCode(), 0) << ffmpeg.readAllStandardError().toStdString();
    const QByteArray mp4 = readAll(good);
    const qsizetype moov = boxAt(mp4, "moov");
    const qsizetype mdat = boxAt(mp4, "mdat");
    ASSERT_GT(moov, 0);
    ASSERT_GT(mdat, 0);
    // The control: the good file is read.
    EXPECT_EQ(checkDuration(good, 600, {}), DurationCheck::Accepted);
    EXPECT_EQ(measureForReport(good, {}).width, 64);

    QByteArray noIndex = mp4;  // the index box renamed to one nobody reads
    noIndex.replace(moov + 4, 4, "skip");
    QByteArray wavHeader("RIFF\xff\xff\xff\x7fWAVEfmt \x10\0\0\0", 20);
    wavHeader += QByteArray(16, '\xff') + "data" + QByteArray(4, '\xff');
    const struct
    {
        const char *name;
        QByteArray bytes;
    } rows[] = {
        {"empty.mp4", {}},
        {"cut-before-index.mp4", mp4.left(moov)},
        {"index-renamed.mp4", noIndex},
        {"cut-in-first-box.mp4", mp4.left(20)},
        {"header-only.wav", wavHeader.left(12)},
        {"random.avi", QByteArray(64 * 1024, '\x5a')},
        {"bad-format.wav", wavHeader},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        const QString path = dir.filePath(row.name);
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_EQ(f.write(row.bytes), row.bytes.size());
        f.close();
        const DurationCheck check = checkDuration(path, 600, {});
        EXPECT_EQ(check, DurationCheck::Unreadable);
        EXPECT_EQ(durationCheckMessage(check, 600), QStringLiteral("视频文件格式信息分析错误！"));
        const ReportMeasures m = measureForReport(path, {});
        EXPECT_EQ(m.width, 0);
        EXPECT_EQ(m.height, 0);
        EXPECT_EQ(m.duration, 0);
        EXPECT_EQ(m.bitRate, 0);
    }
}

}  // namespace
}  // namespace sendo
