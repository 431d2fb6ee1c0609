// The keyboard handed over on GNOME's Wayland session (mutter, every
// program a native Wayland client): the learner clicks a course page's
// upload link in tavlo, tavlo asks mutter for an activation token for the
// click and starts the uploader with it, the uploader's first window comes
// up with the token and the uploader has the keyboard.
//
// (mutter 43 also gives the keyboard to a new window that brings no token
// and no time stamp at all; the token is what lets it tell a window the
// learner asked for from one that pops up later, and what a window already
// on the screen needs to come to the front.)
//
// The learner clicks with a pointer inside mutter (the test kit's
// compositor devices). The uploader runs behind a few lines that note the
// token it was started with and keep its log; whether its window got the
// keyboard is what the program itself was told by the compositor.
#include "testing/road_env.h"

#include "testkit/compositor_keyboard.h"

#include <QFile>

using namespace e2e;

namespace {

// The upload link fills the page; it is followed once (the click is given
// until the uploader starts, and a later click must not start it again).
const char kCoursePage[] = R"HTML(<!doctype html><html><head><meta charset="utf-8"><title>课程资源</title>
<style>html,body{margin:0;height:100%}
a{position:fixed;left:0;top:0;right:0;bottom:0;display:flex;align-items:center;justify-content:center;font-size:32px}</style>
</head><body><a id="upload" href="duvi://127.0.0.1/upload?cid=C20871&amp;ntoken=t0k">上传资源：安全生产课程</a>
<script>
let started = false;
document.getElementById('upload').addEventListener('click', e => { if (started) e.preventDefault(); started = true; });
</script></body></html>)HTML";

class HandOverRoad : public Road
{
protected:
    void SetUp() override
    {
        Road::SetUp();
        const QStringList missing = testkit::TestDesktop::missing(testkit::DesktopKind::Mutter);
        ASSERT_TRUE(missing.isEmpty()) << "not installed: " << missing.join(' ').toStdString();
        m_mutter = std::make_unique<testkit::TestDesktop>(testkit::DesktopKind::Mutter);
        ASSERT_TRUE(m_mutter->start()) << m_mutter->errorString().toStdString();
        useDesktop(m_mutter.get());
    }

    QString tokenFile() const { return workDir() + QStringLiteral("/sendo.token"); }
    QString sendoLog() const { return workDir() + QStringLiteral("/sendo.log"); }

    // The uploader tavlo finds beside itself: the real one behind a few
    // lines that note its token and keep its standard error.
    void wrapUploader()
    {
        const QString sendo = installDir() + QStringLiteral("/sendo");
        ASSERT_TRUE(QFile::rename(sendo, sendo + QStringLiteral(".bin")));
        writeFile(sendo,
                  QStringLiteral("#!/bin/sh\nprintf '%s\\n' \"${XDG_ACTIVATION_TOKEN-unset}\" > '%1'\n"
                                 "exec '%2.bin' \"$@\" 2> '%3'\n")
                      .arg(tokenFile(), sendo, sendoLog())
                      .toUtf8(),
                  true);
    }

    std::unique_ptr<testkit::TestDesktop> m_mutter;
};

TEST_F(HandOverRoad, UploaderStartedByAClickInTheBrowserGetsTheKeyboard)
{
    loadScenario(QJsonObject{}, {{QStringLiteral("/learning/course.html"), QString::fromUtf8(kCoursePage)}});
    wrapUploader();
    QProcess *tavlo = startTavlo({academyPage(QStringLiteral("/learning/course.html"))});
    ASSERT_NE(tavlo, nullptr);
    testkit::CompositorKeyboard keys(desktop());
    ASSERT_TRUE(keys.start()) << keys.errorString().toStdString();

    // A click in the middle of the screen (on the browser's page), given
    // until the page is there and starts the uploader.
    const QSize screen = desktop().screenSize();
    ASSERT_TRUE(waitUntil(
        [&] {
            if (QFile::exists(tokenFile()))
                return true;
            keys.click(screen.width() / 2, screen.height() / 2);
            return waitUntil([&] { return QFile::exists(tokenFile()); }, 1000);
        },
        90000))
        << "the uploader was not started; " << keys.errorString().toStdString();
    ASSERT_TRUE(waitUntil([&] { return readFile(tokenFile()).endsWith('\n'); }, 10000));
    const QByteArray token = readFile(tokenFile()).trimmed();
    EXPECT_NE(token, "unset") << "started without an activation token";

    // The uploader's first window asks to come to the front with it, and
    // the compositor gives the uploader the keyboard.
    auto log = [&] { return QString::fromUtf8(readFile(sendoLog())); };
    EXPECT_TRUE(waitUntil([&] { return log().contains(QStringLiteral("the program has the keyboard")); }, 60000))
        << log().toStdString();
    EXPECT_TRUE(log().contains(QStringLiteral("with the starting program's token"))) << log().toStdString();
    EXPECT_EQ(tavlo->state(), QProcess::Running);
}

}  // namespace
