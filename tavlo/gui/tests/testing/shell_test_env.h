#pragma once
// What the main window's tests share: one profile with the page functions
// for the whole program, scripted prompt answers with their log, and a
// frame on the test settings.
#include "common/prompt.h"
#include "tavlo/bridge/page_bridge.h"
#include "tavlo/engine/engine_profile.h"
#include "tavlo/gui/main_frame.h"
#include "tavlo/gui/tavlo_view.h"
#include "tavlo/testing/engine_test_env.h"

#include <QDir>
#include <QFile>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QWebEngineProfile>

namespace tavlo::testing {

class ShellTestEnv
{
public:
    static ShellTestEnv &instance()
    {
        static ShellTestEnv env;
        return env;
    }

    TavloSettings &settings() { return m_settings; }
    QWebEngineProfile *profile() const { return m_profile; }
    bridge::PageBridge *bridge() const { return m_bridge.get(); }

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
        m_settings.m_strModule = QStringLiteral("Tavlo");
        m_settings.m_strType = QStringLiteral("Tavlo");
        m_settings.m_strHomePage = EngineTestEnv::https(kTrustedHost, "/learning/home.html").toString();
        env.serve("/learning/home.html", "<!doctype html><meta charset=\"utf-8\"><title>主页</title><p>home</p>");
        bridge::BridgeServices services;
        services.settings = &m_settings;
        m_bridge = std::make_unique<bridge::PageBridge>(services);
        m_profile = engine::createTavloProfile(m_bridge.get(), nullptr);
    }

    QTemporaryDir m_dir;
    TavloSettings m_settings;
    std::unique_ptr<bridge::PageBridge> m_bridge;
    QWebEngineProfile *m_profile = nullptr;
};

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
