#pragma once
// Small helpers shared by the platform tests.
#include <QByteArray>
#include <QFile>
#include <QString>

#include "testkit/waits.h"

#include <chrono>
#include <cstdlib>
#include <functional>
#include <optional>
#include <thread>

namespace platform_test {

// Sets (or, with nullopt, unsets) an environment variable for one scope.
class ScopedEnv
{
public:
    ScopedEnv(const char *name, std::optional<QByteArray> value) : m_name(name)
    {
        if (const char *old = std::getenv(name))
            m_old = QByteArray(old);
        if (value)
            ::setenv(name, value->constData(), 1);
        else
            ::unsetenv(name);
    }
    ~ScopedEnv()
    {
        if (m_old)
            ::setenv(m_name, m_old->constData(), 1);
        else
            ::unsetenv(m_name);
    }
    ScopedEnv(const ScopedEnv &) = delete;
    ScopedEnv &operator=(const ScopedEnv &) = delete;

private:
    const char *m_name;
    std::optional<QByteArray> m_old;
};

// Polls `done` until it holds, for up to `ms` milliseconds.
inline bool waitUntil(const std::function<bool()> &done, int ms = 5000) { return testkit::waitUntil(done, ms); }

inline bool writeFile(const QString &path, const QByteArray &data)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(data) == data.size();
}

inline QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

}  // namespace platform_test
