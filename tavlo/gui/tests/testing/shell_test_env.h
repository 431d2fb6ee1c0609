#pragma once
// What the main window's tests share: one profile with the page functions
// for the whole program, scripted prompt answers with their log, and a
// frame on the test settings.
#include "common/prompt.h"
#include "tavlo/engine/engine_profile.h"
#include "tavlo/gui/main_frame.h"
#include "tavlo/gui/tavlo_view.h"
#include "tavlo/testing/bridged_profile.h"
#include "tavlo/testing/engine_test_env.h"

#include <QDir>
#include <QSize>
#include <QFile>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QWebEngineProfile>

#include <memory>

namespace tavlo::testing {

using gui::CMainFrame;
using gui::CTavloView;

class ShellTestEnv
{
public:
    static ShellTestEnv &instance()
    {
        static ShellTestEnv env;
        return env;
    }

    TavloSettings &settings() { return m_profile->settings(); }
    QWebEngineProfile *profile() const { return m_profile->profile(); }
    bridge::PageBridge *bridge() const { return m_profile->bridge(); }

    // Questions take `answers` in order (then the negative answer); every
    // prompt is logged.
    void scriptAnswers(const QStringList &answers)
    {
        QFile f(m_dir.filePath("answers"));
        f.open(QIODevice::WriteOnly | QIODevice::Truncate);
        f.write(answers.join('\n').toUtf8() + "\n");
        f.close();
        QFile::remove(m_dir.filePath("prompts.log"));
        suite::resetScriptedAnswers();
    }
    // The prompts so far: caption TAB text TAB answer.
    QStringList prompts() const
    {
        QFile f(m_dir.filePath("prompts.log"));
        if (!f.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(f.readAll()).split('\n', Qt::SkipEmptyParts);
    }

    static QString screenshotDir()
    {
        const QString folder = QStringLiteral(SUITE_BIN_DIR "/../screenshots/tavlo");
        QDir().mkpath(folder);
        return folder;
    }

private:
    ShellTestEnv()
    {
        EngineTestEnv &env = EngineTestEnv::instance();
        ensureEngineApp();
        qputenv("SUITE_PROMPT_ANSWERS", m_dir.filePath("answers").toLocal8Bit());
        qputenv("SUITE_PROMPT_LOG", m_dir.filePath("prompts.log").toLocal8Bit());
        scriptAnswers({});
        m_profile = std::make_unique<BridgedProfile>();
        TavloSettings &s = m_profile->settings();
        s.m_strModule = QStringLiteral("Tavlo");
        s.m_strType = QStringLiteral("Tavlo");
        s.m_strHomePage = EngineTestEnv::https(kTrustedHost, "/learning/home.html").toString();
        env.serve("/learning/home.html", "<!doctype html><meta charset=\"utf-8\"><title>主页</title><p>home</p>");
    }

    QTemporaryDir m_dir;
    std::unique_ptr<BridgedProfile> m_profile;
};

// A main frame on the test settings and profile, shown; `options` add
// what the test needs (the settings are the environment's unless given).
inline std::unique_ptr<gui::CMainFrame> makeShellFrame(gui::ShellOptions options = {}, const QSize &size = {900, 600})
{
    if (!options.settings)
        options.settings = &ShellTestEnv::instance().settings();
    auto frame = std::make_unique<gui::CMainFrame>(ShellTestEnv::instance().profile(), LaunchPlaces{}, options);
    if (size.isValid())
        frame->resize(size);
    frame->show();
    return frame;
}

// An address on the academy's trusted host (the simulator serves it).
inline QString trusted(const char *path) { return EngineTestEnv::https(kTrustedHost, path).toString(); }

// Waits until `v` shows the page titled `title` and is done loading.
inline bool pageLoaded(gui::CTavloView *v, const QString &title, int ms = 30000)
{
    return waitFor([&] { return v->pageTitle() == title && !v->page()->isLoading(); }, ms);
}

// Loads of `view` that started so far.
struct LoadCounter
{
    explicit LoadCounter(QWebEngineView *view)
    {
        QObject::connect(view, &QWebEngineView::loadStarted, &m_guard, [this] { ++started; });
    }
    int started = 0;

private:
    QObject m_guard;
};

}  // namespace tavlo::testing
