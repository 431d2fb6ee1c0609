#pragma once
// Shared by the harnesses: the input as bytes, as UTF-8 text, split into
// lines, and a check that stops the run with a message when a property of
// the reader does not hold (libFuzzer reports the abort as a crash and keeps
// the input).
#include <QByteArray>
#include <QDir>
#include <QFileInfo>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace fuzz {

// A folder for the files a harness hands to a reader of files: in memory
// where the system offers it, since every run writes one.
inline QString scratchTemplate()
{
    return QFileInfo(QStringLiteral("/dev/shm")).isWritable() ? QStringLiteral("/dev/shm/fuzz-XXXXXX")
                                                              : QDir::tempPath() + QStringLiteral("/fuzz-XXXXXX");
}

inline QByteArray bytes(const uint8_t *data, size_t size)
{
    return QByteArray(reinterpret_cast<const char *>(data), qsizetype(size));
}

inline QString text(const uint8_t *data, size_t size)
{
    return QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
}

inline QStringList lines(const uint8_t *data, size_t size) { return text(data, size).split(QLatin1Char('\n')); }

#define FUZZ_CHECK(condition)                                                                      \
    do {                                                                                           \
        if (!(condition)) {                                                                        \
            std::fprintf(stderr, "%s:%d: property does not hold: %s\n", __FILE__, __LINE__, #condition); \
            std::abort();                                                                          \
        }                                                                                          \
    } while (0)

}  // namespace fuzz
