// The other process of the shared-buffer tests:
//   share_peer NAME save TEXT      stores TEXT as the token, prints 0 (stored) or 1
//   share_peer NAME load           prints the token
//   share_peer NAME device CODE    stores the device code
//   share_peer NAME manifest       prints the manifest text
//   share_peer NAME flip N         writes N whole tokens of 4096 "a" or "b", alternately
//   share_peer NAME hold TEXT      stores TEXT, prints "ready" and keeps the buffers
//                                  open until its input ends
// Exit status 2 when the shared memory is refused.
#include "tavlo/core/share_memory.h"

#include <cstdio>
#include <iostream>
#include <cstdlib>
#include <cstring>

int main(int argc, char **argv)
{
    if (argc < 3)
        return 64;
    QString error;
    auto share = tavlo::ShareMemory::open(&error, QString::fromLocal8Bit(argv[1]));
    if (!share) {
        std::fprintf(stderr, "%s\n", error.toLocal8Bit().constData());
        return 2;
    }
    const char *op = argv[2];
    const QString arg = argc > 3 ? QString::fromUtf8(argv[3]) : QString();
    if (!std::strcmp(op, "save")) {
        std::printf("%d", share->saveToken(arg) ? 0 : 1);
    } else if (!std::strcmp(op, "load")) {
        std::fputs(share->token().toUtf8().constData(), stdout);
    } else if (!std::strcmp(op, "device")) {
        share->setDeviceCode(arg.toLatin1());
    } else if (!std::strcmp(op, "manifest")) {
        std::fputs(share->manifest().constData(), stdout);
    } else if (!std::strcmp(op, "flip")) {
        const QString a(tavlo::kTokenMaxUnits, QLatin1Char('a'));
        const QString b(tavlo::kTokenMaxUnits, QLatin1Char('b'));
        const int n = arg.toInt();
        for (int i = 0; i < n; ++i)
            share->saveToken(i % 2 ? b : a);
    } else if (!std::strcmp(op, "hold")) {
        share->saveToken(arg);
        std::printf("ready\n");
        std::fflush(stdout);
        std::string line;
        while (std::getline(std::cin, line)) {
        }
    } else {
        return 64;
    }
    return 0;
}
