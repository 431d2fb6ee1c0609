// academy-sim as a process: options, ready file, demo scenario, clean stop.
#include "testing/sim_test_client.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

const std::string kSim = std::string(SUITE_BIN_DIR) + "/academy-sim";

// Starts the simulator and returns its process id without waiting; waitExit must collect it later.
// The argument array borrows the strings' memory, which stays valid because exec happens before
// the call returns.
pid_t spawn(const std::vector<std::string> &args)
{
    std::vector<char *> argv;
    argv.push_back(const_cast<char *>(kSim.c_str()));
    for (const auto &a : args)
        argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    const pid_t pid = fork();
    // execv returns only on failure. _exit then ends the child without running the test program's
    // exit handlers or flushing its copied buffers.
    if (pid == 0) {
        execv(kSim.c_str(), argv.data());
        _exit(127);
    }
    return pid;
}

// Exit status, or -1 when the process had not ended within `ms`.
int waitExit(pid_t pid, int ms)
{
    for (int i = 0; i < ms / 10; ++i) {
        int status = 0;
        // WNOHANG makes waitpid return 0 while the child runs. Death by signal is reported as 128
        // plus its number, so SIGTERM (15) gives 143 and cannot pass for a clean 0.
        if (waitpid(pid, &status, WNOHANG) == pid)
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    kill(pid, SIGKILL);
    // Collects the killed child so that no zombie remains.
    waitpid(pid, nullptr, 0);
    return -1;
}

}  // namespace

TEST(SimProcess, DemoScenarioServedUntilTerminated)
{
    QTemporaryDir dir;
    const std::string ready = dir.filePath("ready").toStdString();
    // Port 0 asks for any free port, so the real one has to come from the ready file.
    const pid_t pid = spawn({"--scenario", std::string(SUITE_SOURCE_DIR) + "/sim/scenarios/demo.json",
                             "--ready-file", ready, "--http-port", "0"});
    ASSERT_GT(pid, 0);
    int httpPort = 0, httpsPort = 0;
    std::string caFile;
    // Waits up to 10 seconds, 1000 steps of 10 ms. A file that never appears leaves the ports at
    // 0, and the assertions below stop the test.
    for (int i = 0; i < 1000 && !std::filesystem::exists(ready); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::ifstream(ready) >> httpPort >> httpsPort >> caFile;
    ASSERT_GT(httpPort, 0);
    ASSERT_GT(httpsPort, 0);
    ASSERT_TRUE(std::filesystem::exists(caFile));

    const std::string base = "http://127.0.0.1:" + std::to_string(httpPort);
    const auto wsdl = simtest::get(base + "/ws/examWebService?wsdl");
    EXPECT_TRUE(wsdl.body.contains("/ws/ExamWebServiceServerImpl"));
    const auto reply = simtest::post(base + "/ws/ExamWebServiceServerImpl",
                                     simtest::requestEnvelope({"queryClientVersion", "exam-1001"}));
    const auto values = simtest::returnsOf(reply.body);
    // Must be fatal, because the next lines index into values.
    ASSERT_GE(values.size(), 7u);
    EXPECT_EQ(values[0], "INFO_2000");
    EXPECT_EQ(values[1], "1.0.0.28");
    const auto room = simtest::returnsOf(
        simtest::post(base + "/ws/ExamWebServiceServerImpl", simtest::requestEnvelope({"queryClientVersion", "room-demo"})).body);
    EXPECT_EQ(room.size(), 15u);
    EXPECT_EQ(simtest::get("https://localhost:" + std::to_string(httpsPort) + "/ws/examWebService?wsdl", caFile).status, 200);

    ASSERT_EQ(kill(pid, SIGTERM), 0);
    // Exit status 0 shows that the process handled SIGTERM and ended by itself.
    EXPECT_EQ(waitExit(pid, 10000), 0);
    // Without --state-dir the temporary state folder goes with the process.
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(caFile).parent_path()));
}

// Status 2 stands for a bad command line, here a port above 65535 and an unknown option; 1 stands
// for options that parse but cannot be used. A program that could not be executed would give 127
// and match neither.
TEST(SimProcess, BadOptionsAndUnusablePortsEndWithAnError)
{
    EXPECT_EQ(waitExit(spawn({"--http-port", "70000"}), 10000), 2);
    EXPECT_EQ(waitExit(spawn({"--bogus", "1"}), 10000), 2);
    EXPECT_EQ(waitExit(spawn({"--host", "0.0.0.0"}), 10000), 1);
    EXPECT_EQ(waitExit(spawn({"--scenario", "/nonexistent/scenario.json"}), 10000), 1);
}
