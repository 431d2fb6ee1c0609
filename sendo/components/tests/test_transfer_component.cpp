// The transfer component against the simulator's transfer server: whole
// uploads, breaks resumed from the server's offset, outages, pause and
// start, the server's offset winning, greetings and connection failures.
#include "sim/sim_server.h"
#include "sim/transfer/transfer_server.h"
#include "testing/component_testing.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace qrres;
using comptest::ServerOptions;
using comptest::TransferClient;

namespace {

// Gives each test its own running simulator and temporary folder, since the framework builds a new
// fixture object per test. Recorded calls, faults and stored files therefore do not carry over
// between tests, but they do add up within one, which is why some tests clear them between steps.
class TransferComponentTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_sim.start();
        m_sim.loadScenarioText(R"({"transfer": {"path": "/files/"}})");
    }

    ServerOptions http() const
    {
        ServerOptions s;
        s.port = m_sim.httpPort();
        return s;
    }
    // The host is a name and not an address because it is checked against the server's
    // certificate, and the CA file is what lets the client accept that certificate. The greeting
    // test changes one of the two at a time.
    ServerOptions https() const
    {
        ServerOptions s;
        s.scheme = "https";
        s.host = "localhost";
        s.port = m_sim.httpsPort();
        s.caFile = m_sim.caFile();
        return s;
    }
    std::string stored(const std::string &remotePath) const
    {
        return sim::transfer::storedPath(m_sim.stateDir(), remotePath).value_or("");
    }
    // Keeps the recorded order, so index 0 is the earliest call since the last clearCalls. As the
    // tests read them, args[0] of a POST is the remote path and args[1] of a HEAD or PATCH is the
    // offset; a PATCH adds the bytes received and the outcome.
    std::vector<sim::RecordedCall> calls(const std::string &command) const
    {
        std::vector<sim::RecordedCall> out;
        for (const auto &c : m_sim.calls("transfer"))
            if (c.command == command)
                out.push_back(c);
        return out;
    }

    sim::SimServer m_sim;
    comptest::TempDir m_dir;
};

// Follows one upload from greeting to stored file, once per scheme. Each pass has its own client,
// remote path and random seed, so the second pass cannot succeed on what the first one left on the
// server.
TEST_F(TransferComponentTest, UploadsWholeFilesWithIdenticalBytesOverHttpAndHttps)
{
    for (const bool secure : {false, true}) {
        SCOPED_TRACE(secure ? "https" : "http");
        TransferClient c;
        ASSERT_TRUE(c.open(secure ? https() : http())) << std::hex << c.connectResult << " " << c.greetResult;
        EXPECT_EQ(comptest::utf8(c.greetAnswer), "1.0.0");

        const std::string local = m_dir.path + "/视频 1.mp4";
        // The length is 3145745 bytes; the odd 17 keeps it from being a multiple of any
        // power-of-two block, so a last, partly filled block is covered too.
        const std::string data = comptest::writeRandomFile(local, 3 * 1024 * 1024 + 17, secure ? 7 : 8);
        const std::string remote = std::string("/res/C208/") + (secure ? "s" : "p") + "/视频 1.mp4?ver=3";
        std::string url, offset;
        ASSERT_EQ(c.openEntry(remote, local, kEntryFile, 42, &url, &offset), S_OK);
        EXPECT_NE(url.find("/transfer/uploads/"), std::string::npos) << url;
        EXPECT_EQ(offset, "0");
        ASSERT_EQ(c.t->SpeedLimit(0), S_OK);
        ASSERT_EQ(c.t->Start(), S_OK);
        // Waiting for either ending lets a failed upload end the wait at once instead of running
        // into the time limit. Which of the two came is checked afterwards.
        ASSERT_TRUE(c.log.waitFor(kNoticeEntryComplete | kNoticeFailure));

        const auto notices = c.log.all();
        ASSERT_FALSE(notices.empty());
        EXPECT_EQ(notices.back().code, std::uint32_t(kNoticeEntryComplete));
        for (const auto &n : notices) {
            EXPECT_EQ(n.message, comptest::kMessage);
            // The 42 given to openEntry must come back in each notice, as this is how a receiver
            // tells which entry a notice belongs to.
            EXPECT_EQ(n.taskId, 42);
            EXPECT_NE(n.code, std::uint32_t(kNoticeFailure));
        }
        EXPECT_EQ(c.bytes(), std::int64_t(data.size()));
        EXPECT_EQ(comptest::readFile(stored(remote)), data);
        // The remote path travels whole, "?" part included.
        const auto posts = calls("POST");
        ASSERT_FALSE(posts.empty());
        EXPECT_EQ(posts.back().args[0], remote);
        EXPECT_EQ(c.t->CloseEntry(), S_OK);
    }
}

TEST_F(TransferComponentTest, GreetingChecksTheCertificateNameAndTheProtocolVersion)
{
    ServerOptions wrongName = https();
    wrongName.host = "files.academy.example";  // not in the certificate
    TransferClient a;
    EXPECT_FALSE(a.open(wrongName));
    // The connection itself succeeds even with the wrong name. The certificate is only judged
    // during the greeting, so the error appears there.
    EXPECT_EQ(a.connectResult, S_OK);
    EXPECT_LT(a.greetResult, 0);

    ServerOptions untrusted = https();
    untrusted.caFile = m_dir.path + "/none.pem";
    TransferClient b;
    EXPECT_FALSE(b.open(untrusted));
    EXPECT_LT(b.greetResult, 0);

    m_sim.loadScenarioText(R"({"transfer": {"path": "/files/", "versions": "0.2.2,0.2.1"}})");
    TransferClient c;
    EXPECT_FALSE(c.open(http()));
    EXPECT_LT(c.greetResult, 0);
    // The greeting fails because none of the offered versions suits the client, but the server's
    // list is still handed to the caller. The first test shows the accepted version, 1.0.0.
    EXPECT_EQ(comptest::utf8(c.greetAnswer), "0.2.2,0.2.1");
    // Without a greeting nothing is opened.
    EXPECT_EQ(c.openEntry("/a", m_dir.path + "/x", kEntryFile, 1), E_UNEXPECTED);
}

TEST_F(TransferComponentTest, ConnectFailsForAClosedPortAndWrongArguments)
{
    ServerOptions dead = http();
    dead.port = comptest::closedPort();
    TransferClient c;
    EXPECT_FALSE(c.open(dead));
    EXPECT_EQ(c.connectResult, hresultFromWin32(kWsaEConnRefused));

    // The same object goes through each misuse and then connects, which shows that a refused call
    // does not spoil it. Prepare must come before Connect, takes address family 2 (AF_INET) but
    // not 10, refuses a fixed local port, and Connect wants a timeout above 0.
    QrComPtr<IQrTransfer> t;
    ASSERT_EQ(comptest::library().create(kTransferComponentKey, IID_IQrTransfer, t), S_OK);
    const sockaddr_in server = comptest::loopback(m_sim.httpPort());
    EXPECT_EQ(t->Connect(&server, 2000), E_UNEXPECTED);  // not prepared
    EXPECT_EQ(t->Prepare(10, nullptr, 0), hresultFromWin32(kWsaEAfNoSupport));
    sockaddr_in fixedPort = comptest::loopback(5000);
    EXPECT_EQ(t->Prepare(2, &fixedPort, 0), E_INVALIDARG);
    ASSERT_EQ(t->Prepare(2, nullptr, 0), S_OK);
    EXPECT_EQ(t->Connect(&server, 0), E_INVALIDARG);
    EXPECT_EQ(t->Connect(&server, 2000), S_OK);
}

// Traces a resume by its numbers: the first PATCH starts at 0 and is cut after 1000000 bytes, a
// HEAD then learns 1000000 from the server, and the next PATCH starts there to send the remaining
// 2000000. The client relies on the server's count because it cannot know how much of what it sent
// arrived.
TEST_F(TransferComponentTest, ABreakInsideAPatchResumesFromTheServersOffset)
{
    const std::string local = m_dir.path + "/a.bin";
    const std::string data = comptest::writeRandomFile(local, 3000000);
    for (const bool secure : {false, true}) {
        SCOPED_TRACE(secure ? "https" : "http");
        // The checks below use fixed indexes such as patches[0], so the calls of the previous pass
        // must be gone.
        m_sim.clearCalls();
        // The last number limits the fault to one PATCH; the one that resumes the upload meets a
        // working server.
        m_sim.setFault("transfer:patch", {sim::FaultKind::Cut, 1000000, 1});
        TransferClient c;
        ASSERT_TRUE(c.open(secure ? https() : http()));
        const std::string remote = secure ? "/res/secure/a.bin" : "/res/a.bin";
        ASSERT_EQ(c.openEntry(remote, local, kEntryFile, 5), S_OK);
        ASSERT_EQ(c.t->Start(), S_OK);
        ASSERT_TRUE(c.log.waitFor(kNoticeEntryComplete | kNoticeFailure));
        EXPECT_EQ(c.log.codes().back(), std::uint32_t(kNoticeEntryComplete));
        EXPECT_EQ(comptest::readFile(stored(remote)), data);

        const auto patches = calls("PATCH");
        ASSERT_GE(patches.size(), 2u);
        EXPECT_EQ(patches[0].args[1], "0");
        EXPECT_EQ(patches[0].args[2], "1000000");
        EXPECT_EQ(patches[0].args[3], "cut");
        const auto heads = calls("HEAD");
        ASSERT_FALSE(heads.empty());
        EXPECT_EQ(heads[0].args[1], "1000000");
        EXPECT_EQ(patches[1].args[1], "1000000");
        EXPECT_EQ(patches.back().args[3], "204");
        // A single POST means that the break was mended within the same upload and not by creating
        // a new one.
        EXPECT_EQ(calls("POST").size(), 1u);
    }
}

TEST_F(TransferComponentTest, AShortOutageIsBridgedAndALongOneEndsInFailure)
{
    const std::string local = m_dir.path + "/b.bin";
    const std::string data = comptest::writeRandomFile(local, 400000);
    {
        // Every request refused for 1.5 s, starting with the first PATCH.
        m_sim.setFault("transfer:patch", {sim::FaultKind::Refused, 1500, 1});
        TransferClient c;
        ASSERT_TRUE(c.open(http()));
        ASSERT_EQ(c.openEntry("/res/short.bin", local, kEntryFile, 1), S_OK);
        ASSERT_EQ(c.t->Start(), S_OK);
        ASSERT_TRUE(c.log.waitFor(kNoticeEntryComplete | kNoticeFailure));
        EXPECT_EQ(c.log.codes().back(), std::uint32_t(kNoticeEntryComplete));
        EXPECT_EQ(comptest::readFile(stored("/res/short.bin")), data);
    }
    {
        ServerOptions options = http();
        // The client may retry for 2 seconds while the outage lasts 30, so giving up is the only
        // possible ending.
        options.retrySeconds = 2;
        m_sim.setFault("transfer:patch", {sim::FaultKind::Refused, 30000, 1});
        TransferClient c;
        ASSERT_TRUE(c.open(options));
        ASSERT_EQ(c.openEntry("/res/long.bin", local, kEntryFile, 9), S_OK);
        // The clock is read before Start, so the measured span includes the whole retry time and
        // cannot come out shorter than the 2 seconds.
        const auto started = std::chrono::steady_clock::now();
        ASSERT_EQ(c.t->Start(), S_OK);
        ASSERT_TRUE(c.log.waitFor(kNoticeEntryComplete | kNoticeFailure));
        EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::seconds(2));
        const auto notices = c.log.all();
        EXPECT_EQ(notices.back().code, std::uint32_t(kNoticeFailure));
        EXPECT_EQ(notices.back().taskId, 9);
        EXPECT_FALSE(std::filesystem::exists(stored("/res/long.bin")));
        // Several attempts were made before giving up.
        int refusedHeads = 0;
        for (const auto &h : calls("HEAD"))
            refusedHeads += h.args[1] == "refused";
        EXPECT_GE(refusedHeads, 1);
    }
}

// Sorts the answers into two groups: after 409, 503 and 423 the client tries again and completes,
// while 404, 413 and 415 end the entry with a failure. A status added to the client's retry rule
// belongs in this table as well.
TEST_F(TransferComponentTest, AnswersToAPatchThatARetryCanChangeAreRetriedOthersEndTheEntry)
{
    struct Case {
        int status;
        bool completes;
    };
    const Case cases[] = {{409, true}, {503, true}, {423, true}, {404, false}, {413, false}, {415, false}};
    const std::string local = m_dir.path + "/s.bin";
    const std::string data = comptest::writeRandomFile(local, 1000);
    for (const Case &k : cases) {
        SCOPED_TRACE(k.status);
        const std::string remote = "/res/status-" + std::to_string(k.status) + ".bin";
        TransferClient c;
        ASSERT_TRUE(c.open(http()));
        ASSERT_EQ(c.openEntry(remote, local, kEntryFile, 1), S_OK);
        // Set after openEntry and for one PATCH only, so the upload already exists and a retry
        // meets the normal server. A client that retried a 404 would therefore complete and fail
        // the check.
        m_sim.setFault("transfer:patch", {sim::FaultKind::Status, k.status, 1});
        ASSERT_EQ(c.t->Start(), S_OK);
        ASSERT_TRUE(c.log.waitFor(kNoticeEntryComplete | kNoticeFailure));
        EXPECT_EQ(c.log.codes().back(), std::uint32_t(k.completes ? kNoticeEntryComplete : kNoticeFailure));
        if (k.completes)
            EXPECT_EQ(comptest::readFile(stored(remote)), data);
        else
            EXPECT_FALSE(std::filesystem::exists(stored(remote)));
        // Removes what is left of the fault so that the next status starts from a normal server.
        m_sim.clearFaults();
    }
}

TEST_F(TransferComponentTest, PauseStopsSendingAndStartResumes)
{
    TransferClient c;
    ASSERT_TRUE(c.open(http()));
    const std::string local = m_dir.path + "/c.bin";
    const std::string data = comptest::writeRandomFile(local, 1500000);
    ASSERT_EQ(c.openEntry("/res/c.bin", local, kEntryFile, 3), S_OK);
    // SpeedLimit counts bits per second: 300 * 8192 = 2457600 bits, or 307200 bytes. The 1500000
    // bytes then need about five seconds, which leaves ample time to pause in the middle.
    ASSERT_EQ(c.t->SpeedLimit(std::uint64_t(300) * 8192), S_OK);  // 300 KB/s
    EXPECT_EQ(c.t->Pause(), E_UNEXPECTED);                        // nothing runs yet
    ASSERT_EQ(c.t->Start(), S_OK);
    ASSERT_TRUE(c.log.waitFor(kNoticeProgress));
    ASSERT_EQ(c.t->Pause(), S_OK);
    // Pausing twice is harmless and answered with S_FALSE, unlike pausing before Start, which is
    // an error.
    EXPECT_EQ(c.t->Pause(), S_FALSE);
    ASSERT_TRUE(c.log.waitFor(kNoticePaused));
    // Lets bytes already on their way arrive and be recorded before the figures are taken.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const std::int64_t atPause = c.bytes();
    const std::size_t patchesAtPause = calls("PATCH").size();
    // At the set speed, 600 ms would carry roughly 184000 more bytes, so a transfer that was still
    // running would clearly show in both figures.
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    EXPECT_EQ(c.bytes(), atPause);
    EXPECT_EQ(calls("PATCH").size(), patchesAtPause);
    EXPECT_LT(atPause, std::int64_t(data.size()));

    ASSERT_EQ(c.t->SpeedLimit(0), S_OK);
    ASSERT_EQ(c.t->Start(), S_OK);
    ASSERT_TRUE(c.log.waitFor(kNoticeEntryComplete | kNoticeFailure));
    EXPECT_EQ(c.log.codes().back(), std::uint32_t(kNoticeEntryComplete));
    EXPECT_EQ(comptest::readFile(stored("/res/c.bin")), data);
    // The resumed PATCH starts where the server stood.
    const auto heads = calls("HEAD");
    ASSERT_FALSE(heads.empty());
    // Compares the two recorded offsets with each other and not with atPause, because the server
    // may have stored a different amount than the client had counted.
    EXPECT_EQ(calls("PATCH").back().args[1], heads.back().args[1]);
}

// Covers both ways in which the caller's stored offset can disagree with the server: the caller
// says 0 while the server has more, and the caller says 500 while the server has nothing. The
// upload goes by the server's figure in both.
TEST_F(TransferComponentTest, TheServersOffsetWinsOverTheStoredOne)
{
    const std::string local = m_dir.path + "/d.bin";
    const std::string data = comptest::writeRandomFile(local, 1200000);
    std::int64_t serverHas = 0;
    {
        // A first component gets part of the way and is let go.
        TransferClient c;
        ASSERT_TRUE(c.open(http()));
        ASSERT_EQ(c.openEntry("/res/d.bin", local, kEntryFile, 1), S_OK);
        ASSERT_EQ(c.t->SpeedLimit(std::uint64_t(300) * 8192), S_OK);
        ASSERT_EQ(c.t->Start(), S_OK);
        ASSERT_TRUE(c.log.waitFor(kNoticeProgress));
        ASSERT_EQ(c.t->Pause(), S_OK);
        ASSERT_TRUE(c.log.waitFor(kNoticePaused));
        // Closing the entry ends the client's work on it but leaves the partial upload on the
        // server, which the next block depends on.
        ASSERT_EQ(c.t->CloseEntry(), S_OK);
    }
    {
        // The next one, for the same entry, asks for the offset (HEAD, no
        // new upload) and reports it although the caller stored 0.
        TransferClient c;
        ASSERT_TRUE(c.open(http()));
        std::string offset;
        m_sim.clearCalls();
        ASSERT_EQ(c.openEntry("/res/d.bin", local, kEntryFile, 2, nullptr, &offset), S_OK);
        serverHas = std::stoll(offset);
        EXPECT_GT(serverHas, 0);
        EXPECT_TRUE(calls("POST").empty());
        // The one HEAD was sent by openEntry, before Start, which is how the offset could already
        // be reported to the caller.
        ASSERT_EQ(calls("HEAD").size(), 1u);
        ASSERT_EQ(c.t->StartOffset(0, 0), S_OK);
        ASSERT_EQ(c.t->Start(), S_OK);
        ASSERT_TRUE(c.log.waitFor(kNoticeEntryComplete | kNoticeFailure));
        const auto notices = c.log.all();
        // The first notice is progress and not a restart: a server that is ahead of the stored
        // offset costs no work already done.
        EXPECT_EQ(notices.front().code, std::uint32_t(kNoticeProgress));
        EXPECT_EQ(notices.back().code, std::uint32_t(kNoticeEntryComplete));
        EXPECT_EQ(calls("PATCH").front().args[1], std::to_string(serverHas));
        EXPECT_EQ(comptest::readFile(stored("/res/d.bin")), data);
    }
    {
        // A stored offset for an upload the server does not have: restart
        // from 0 (notice 1 first).
        const std::string other = m_dir.path + "/e.bin";
        comptest::writeRandomFile(other, 1000);
        TransferClient c;
        ASSERT_TRUE(c.open(http()));
        ASSERT_EQ(c.openEntry("/res/e.bin", other, kEntryFile, 4), S_OK);
        // An offset of 500 is refused together with 400 but accepted together with 500 on the next
        // line. The refused call leaves the entry usable.
        EXPECT_EQ(c.t->StartOffset(500, 400), E_INVALIDARG);
        ASSERT_EQ(c.t->StartOffset(500, 500), S_OK);
        ASSERT_EQ(c.t->Start(), S_OK);
        ASSERT_TRUE(c.log.waitFor(kNoticeEntryComplete | kNoticeFailure));
        const auto codes = c.log.codes();
        EXPECT_EQ(codes.front(), std::uint32_t(kNoticeRestart));
        EXPECT_EQ(codes.back(), std::uint32_t(kNoticeEntryComplete));
    }
}

// The recorded calls are cleared after the greeting, so the empty list below proves that opening a
// folder sends nothing. An empty file has no bytes to PATCH, yet it must still appear on the
// server with a length of 0.
TEST_F(TransferComponentTest, FoldersNeedNoRequestAndEmptyFilesCompleteAtOnce)
{
    TransferClient c;
    ASSERT_TRUE(c.open(http()));
    m_sim.clearCalls();
    std::string offset;
    ASSERT_EQ(c.openEntry("/res/C208/index_files", m_dir.path, kEntryFolder | kEntryCourseware, 1, nullptr, &offset),
              S_OK);
    EXPECT_EQ(offset, "0");
    EXPECT_TRUE(m_sim.calls("transfer").empty());

    const std::string empty = m_dir.path + "/empty.txt";
    comptest::writeRandomFile(empty, 0);
    // Opened with the courseware flag alone, without the folder flag, so the entry is treated as a
    // file.
    ASSERT_EQ(c.openEntry("/res/C208/index_files/empty.txt", empty, kEntryCourseware, 1), S_OK);
    ASSERT_EQ(c.t->Start(), S_OK);
    ASSERT_TRUE(c.log.waitFor(kNoticeEntryComplete | kNoticeFailure));
    EXPECT_EQ(c.log.codes().back(), std::uint32_t(kNoticeEntryComplete));
    EXPECT_TRUE(calls("PATCH").empty());
    EXPECT_TRUE(std::filesystem::exists(stored("/res/C208/index_files/empty.txt")));
    EXPECT_EQ(std::filesystem::file_size(stored("/res/C208/index_files/empty.txt")), 0u);
}

// Tries climbing with forward slashes, with backslashes and from inside a subfolder. The local
// file exists, so the refusals can only be due to the remote path; the last check turns this
// round, with a good remote path and a missing local file.
TEST_F(TransferComponentTest, RemotePathsCannotLeaveTheStorageFolder)
{
    TransferClient c;
    ASSERT_TRUE(c.open(http()));
    const std::string local = m_dir.path + "/f.bin";
    comptest::writeRandomFile(local, 10);
    for (const char *remote : {"/../../escape.bin", "/res/..\\..\\escape.bin", "/res/a/../../../x"}) {
        SCOPED_TRACE(remote);
        EXPECT_LT(c.openEntry(remote, local, kEntryFile, 1), 0);
    }
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(m_sim.stateDir()).parent_path() / "escape.bin"));
    EXPECT_EQ(c.openEntry("/res/missing.bin", m_dir.path + "/missing.bin", kEntryFile, 1),
              hresultFromWin32(kErrorFileNotFound));
}

TEST_F(TransferComponentTest, TheSpeedLimitSlowsTheTransferDownAndStopIsQuiet)
{
    TransferClient c;
    ASSERT_TRUE(c.open(http()));
    const std::string local = m_dir.path + "/g.bin";
    const std::string data = comptest::writeRandomFile(local, 1200000);
    ASSERT_EQ(c.openEntry("/res/g.bin", local, kEntryFile, 1), S_OK);
    // 4 Mbit/s = 512 KB/s: at least about 2.3 s for 1.2 MB.
    ASSERT_EQ(c.t->SpeedLimit(4ull * 1024 * 1024), S_OK);
    const auto started = std::chrono::steady_clock::now();
    ASSERT_EQ(c.t->Start(), S_OK);
    ASSERT_TRUE(c.log.waitFor(kNoticeEntryComplete | kNoticeFailure));
    // The limit of 4194304 bits is 524288 bytes per second, and 1200000 / 524288 gives about 2.29
    // seconds. The bound of 1.8 seconds leaves room for timing differences while still failing for
    // a transfer without a limit.
    EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(1800));
    EXPECT_EQ(comptest::readFile(stored("/res/g.bin")), data);

    // Stop in the middle: it returns at once and nothing follows.
    const std::string second = m_dir.path + "/h.bin";
    comptest::writeRandomFile(second, 2000000);
    ASSERT_EQ(c.openEntry("/res/h.bin", second, kEntryFile, 1), S_OK);
    ASSERT_EQ(c.t->SpeedLimit(std::uint64_t(200) * 8192), S_OK);
    // The log still holds the notices of the first file. Without clearing it, the wait below could
    // be met by an old progress notice, and the final loop would find the earlier completion.
    c.log.clear();
    ASSERT_EQ(c.t->Start(), S_OK);
    ASSERT_TRUE(c.log.waitFor(kNoticeProgress));
    const auto stopAt = std::chrono::steady_clock::now();
    ASSERT_EQ(c.t->Stop(), S_OK);
    // At 204800 bytes per second the file needs nearly ten seconds, so returning within two shows
    // that Stop does not wait for the transfer to finish.
    EXPECT_LT(std::chrono::steady_clock::now() - stopAt, std::chrono::seconds(2));
    const std::size_t noticesAtStop = c.log.all().size();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(c.log.all().size(), noticesAtStop);
    // Unlike Pause, which is followed by a paused notice, Stop adds no notice of its own and does
    // not count as a failure.
    for (auto code : c.log.codes())
        EXPECT_EQ(code, std::uint32_t(kNoticeProgress));
}

// Plays two runs of a program: the first leaves an upload unfinished, the second is given only its
// address. Before openEntry can continue it, ResumeUpload must have accepted that address, which
// it does only for the server the client is connected to.
TEST_F(TransferComponentTest, AnUploadOfAnEarlierRunGoesOnOnlyOnItsOwnServer)
{
    // An upload left half done, as a run that ended would leave it.
    const std::string local = m_dir.path + "/half.bin";
    const std::string data = comptest::writeRandomFile(local, 400000, 12);
    std::string url;
    {
        TransferClient first;
        ASSERT_TRUE(first.open(http()));
        ASSERT_EQ(first.openEntry("/res/half.bin", local, kEntryFile, 1, &url), S_OK);
        ASSERT_EQ(first.t->SpeedLimit(std::uint64_t(100) * 8192), S_OK);
        ASSERT_EQ(first.t->Start(), S_OK);
        // At 102400 bytes per second, 150000 of the 400000 bytes are reached after about a second
        // and a half, leaving time to pause well before the end.
        ASSERT_TRUE(comptest::waitUntil([&] { return first.bytes() >= 150000; }));
        ASSERT_EQ(first.t->Pause(), S_OK);
        ASSERT_TRUE(first.log.waitFor(kNoticePaused));
    }

    // The component of the next run knows nothing of it (another path to
    // the same file); the address it is given is asked first.
    const std::string sameFile = m_dir.path + "/again.bin";
    std::filesystem::copy_file(local, sameFile);
    TransferClient next;
    ASSERT_TRUE(next.open(http()));
    struct Case {
        std::string url;
        HRESULT expected;
    };
    const std::string other = "http://127.0.0.1:" + std::to_string(comptest::closedPort()) + "/transfer/uploads/x";
    // Each address breaks one rule: another port, another host, no scheme or host, a line break
    // inside, https where the connection is plain http, and too great a length. The last is
    // otherwise a valid address, so only its 2100 extra characters can be the reason.
    const Case refused[] = {
        {other, E_INVALIDARG},
        {"http://files.example/transfer/uploads/x", E_INVALIDARG},
        {"/transfer/uploads/x", E_INVALIDARG},
        {url + "\r\nX-Evil: 1", E_INVALIDARG},
        {"https://127.0.0.1:" + std::to_string(m_sim.httpPort()) + "/transfer/uploads/x", E_INVALIDARG},
        {url + std::string(2100, 'a'), E_INVALIDARG},
    };
    for (const Case &c : refused) {
        SCOPED_TRACE(c.url);
        EXPECT_EQ(next.uploads()->ResumeUpload(comptest::u16(c.url).c_str()), c.expected);
        // Dropping an upload obeys the same address rules as resuming one, so a wrong address is
        // refused before it can affect an upload elsewhere.
        EXPECT_EQ(next.uploads()->TerminateUpload(comptest::u16(c.url).c_str()), c.expected);
    }
    // Cleared before ResumeUpload, so the check for no POST covers both that call and the
    // openEntry after it.
    m_sim.clearCalls();
    ASSERT_EQ(next.uploads()->ResumeUpload(comptest::u16(url).c_str()), S_OK);
    std::string again, offset;
    ASSERT_EQ(next.openEntry("/res/half.bin", sameFile, kEntryFile, 2, &again, &offset), S_OK);
    EXPECT_EQ(again, url);
    // The offset must be at least the 150000 bytes seen before the pause; it may be higher, as
    // sending went on until the pause took effect.
    EXPECT_GE(std::stoll(offset), 150000);
    EXPECT_TRUE(calls("POST").empty());
    ASSERT_EQ(next.t->Start(), S_OK);
    ASSERT_TRUE(next.log.waitFor(kNoticeEntryComplete | kNoticeFailure));
    EXPECT_EQ(next.log.codes().back(), std::uint32_t(kNoticeEntryComplete));
    EXPECT_EQ(comptest::readFile(stored("/res/half.bin")), data);
    // Dropping a finished upload leaves the resource it became.
    EXPECT_EQ(next.t->CloseEntry(), S_OK);
    EXPECT_EQ(next.uploads()->TerminateUpload(comptest::u16(url).c_str()), S_OK);
    EXPECT_EQ(comptest::readFile(stored("/res/half.bin")), data);
}

}  // namespace
