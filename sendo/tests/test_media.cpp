// The duration check and the report measurements on media files made by the
// ffmpeg command line.
#include "sendo/core/media_probe.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace sendo {
namespace {

// Makes small media files in one temporary folder kept for the suite and runs the duration check,
// the probe and the report measurements on them. silence() and video() go through make(), which
// calls the ffmpeg program; plain() writes given bytes where real media is not needed. For csf
// files the tests pass their own prober, which either fails or fills in the stream data.
// initMediaProbe() runs in the suite's set-up, ahead of the first probe.
class Media : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        s_dir = new QTemporaryDir;
        initMediaProbe();
    }
    static void TearDownTestSuite() { delete s_dir; }

    // Runs ffmpeg with `args` writing `name`; the path.
    static QString make(const QString &name, const QStringList &args)
    {
        const QString path = s_dir->filePath(name);
        // An existing file is returned as it is, so one name must stand for one set of arguments.
        if (QFile::exists(path))
            return path;
        QProcess p;
        p.start("ffmpeg", QStringList{"-v", "error", "-y"} + args + QStringList{path});
        // EXPECT and not ASSERT, because ASSERT returns without a value and cannot be used in a
        // function that returns a path.
        EXPECT_TRUE(p.waitForFinished(60000)) << "ffmpeg did not finish";
        EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
        return path;
    }
    static QString silence(const QString &name, const QString &seconds)
    {
        // 8000 one-byte samples per second make the length exact: 600.9 s are 4807200 bytes of
        // sound.
        return make(name, {"-f", "lavfi", "-i", "anullsrc=r=8000:cl=mono", "-t", seconds, "-c:a", "pcm_u8"});
    }
    static QString video(const QString &name, int rate)
    {
        return make(name, {"-f", "lavfi", "-i", QString("color=c=red:s=64x48:r=%1").arg(rate), "-t", "2", "-c:v",
                           "mpeg4", "-b:v", "200k"});
    }
    static QString plain(const QString &name, const QByteArray &content)
    {
        const QString path = s_dir->filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(content);
        // The QFile closes on leaving the function, so the content is flushed before the caller
        // opens the path.
        return path;
    }

    static QTemporaryDir *s_dir;
};
QTemporaryDir *Media::s_dir = nullptr;

TEST_F(Media, DurationLimitTakesWholeSeconds)
{
    ASSERT_FALSE(QStandardPaths::findExecutable("ffmpeg").isEmpty()) << "ffmpeg is needed (scripts/install-deps.sh)";
    // The fraction is dropped before comparing: 600.9 counts as 600 and passes a limit of 600,
    // while 601.0 does not.
    const QString under = silence("under.wav", "600.9");
    const QString over = silence("over.wav", "601.0");
    const CsfProber noCsf;
    EXPECT_EQ(checkDuration(under, 600, noCsf), DurationCheck::Accepted);
    EXPECT_EQ(checkDuration(over, 600, noCsf), DurationCheck::TooLong);
    EXPECT_EQ(durationCheckMessage(DurationCheck::TooLong, 600),
              QStringLiteral("视频文件时长超出限制，视频最大时长 10.0 分钟。"));
    // A length equal to the limit is accepted, and a limit of 0 on the next line means none.
    EXPECT_EQ(checkDuration(over, 601, noCsf), DurationCheck::Accepted);
    EXPECT_EQ(checkDuration(over, 0, noCsf), DurationCheck::Accepted);
}

TEST_F(Media, ExtensionsDecideWhatIsProbed)
{
    const QString junk = plain("broken.mp4", QByteArray(3000, 'x'));
    const QString xyz = plain("file.xyz", "x");
    const QString pdf = plain("Doc.PDF", "not a pdf at all");
    const QString bare = plain("noextension", "x");
    const CsfProber failingCsf = [](const QString &, CsfInfo *) { return false; };
    const QString csf = plain("clip.csf", "x");
    // The extension decides, not the content: Doc.PDF holds no PDF yet passes, in capitals too,
    // and so does a name without an extension. broken.mp4 is really probed and fails, and clip.csf
    // fails because its prober returns false.
    const struct
    {
        QString path;
        int max;
        DurationCheck expected;
    } rows[] = {
        {xyz, 0, DurationCheck::Accepted},  // no limit: not even looked at
        {xyz, 600, DurationCheck::UnknownFormat},
        {pdf, 600, DurationCheck::Accepted},
        {bare, 600, DurationCheck::Accepted},
        {junk, 600, DurationCheck::Unreadable},
        {csf, 600, DurationCheck::Unreadable},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.path.toStdString());
        EXPECT_EQ(checkDuration(r.path, r.max, failingCsf), r.expected);
    }
    EXPECT_EQ(durationCheckMessage(DurationCheck::UnknownFormat, 600), QStringLiteral("无法识别的视频文件格式！"));
    EXPECT_EQ(durationCheckMessage(DurationCheck::Unreadable, 600), QStringLiteral("视频文件格式信息分析错误！"));

    // csf files go through the probe component: 100-ns units, whole seconds.
    const CsfProber csfOf = [](const QString &, CsfInfo *info) {
        info->duration100ns = 6009000000;  // 600.9 s
        // Four streams with different pictures and rates. The report must choose 1024x768, neither
        // the 640x360 listed before it nor the 320x200 after it.
        info->streams = {{2, 0, 0, 1280}, {1, 640, 360, 800}, {4, 1024, 768, 100}, {4, 320, 200, 50}};
        return true;
    };
    EXPECT_EQ(checkDuration(csf, 600, csfOf), DurationCheck::Accepted);
    EXPECT_EQ(checkDuration(csf, 599, csfOf), DurationCheck::TooLong);
    const ReportMeasures m = measureForReport(csf, csfOf);
    EXPECT_EQ(m.width, 1024);
    EXPECT_EQ(m.height, 768);
    // The 1280 of the first stream is divided by 128 and the other rates are added as they are:
    // 800 + 100 + 50 + 10 = 960.
    EXPECT_DOUBLE_EQ(m.bitRate, 800 + 100 + 50 + 1280 / 128.0);
    // The prober supplies no frame rate, so the report uses 25.
    EXPECT_DOUBLE_EQ(m.frameRate, 25);
    EXPECT_DOUBLE_EQ(m.duration, 600);
}

TEST_F(Media, ProbeMeasuresPictureRateAndDuration)
{
    const QString normal = video("v30.mp4", 30);
    const QString fast = video("v1000.mp4", 1000);
    ProbeResult r;
    ASSERT_TRUE(probeMedia(normal, &r));
    EXPECT_EQ(r.width, 64);
    EXPECT_EQ(r.height, 48);
    EXPECT_DOUBLE_EQ(r.frameRate, 30);
    EXPECT_NEAR(r.duration, 2.0, 0.05);
    // The encoder settles the exact rate, so the test asks just for one above 0.
    EXPECT_GT(r.bitRate, 0);

    ASSERT_TRUE(probeMedia(fast, &r));
    EXPECT_DOUBLE_EQ(r.frameRate, 25);  // 1000/1 is taken as 25

    // An audio file has no picture: its rate stays 0.
    ASSERT_TRUE(probeMedia(silence("short.wav", "1.5"), &r));
    EXPECT_EQ(r.width, 0);
    EXPECT_DOUBLE_EQ(r.frameRate, 0);
    EXPECT_NEAR(r.duration, 1.5, 0.01);

    const ReportMeasures m = measureForReport(normal, {});
    EXPECT_EQ(m.width, 64);
    EXPECT_DOUBLE_EQ(m.frameRate, 30);
    // A text file is not measured and gives zeros, not an error.
    const ReportMeasures none = measureForReport(plain("notes.txt", "hello"), {});
    EXPECT_EQ(none.width, 0);
    EXPECT_DOUBLE_EQ(none.bitRate, 0);
    EXPECT_DOUBLE_EQ(none.duration, 0);
    EXPECT_FALSE(probeMedia(s_dir->filePath("missing.mp4"), &r));
}

}  // namespace
}  // namespace sendo
