// academy-sim: the academy's servers on loopback, for running the programs
// and the end-to-end tests against.
#include "sim/sim_server.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <pthread.h>
#include <string>

namespace {

// Goes to standard error, also for --help, so standard output carries just the address line that
// main() prints once the servers are up.
void usage()
{
    std::cerr << "usage: academy-sim [--host 127.0.0.1] [--http-port N] [--https-port N]\n"
                 "                   [--scenario FILE] [--state-dir DIR] [--ready-file FILE]\n"
                 "                   [--dns-name NAME]...\n"
                 "Ports 0 (the default) pick free ports. Once listening, the ready file gets\n"
                 "\"http_port https_port ca_file\". SIGINT or SIGTERM stops the servers.\n";
}

// Takes the text only if strtol read all of it and the number lies in 0 to 65535: "80x" stops at
// the x and is refused, and an empty text fails because nothing was read. A number too large for
// long comes back as the largest long, so the range check refuses it too. On failure `port` keeps
// its old value.
bool parsePort(const char *text, int &port)
{
    char *end = nullptr;
    const long v = std::strtol(text, &end, 10);
    if (end == text || *end != '\0' || v < 0 || v > 65535)
        return false;
    port = int(v);
    return true;
}

}  // namespace

int main(int argc, char **argv)
{
    sim::SimOptions options;
    std::string readyFile;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (arg == "--help" || arg == "-h") {
            usage();
            return 0;
        }
        // Each option but help takes a value, so this check comes before the name is looked up; an
        // unknown option in last place is therefore reported as needing a value.
        if (!hasValue) {
            std::cerr << "academy-sim: " << arg << " needs a value\n";
            usage();
            return 2;
        }
        // Steps past the value, so the loop's own increment lands on the next option.
        const char *value = argv[++i];
        if (arg == "--host") {
            options.host = value;
        } else if (arg == "--http-port" || arg == "--https-port") {
            int &port = arg == "--http-port" ? options.httpPort : options.httpsPort;
            if (!parsePort(value, port)) {
                std::cerr << "academy-sim: bad port " << value << "\n";
                return 2;
            }
        } else if (arg == "--scenario") {
            options.scenarioPath = value;
        } else if (arg == "--state-dir") {
            options.stateDir = value;
        } else if (arg == "--ready-file") {
            readyFile = value;
        } else if (arg == "--dns-name") {
            options.dnsNames.push_back(value);
        } else {
            std::cerr << "academy-sim: unknown option " << arg << "\n";
            usage();
            return 2;
        }
    }

    // Wait for the stop signals on this thread only; the server threads
    // started below inherit the blocked mask.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    // Must come before start(), which creates the threads. A signal that arrives while the servers
    // are still starting stays pending until sigwait() takes it, so stop() still runs.
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    sim::SimServer server(options);
    try {
        server.start();
    } catch (const std::exception &e) {
        // Exit status 1 means the servers could not be brought up or announced; 2 is kept for a
        // wrong command line.
        std::cerr << "academy-sim: " << e.what() << "\n";
        return 1;
    }
    std::cout << "academy-sim: http " << server.addresses().httpBase() << " https " << server.addresses().httpsBase()
              << " ca " << server.caFile() << std::endl;
    if (!readyFile.empty()) {
        // Written whole under a temporary name, so a reader never sees half a line.
        const std::string tmp = readyFile + ".tmp";
        {
            // The inner scope closes the file, and so flushes it, before the rename makes it
            // visible under its final name.
            std::ofstream f(tmp, std::ios::trunc);
            f << server.httpPort() << ' ' << server.httpsPort() << ' ' << server.caFile() << '\n';
        }
        if (std::rename(tmp.c_str(), readyFile.c_str()) != 0) {
            std::cerr << "academy-sim: cannot write " << readyFile << ": " << std::strerror(errno) << "\n";
            server.stop();
            return 1;
        }
    }
    int sig = 0;
    // Takes the signal as an ordinary return value, not in a handler, so stop() is free to lock
    // mutexes and join threads.
    sigwait(&stopSignals, &sig);
    server.stop();
    return 0;
}
