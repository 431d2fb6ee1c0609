/*
 * Finds processes by a unique tag in their environment instead of by parentage, so that ones which
 * left their parent or process group are still found. start() adds the tag, processes() searches
 * /proc for it, and endAll() signals what that search returns until nothing is left. A program
 * that starts its children with a cleared environment hides them from this.
 */
#include "testkit/process_guard.h"

#include "testkit/test_desktop.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>

#include <csignal>
#include <sys/prctl.h>
#include <unistd.h>

namespace testkit {

namespace {

constexpr char kTagName[] = "SUITE_TEST_PROCESS_TAG";

bool isZombie(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return true;  // gone
    // The program name stands in brackets and may itself hold a bracket, so the last one counts.
    // In "12 (a) b) Z" it is at index 8 and the state at 10.
    const QByteArray text = stat.readAll();
    const int close = text.lastIndexOf(')');
    return close < 0 || text.mid(close + 2, 1) == "Z";
}

}  // namespace

ProcessGuard::ProcessGuard() : m_tag(QUuid::createUuid().toString(QUuid::WithoutBraces)) {}

ProcessGuard::~ProcessGuard() { endAll(); }

QProcessEnvironment ProcessGuard::environment(const QProcessEnvironment &base) const
{
    QProcessEnvironment env = base;
    env.insert(QLatin1String(kTagName), m_tag);
    return env;
}

// The guard owns the process: the pointer is valid until endAll() clears the list.
QProcess *ProcessGuard::start(const QString &program, const QStringList &args, const QProcessEnvironment &env, int ms)
{
    auto p = std::make_unique<QProcess>();
    p->setProcessEnvironment(environment(env));
    p->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p->start(program, args);
    if (!p->waitForStarted(ms))
        return nullptr;
    m_started.push_back(std::move(p));
    return m_started.back().get();
}

QList<qint64> ProcessGuard::processes() const
{
    QList<qint64> pids;
    const QByteArray needle = QByteArray(kTagName) + '=' + m_tag.toLatin1();
    for (const QString &entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool number = false;
        const qint64 pid = entry.toLongLong(&number);
        // This process may carry the tag itself, and endAll() must not signal it.
        if (!number || pid == ::getpid())
            continue;
        QFile environ(QStringLiteral("/proc/%1/environ").arg(pid));
        if (!environ.open(QIODevice::ReadOnly))
            continue;
        // Whole entries are compared. Zombies are left out because a dead child keeps its entry
        // until reaped, which would hold up endAll().
        if (environ.readAll().split('\0').contains(needle) && !isZombie(pid))
            pids << pid;
    }
    return pids;
}

QList<qint64> ProcessGuard::processesOf(const QString &exe) const
{
    QList<qint64> out;
    // The link in /proc shows the resolved path, so symbolic links in `exe` are resolved first.
    const QString wanted = QFileInfo(exe).canonicalFilePath();
    for (qint64 pid : processes())
        if (QFile::symLinkTarget(QStringLiteral("/proc/%1/exe").arg(pid)) == wanted)
            out << pid;
    return out;
}

void ProcessGuard::endAll(int graceMs)
{
    for (int sig : {SIGTERM, SIGKILL}) {
        // Searched anew for each signal, so that processes started since SIGTERM are killed too.
        const QList<qint64> pids = processes();
        if (pids.isEmpty())
            break;
        for (qint64 pid : pids)
            ::kill(pid_t(pid), sig);
        waitUntil([&] { return processes().isEmpty(); }, graceMs);
    }
    for (auto &p : m_started)
        p->waitForFinished(graceMs);
    m_started.clear();
}

void ProcessGuard::becomeSubreaper() { ::prctl(PR_SET_CHILD_SUBREAPER, 1); }

}  // namespace testkit
