// Unfinished tasks beyond the run against the tus project's own server
// (@tus/server with @tus/file-store, run by Node over HTTPS): a task taken
// back from "tasks.data" finishes from that server's offset, and a deleted
// task's upload is dropped there. The course service stays the simulator's.
#include "sendo/core/sendo_paths.h"
#include "sendo/core/task_queue.h"
#include "sendo/core/token_protect.h"
#include "sendo/components/component_loader.h"
#include "sendo_testing.h"
#include "testing/queue_fixture.h"
#include "sim/test_ca.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <openssl/pem.h>

#include <algorithm>
#include <cstdlib>

namespace sendo {
namespace {

using namespace sendo::testing;

class RestoreTusReference : public QueueTest
{
protected:
    void SetUp() override
    {
        QueueTest::SetUp();
        startNode();
        m_course.server = QStringLiteral("127.0.0.1");
        m_course.port = m_port;
        m_course.basePath = QStringLiteral("files");
    }
    void TearDown() override
    {
        m_node.terminate();
        if (!m_node.waitForFinished(5000))
            m_node.kill();
        m_node.waitForFinished(5000);
        QueueTest::TearDown();
    }

    // Node over HTTPS with a certificate of a CA of its own; the CA file the
    // program trusts holds the simulator's CA and that one.
    void startNode()
    {
        QString node = QStandardPaths::findExecutable(QStringLiteral("node"));
        if (node.isEmpty())
            node = QStandardPaths::findExecutable(QStringLiteral("nodejs"));
        ASSERT_FALSE(node.isEmpty()) << "Node is not installed";
        ASSERT_TRUE(QFile::exists(QStringLiteral(TUS_REFERENCE_DIR "/node_modules/@tus/server")))
            << "the reference server's packages are missing (test sendo_components_tus_reference_install)";
        const sim::TestCertificates certs = sim::makeTestCertificates({"localhost"}, {"127.0.0.1"});
        const QString cert = m_sim->file("tus/cert.pem"), key = m_sim->file("tus/key.pem");
        const QString bundle = m_sim->file("tus/ca-bundle.pem");
        QDir().mkpath(m_sim->file("tus/store"));
        ASSERT_TRUE(writeFile(cert, QByteArray::fromStdString(sim::certificatePem(certs.serverCert.get()))));
        ASSERT_TRUE(writeFile(key, privateKeyPem(certs.serverKey.get())));
        ASSERT_TRUE(writeFile(bundle, readFile(QString::fromStdString(m_sim->server().caFile()))
                                          + QByteArray::fromStdString(sim::certificatePem(certs.caCert.get()))));
        ::setenv("SUITE_CA_FILE", QFile::encodeName(bundle).constData(), 1);
        const QString ready = m_sim->file("tus/ready");
        m_node.setProcessChannelMode(QProcess::ForwardedChannels);
        m_node.start(node, {QStringLiteral(TUS_REFERENCE_SERVER), QStringLiteral(TUS_REFERENCE_DIR),
                            m_sim->file("tus/store"), ready, cert, key});
        ASSERT_TRUE(m_node.waitForStarted(10000));
        ASSERT_TRUE(waitFor([&] { return QFile::exists(ready) || m_node.state() == QProcess::NotRunning; }, 20000));
        m_port = readFile(ready).trimmed().toInt();
        ASSERT_GT(m_port, 0) << "the reference server did not start";
    }
    static QByteArray privateKeyPem(EVP_PKEY *key)
    {
        BIO *bio = BIO_new(BIO_s_mem());
        PEM_write_bio_PrivateKey(bio, key, nullptr, nullptr, 0, nullptr, nullptr);
        char *data = nullptr;
        const long n = BIO_get_mem_data(bio, &data);
        QByteArray out(data, int(n));
        BIO_free(bio);
        return out;
    }

    // `nextRun`: the queue of the program's next start, with a plugin that
    // remembers nothing of the earlier one.
    std::unique_ptr<TaskQueue> newQueue(int kbPerSecond = 99999999, bool nextRun = false)
    {
        qrres::ComponentLibrary *library = nextRun ? libraryOfANewRun() : s_library;
        EXPECT_NE(library, nullptr);
        return makeQueue(kbPerSecond, library);
    }
    // The file store keeps an upload's bytes under its id.
    QString stored(const QString &url) const { return m_sim->file("tus/store/" + url.mid(url.lastIndexOf('/') + 1)); }
    // Adds a task and sends part of it at 64 KB/s; its upload's address.
    QString startPart(TaskQueue &q, const QString &name, const QByteArray &content, int *id)
    {
        *id = addFile(q, name, content, "/res/C208/" + name);
        EXPECT_TRUE(stepUntil(q, [&] { return q.task(*id)->entries[0].transferred >= 150 * 1024; }));
        return q.task(*id)->entries[0].uploadUrl;
    }

    QProcess m_node;
    int m_port = 0;
};

TEST_F(RestoreTusReference, APausedTaskFinishesFromTheServersOffsetAfterARestart)
{
    const QByteArray content = randomBytes(900 * 1024 + 5, 91);
    auto first = newQueue(64);
    int id = -1;
    const QString url = startPart(*first, "lesson.mp4", content, &id);
    ASSERT_TRUE(url.startsWith(QStringLiteral("https://127.0.0.1:%1/files/").arg(m_port))) << url.toStdString();
    ASSERT_TRUE(first->pause(id));
    ASSERT_TRUE(first->save());
    first.reset();  // "退出"
    const qint64 held = QFile(stored(url)).size();
    EXPECT_GT(held, 0);
    EXPECT_LT(held, content.size());

    auto again = newQueue(99999999, true);
    ASSERT_TRUE(again->restore());
    ASSERT_EQ(again->tasks().size(), 1u);
    id = again->tasks().front()->id;
    EXPECT_EQ(again->task(id)->state, kStatePaused);
    std::vector<qint64> offsets;  // what the entry showed once started
    QObject::connect(again.get(), &TaskQueue::taskChanged, [&](int task) {
        if (TransferTask *t = again->task(task))
            offsets.push_back(t->entries[0].transferred);
    });
    ASSERT_TRUE(again->start(id));
    ASSERT_TRUE(stepUntil(*again, [&] { return again->task(id)->state == kStateComplete; })) << again->task(id)->state;
    EXPECT_EQ(again->task(id)->entries[0].uploadUrl, url);  // the same upload went on
    EXPECT_EQ(readFile(stored(url)), content);
    ASSERT_FALSE(offsets.empty());
    EXPECT_EQ(std::count(offsets.begin(), offsets.end(), 0), 0) << "started over from 0";
    EXPECT_EQ(QDir(m_sim->file("tus/store")).entryList({"*.json"}, QDir::Files).size(), 1);  // no second upload
}

TEST_F(RestoreTusReference, ADeletedTaskLeavesNoUploadOnTheServer)
{
    auto q = newQueue(32);
    int id = -1;
    const QString url = startPart(*q, "gone.mp4", randomBytes(700 * 1024, 92), &id);
    ASSERT_FALSE(url.isEmpty());
    ASSERT_TRUE(QFile::exists(stored(url)));
    int asked = -1, dropped = -1;
    QObject::connect(q.get(), &TaskQueue::uploadsDropped, [&](int a, int d) {
        asked = a;
        dropped = d;
    });
    q->discard(id);
    ASSERT_TRUE(waitFor([&] { return asked >= 0; }));
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(dropped, 1);
    EXPECT_FALSE(QFile::exists(stored(url)));
    EXPECT_FALSE(QFile::exists(stored(url) + ".json"));
}

}  // namespace
}  // namespace sendo
