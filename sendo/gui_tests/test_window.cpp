// The main window offscreen against the simulator: launches and their
// messages, the course and options dialogs, rows, buttons, status texts,
// hiding, the exit question.
#include "common/prompt.h"
#include "platform/registry.h"
#include "sendo/components/component_loader.h"
#include "sendo/core/sendo_paths.h"
#include "sendo/core/task_file.h"
#include "sendo/gui/file_filters.h"
#include "sendo/gui/sendo_dialog.h"
#include "sendo/gui/sendo_option_dialog.h"
#include "sendo/gui/sendo_task_dialog.h"
#include "sendo_testing.h"
#include "testing/gui_app.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QProcess>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <deque>

namespace {

using namespace sendo::testing;

struct Prompt
{
    QString caption, text;
};

class Window : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        s_library = startWindowTests("sendo_window_test");
        ASSERT_NE(s_library, nullptr);
    }

    void SetUp() override
    {
        m_sim = std::make_unique<SimHarness>();
        suite::setPromptBackend([this](const suite::PromptRequest &r) {
            m_prompts.push_back({r.caption, r.text});
            return scriptedAnswer(r, m_answers);
        });
        CSendoTaskDialog::setPickers([this](QWidget *, const QString &, const QStringList &filters) {
            m_lastFilters = filters;
            return m_pick;
        }, [this](QWidget *, const QString &title) {
            m_folderTitle = title;
            return m_pickFolder;
        });
        m_window = std::make_unique<CSendoDialog>(s_library);
        m_window->show();
    }
    void TearDown() override
    {
        m_window.reset();
        suite::setPromptBackend({});
        m_sim.reset();
    }

    template <class T>
    T *child(const char *name) const
    {
        return m_window->findChild<T *>(QLatin1String(name));
    }
    QPushButton *button(const char *name) const { return child<QPushButton>(name); }
    QString text(const char *name) const { return child<QLabel>(name)->text(); }
    QTreeWidget *list() const { return m_window->taskList(); }

    // Runs `work` on the course dialog once it is open, then the launch.
    void launch(const QString &address, const std::function<void(CSendoTaskDialog *)> &work = {})
    {
        bool seen = false;
        QTimer poll;
        poll.setInterval(20);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            auto *d = qobject_cast<CSendoTaskDialog *>(QApplication::activeModalWidget());
            if (!d || seen)
                return;
            seen = true;
            if (work)
                work(d);
            else
                d->reject();
        });
        poll.start();
        m_window->handleLaunch(address);
    }
    QString address(const QString &extra = {}) const
    {
        return "duvi://127.0.0.1/upload?cid=C20871&ntoken=t0k" + extra;
    }
    QStringList prompts() const
    {
        QStringList out;
        for (const Prompt &p : m_prompts)
            out << p.caption + "|" + p.text;
        return out;
    }
    int uploadFile(const QString &name, const QByteArray &content, const QString &extra = {})
    {
        m_pick = m_sim->file("src/" + name);
        writeFile(m_pick, content);
        launch(address(extra), [](CSendoTaskDialog *d) {
            d->findChild<QPushButton *>("btnFile")->click();
            d->findChild<QPushButton *>("btnUpload")->click();
        });
        return m_window->queue().tasks().empty() ? -1 : m_window->queue().tasks().back()->id;
    }

    static qrres::ComponentLibrary *s_library;
    std::unique_ptr<SimHarness> m_sim;
    std::unique_ptr<CSendoDialog> m_window;
    std::vector<Prompt> m_prompts;
    std::deque<suite::PromptAnswer> m_answers;
    QString m_pick, m_pickFolder, m_folderTitle;
    QStringList m_lastFilters;
};
qrres::ComponentLibrary *Window::s_library = nullptr;

TEST_F(Window, LaunchesThatStopWithTheirMessage)
{
    const QString bad = QStringLiteral("错误|资源上传参数无效，请联系管理员！");
    const struct
    {
        QString address;
        std::string scenario;
        QString prompt;
    } rows[] = {
        {"http://127.0.0.1/upload?cid=C1", "{}", bad},
        {"duvi://127.0.0.1/upload?cid=C1&v=13", "{}", QStringLiteral("错误|当前上传组件版本太低，请重新下载最新版本！")},
        {address(), R"({"course": {"cmd14": {"body": {"errcode": 0, "items": [{"nid": 1, "courseid": "C20871"}, {"nid": 2, "courseid": "C20872"}]}}}})",
         QStringLiteral("错误|获取资源上传任务信息失败！")},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.address.toStdString());
        m_prompts.clear();
        m_sim->scenario(r.scenario);
        launch(r.address);
        EXPECT_EQ(prompts(), QStringList{r.prompt});
        EXPECT_FALSE(m_window->launchInProgress());
    }
    EXPECT_TRUE(m_window->queue().tasks().empty());

    // An empty path template, and a file that is too long for the course.
    m_prompts.clear();
    m_sim->scenario(R"({"course": {"cmd14": {"body": {"errcode": 0, "items": [{"nid": 1, "courseid": "C20871", "saddr": "127.0.0.1"}]}}}})");
    uploadFile("doc.pdf", "pdf");
    EXPECT_EQ(prompts(), QStringList{QStringLiteral("错误|资源上传路径格式无效，请联系管理员！")});
    m_sim->scenario("{}");
    m_prompts.clear();
    QProcess ffmpeg;
    const QString longClip = m_sim->file("src/long.wav");
    QDir().mkpath(m_sim->file("src"));
    ffmpeg.start("ffmpeg", {"-v", "error", "-y", "-f", "lavfi", "-i", "anullsrc=r=8000:cl=mono", "-t", "601", "-c:a", "pcm_u8", longClip});
    ASSERT_TRUE(ffmpeg.waitForFinished(60000));
    m_pick = longClip;
    launch(address("&maxduration=600"), [](CSendoTaskDialog *d) {
        d->findChild<QPushButton *>("btnFile")->click();
        d->findChild<QPushButton *>("btnUpload")->click();
    });
    EXPECT_EQ(prompts(), QStringList{QStringLiteral("错误|视频文件时长超出限制，视频最大时长 10.0 分钟。")});
    EXPECT_TRUE(m_window->queue().tasks().empty());
}

TEST_F(Window, AFileLaunchQueuesReportsAndUploads)
{
    EXPECT_EQ(text("txtRemotePath"), QStringLiteral("未选择"));
    for (const char *n : {"txtRemainTime", "txtRate", "txtLocalFile", "txtStatistics"})
        EXPECT_EQ(text(n), "N/A");
    for (const char *n : {"btnUp", "btnDown", "btnStart", "btnPause", "btnDelete"})
        EXPECT_FALSE(button(n)->isEnabled()) << n;
    EXPECT_FALSE(button("btnTest")->isVisible());

    // The task as its row comes: the window's timer may start it before
    // this test looks again.
    QString stateWhenShown, percentWhenShown;
    QAbstractItemModel *model = list()->model();
    QObject::connect(model, &QAbstractItemModel::rowsInserted, m_window.get(), [&](const QModelIndex &, int first, int) {
        const int taskId = model->index(first, CSendoDialog::ColState).data(Qt::UserRole).toInt();
        if (const sendo::TransferTask *t = m_window->queue().task(taskId)) {
            stateWhenShown = sendo::stateText(t->state);
            percentWhenShown = QStringLiteral("%1%").arg(t->percent);
        }
    });
    const QByteArray content = randomBytes(900 * 1024, 21);
    const int id = uploadFile("lesson.pdf", content);
    ASSERT_GE(id, 0);
    EXPECT_TRUE(m_prompts.empty()) << prompts().join('\n').toStdString();
    ASSERT_EQ(list()->topLevelItemCount(), 1);
    QTreeWidgetItem *row = list()->topLevelItem(0);
    EXPECT_EQ(stateWhenShown, QStringLiteral("排队"));
    EXPECT_EQ(percentWhenShown, "0%");
    EXPECT_EQ(row->text(CSendoDialog::ColCourse), QStringLiteral("测试课程"));
    EXPECT_EQ(row->text(CSendoDialog::ColServer), QString("127.0.0.1:%1").arg(m_sim->server().httpsPort()));
    EXPECT_EQ(row->text(CSendoDialog::ColRemotePath), "files/C208/lesson.pdf");

    // The resource report went out with the file's size and name.
    const auto calls = m_sim->server().calls("course");
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[1].command, "16");
    EXPECT_NE(calls[1].args[2].find("\"filesize\":921600,\"path\":\"lesson.pdf\""), std::string::npos);
    EXPECT_NE(calls[1].args[2].find("\"ext\":\"pdf\""), std::string::npos);

    list()->setCurrentItem(row);
    EXPECT_FALSE(button("btnUp")->isEnabled());  // the first and the last task
    EXPECT_FALSE(button("btnDown")->isEnabled());
    EXPECT_TRUE(button("btnDelete")->isEnabled());
    EXPECT_FALSE(button("btnStart")->isEnabled());

    ASSERT_TRUE(waitFor([&] { return row->text(CSendoDialog::ColState) == QStringLiteral("完成"); }, 30000))
        << row->text(0).toStdString();
    EXPECT_EQ(readFile(m_sim->stored("files/C208/lesson.pdf")), content);
    EXPECT_EQ(row->text(CSendoDialog::ColProgress), "100%");
    EXPECT_EQ(row->data(CSendoDialog::ColProgress, Qt::UserRole + 1).toInt(), 100);
    EXPECT_TRUE(button("btnDelete")->isEnabled());
    EXPECT_FALSE(button("btnPause")->isEnabled());
    EXPECT_EQ(text("txtRemotePath"), QStringLiteral("未选择"));  // nothing left to send
}

TEST_F(Window, RowsButtonsAndStatusWhileUploading)
{
    sendo::SendoSettings s = m_window->queue().settings();
    s.maxSpeed = 20;  // KB/s
    m_window->queue().setSettings(s);
    const int first = uploadFile("one.mp3", randomBytes(400 * 1024, 22));
    const int second = uploadFile("two.mp3", randomBytes(400 * 1024, 23));
    ASSERT_EQ(list()->topLevelItemCount(), 2);
    ASSERT_TRUE(waitFor([&] {
        const auto *t = m_window->queue().task(first);
        return t->state == sendo::kStateUploading && t->entries[0].transferred > 0;
    }));
    // The same file again: no second task, but reported again. Another
    // file for that remote path is refused while the first one uploads.
    m_sim->server().clearCalls();
    m_prompts.clear();
    m_pick = m_sim->file("src/one.mp3");
    launch(address(), [](CSendoTaskDialog *d) {
        d->findChild<QPushButton *>("btnFile")->click();
        d->findChild<QPushButton *>("btnUpload")->click();
    });
    EXPECT_EQ(list()->topLevelItemCount(), 2);
    ASSERT_EQ(m_sim->server().calls("course").size(), 2u);
    EXPECT_EQ(m_sim->server().calls("course")[1].command, "16");
    EXPECT_TRUE(m_prompts.empty());
    m_pick = m_sim->file("elsewhere/one.mp3");
    writeFile(m_pick, "other bytes");
    launch(address(), [](CSendoTaskDialog *d) {
        d->findChild<QPushButton *>("btnFile")->click();
        d->findChild<QPushButton *>("btnUpload")->click();
    });
    EXPECT_EQ(prompts(), QStringList{QStringLiteral("错误|该远程路径正在上传另一个文件，请等待其完成或删除该任务后再试！")});
    EXPECT_EQ(list()->topLevelItemCount(), 2);

    list()->setCurrentItem(list()->topLevelItem(0));
    m_window->refreshStatus();
    EXPECT_FALSE(button("btnUp")->isEnabled());
    EXPECT_TRUE(button("btnDown")->isEnabled());
    EXPECT_TRUE(button("btnPause")->isEnabled());
    EXPECT_FALSE(button("btnStart")->isEnabled());
    EXPECT_EQ(text("txtRemotePath"), "files/C208/one.mp3");
    EXPECT_EQ(text("txtLocalFile"), m_sim->file("src/one.mp3"));
    EXPECT_TRUE(text("txtStatistics").startsWith(QStringLiteral("已经同步 ")));
    EXPECT_TRUE(text("txtStatistics").endsWith(QStringLiteral(" 总计 400.0 KB")));
    EXPECT_TRUE(text("txtRate").endsWith("/s"));
    EXPECT_TRUE(text("txtRemainTime").endsWith(QStringLiteral("秒")));

    // A double click on pause pauses once; the second click finds it off.
    QTest::mouseDClick(button("btnPause"), Qt::LeftButton);
    button("btnPause")->click();
    EXPECT_EQ(m_window->queue().task(first)->state, sendo::kStatePaused);
    EXPECT_EQ(list()->topLevelItem(0)->text(0), QStringLiteral("暂停"));
    EXPECT_TRUE(button("btnStart")->isEnabled());
    EXPECT_FALSE(button("btnPause")->isEnabled());
    m_window->refreshStatus();
    EXPECT_EQ(text("txtRate").isEmpty(), false);
    QDir().mkpath(QStringLiteral(SUITE_BIN_DIR "/../screenshots/sendo"));
    m_window->grab().save(QStringLiteral(SUITE_BIN_DIR "/../screenshots/sendo/window_rows.png"));

    button("btnStart")->click();
    EXPECT_EQ(m_window->queue().task(first)->state, sendo::kStateUploading);

    // Delete asks first; a double click asks once.
    list()->setCurrentItem(list()->topLevelItem(1));
    m_answers = {suite::PromptAnswer::Cancel};
    button("btnDelete")->click();
    EXPECT_EQ(list()->topLevelItemCount(), 2);
    m_prompts.clear();
    m_answers = {suite::PromptAnswer::Ok, suite::PromptAnswer::Ok};
    QTest::mouseDClick(button("btnDelete"), Qt::LeftButton);
    button("btnDelete")->click();
    EXPECT_EQ(prompts(), QStringList{QStringLiteral("提示|您确定要删除上传项目吗？")});
    EXPECT_EQ(list()->topLevelItemCount(), 1);
    EXPECT_EQ(m_window->queue().task(second), nullptr);
}

TEST_F(Window, CloseBoxHidesAndExitAsksFirst)
{
    // No notification area offscreen: the window is minimised, never lost.
    m_window->close();
    EXPECT_TRUE(m_window->isVisible());
    EXPECT_TRUE(m_window->isMinimized());
    m_window->restoreFromTray();
    QTest::keyClick(m_window.get(), Qt::Key_Escape);
    EXPECT_TRUE(m_window->isVisible());

    // Options are taken at once but stored only at exit.
    sendo::SendoSettings changed;
    QTimer::singleShot(50, [] {
        auto *d = qobject_cast<CSendoOptionDialog *>(QApplication::activeModalWidget());
        ASSERT_NE(d, nullptr);
        d->findChild<QSpinBox *>("edtMaxTask")->setValue(3);
        d->findChild<QSpinBox *>("edtMaxSpeed")->setValue(5);  // below the range: kept at 10
        d->findChild<QPushButton *>("btnOk")->click();
    });
    button("btnOptions")->click();
    EXPECT_EQ(m_window->settings().maxTask, 3);
    EXPECT_EQ(m_window->settings().maxSpeed, 10);
    const platform::RegistryStore store(platform::RegistryStore::Hive::CurrentUser);
    const QString key = "Software\\Morvane\\Sendo\\Setting";
    EXPECT_FALSE(store.value(key, "MaxTask").isValid());

    m_answers = {suite::PromptAnswer::Cancel};
    button("btnExit")->click();
    EXPECT_EQ(prompts(), QStringList{QStringLiteral("提示|您确定要退出程序吗？")});
    EXPECT_TRUE(m_window->isVisible());
    EXPECT_FALSE(store.value(key, "MaxTask").isValid());

    uploadFile("kept.pdf", "abc");
    m_answers = {suite::PromptAnswer::Ok};
    button("btnExit")->click();
    EXPECT_FALSE(m_window->isVisible());
    EXPECT_EQ(store.value(key, "MaxTask").toInt(), 3);
    EXPECT_EQ(store.value(key, "MaxSpeed").toInt(), 10);
    EXPECT_EQ(store.value(key, "RetryTime").toInt(), 20);
    EXPECT_TRUE(m_window->queue().tasks().empty());
    EXPECT_TRUE(QFile::exists(sendo::taskFilePath()));
}

TEST_F(Window, CourseDialogModesFiltersAndChoices)
{
    {
        CSendoTaskDialog web(QStringLiteral("课"), "WEB");
        EXPECT_EQ(web.mode(), CSendoTaskDialog::WebCourseware);
        EXPECT_FALSE(web.findChild<QRadioButton *>("rbSingleFile")->isEnabled());
        EXPECT_FALSE(web.findChild<QRadioButton *>("rbWebCourseware")->isEnabled());
        EXPECT_FALSE(web.findChild<QPushButton *>("btnFile")->isEnabled());
        EXPECT_TRUE(web.findChild<QPushButton *>("btnFolder")->isEnabled());
        EXPECT_TRUE(web.windowFlags() & Qt::WindowStaysOnTopHint);

        m_prompts.clear();
        web.findChild<QPushButton *>("btnEntryPage")->click();
        EXPECT_EQ(prompts(), QStringList{QStringLiteral("提示|请先选择课件目录！")});

        const QString folder = m_sim->file("course");
        writeFile(folder + "/pages/start.htm", "x");
        writeFile(m_sim->file("course2/start.htm"), "x");
        m_pickFolder = folder + "/";
        web.findChild<QPushButton *>("btnFolder")->click();
        EXPECT_EQ(m_folderTitle, QStringLiteral("选择Web课件根目录"));
        EXPECT_EQ(web.folder(), folder);
        m_prompts.clear();
        m_pick = m_sim->file("course2/start.htm");  // shares the text prefix only
        web.findChild<QPushButton *>("btnEntryPage")->click();
        EXPECT_EQ(prompts(), QStringList{QStringLiteral("提示|选择课件文件必须在课件目录内！")});
        EXPECT_TRUE(web.entryPageRelative().isEmpty());
        m_pick = folder + "/pages/start.htm";
        web.findChild<QPushButton *>("btnEntryPage")->click();
        EXPECT_EQ(web.entryPageRelative(), "pages/start.htm");
        EXPECT_EQ(m_lastFilters, (QStringList{QStringLiteral("网页文件 (*.htm *.html)"), "All Files[*.*] (*)"}));
        QDir().mkpath(QStringLiteral(SUITE_BIN_DIR "/../screenshots/sendo"));
        web.grab().save(QStringLiteral(SUITE_BIN_DIR "/../screenshots/sendo/course_dialog_web.png"));
    }
    {
        CSendoTaskDialog free(QStringLiteral("课"), "");
        EXPECT_EQ(free.mode(), CSendoTaskDialog::SingleFile);
        free.findChild<QRadioButton *>("rbWebCourseware")->click();
        EXPECT_EQ(free.mode(), CSendoTaskDialog::WebCourseware);
        EXPECT_EQ(free.fileFilters().size(), 14);
        EXPECT_EQ(free.fileFilters().last(), QStringLiteral("所有文件 (*)"));
        // A file nobody may read is refused.
        const QString locked = m_sim->file("locked.mp4");
        writeFile(locked, "x");
        QFile::setPermissions(locked, QFileDevice::Permissions());
        m_prompts.clear();
        if (::geteuid() != 0) {
            EXPECT_FALSE(free.takeFile(locked));
            EXPECT_EQ(prompts(), QStringList{QStringLiteral("错误|文件当前已被其他程序打开，请先关闭再试！")});
        }
        EXPECT_FALSE(free.takeFile(m_sim->file("missing.mp4")));
        const QString readOnly = m_sim->file("ro.mp4");
        writeFile(readOnly, "x");
        QFile::setPermissions(readOnly, QFileDevice::ReadOwner);
        EXPECT_TRUE(free.takeFile(readOnly));  // read-only is a valid resource
        EXPECT_EQ(free.fileName(), "ro.mp4");
    }
    EXPECT_EQ(sendo::qtFilters(sendo::filterText("doc")),
              QStringList{QStringLiteral("所有文档格式 (*.pdf *.doc *.docx *.ppt *.pptx *.xls *.xlsx *.wps *.et *.dps)")});
    EXPECT_EQ(sendo::filterText("pdf"), QStringLiteral("指定格式|pdf||"));
    EXPECT_EQ(sendo::qtFilters(sendo::filterText("*.pdf")), QStringList{QStringLiteral("指定格式 (*.pdf)")});
    EXPECT_TRUE(sendo::filterText("Video").startsWith(QStringLiteral("所有视频格式|*.avi;*.wmv;")));
}

TEST_F(Window, CoursewareLaunchUploadsTheFolder)
{
    const QString folder = m_sim->file("web");
    writeFile(folder + "/index.htm", randomBytes(1000, 31));
    writeFile(folder + "/img/a.png", randomBytes(5000, 32));
    m_pickFolder = folder;
    m_pick = folder + "/index.htm";
    launch(address("&format=web"), [](CSendoTaskDialog *d) {
        d->findChild<QPushButton *>("btnFolder")->click();
        d->findChild<QPushButton *>("btnEntryPage")->click();
        d->findChild<QPushButton *>("btnUpload")->click();
    });
    EXPECT_TRUE(m_prompts.empty()) << prompts().join('\n').toStdString();
    ASSERT_EQ(m_window->queue().tasks().size(), 1u);
    const auto calls = m_sim->server().calls("course");
    ASSERT_EQ(calls.back().command, "16");
    EXPECT_NE(calls.back().args[2].find("\"filesize\":6000,\"path\":\"index.xml\",\"nstatus\":1,\"ver\":0,\"ext\":\"xml\""),
              std::string::npos)
        << calls.back().args[2];
    QTreeWidgetItem *row = list()->topLevelItem(0);
    EXPECT_EQ(row->text(CSendoDialog::ColRemotePath), "files/C208/index.xml");
    ASSERT_TRUE(waitFor([&] { return row->text(0) == QStringLiteral("完成"); }, 30000));
    EXPECT_EQ(readFile(m_sim->stored("files/C208/index_files/img/a.png")), readFile(folder + "/img/a.png"));
    EXPECT_FALSE(readFile(m_sim->stored("files/C208/index.xml")).isEmpty());
}

}  // namespace
