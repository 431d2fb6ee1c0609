/*
 * Builds a folder tree in a temporary directory and describes it as environment variables, for a
 * child process through environment() or for this one through applyToThisProcess(). trustCa() adds
 * a certificate database to the same tree, and from then on the variables name the CA file too, so
 * call it before taking the environment.
 */
#include "testkit/private_home.h"

#include "testkit/child_process.h"

#include <QDir>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <sys/stat.h>

namespace testkit {

PrivateHome::PrivateHome() : m_dir(std::make_unique<QTemporaryDir>())
{
    if (!m_dir->isValid()) {
        m_error = QStringLiteral("no temporary folder: %1").arg(m_dir->errorString());
        return;
    }
    // Nested calls are not needed to be ordered, as mkpath makes parents too; the runtime folder
    // is then closed to other users.
    for (const QString &folder : {configDir(), cacheDir(), dataDir(), runtimeDir(), machineSettingsDir(), tempDir()})
        if (!QDir().mkpath(folder))
            m_error = QStringLiteral("cannot create %1").arg(folder);
    ::chmod(QFile::encodeName(runtimeDir()).constData(), 0700);
}

PrivateHome::~PrivateHome() = default;

// m_error counts as well, so a failed trustCa() also makes the home invalid.
bool PrivateHome::isValid() const { return m_dir->isValid() && m_error.isEmpty(); }

QString PrivateHome::path() const { return m_dir->path(); }

QString PrivateHome::filePath(const QString &name) const { return m_dir->filePath(name); }

QProcessEnvironment PrivateHome::environment(const QProcessEnvironment &base) const
{
    QProcessEnvironment env = base;
    env.insert(QStringLiteral("HOME"), path());
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), configDir());
    env.insert(QStringLiteral("XDG_CACHE_HOME"), cacheDir());
    env.insert(QStringLiteral("XDG_DATA_HOME"), dataDir());
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtimeDir());
    env.insert(QStringLiteral("SUITE_MACHINE_SETTINGS"), machineSettingsDir());
    env.insert(QStringLiteral("SUITE_TEMP_DIR"), tempDir());
    if (!m_caFile.isEmpty())
        env.insert(QStringLiteral("SUITE_CA_FILE"), m_caFile);
    return env;
}

void PrivateHome::applyToThisProcess() const
{
    // Starting from an empty base limits this to the home's own variables; the others of the
    // process stay as they are.
    const QProcessEnvironment env = environment(QProcessEnvironment());
    for (const QString &name : env.keys())
        qputenv(name.toLocal8Bit().constData(), env.value(name).toLocal8Bit());
}

bool PrivateHome::trustCa(const QString &caFile)
{
    const QString db = filePath(QStringLiteral(".pki/nssdb"));
    if (!QDir().mkpath(db)) {
        m_error = QStringLiteral("cannot create %1").arg(db);
        return false;
    }
    const QString certutil = QStandardPaths::findExecutable(QStringLiteral("certutil"));
    if (certutil.isEmpty()) {
        m_error = QStringLiteral("certutil is missing (package libnss3-tools)");
        return false;
    }
    const QProcessEnvironment env = environment(QProcessEnvironment::systemEnvironment());
    // The order matters: -N creates the database that -A adds to. The empty password keeps
    // certutil from asking for one, and "C,," trusts the CA for TLS servers but not for mail or
    // code signing.
    const QStringList steps[] = {
        {"-N", "-d", "sql:" + db, "--empty-password"},
        {"-A", "-d", "sql:" + db, "-n", "academy-sim-test-ca", "-t", "C,,", "-i", caFile},
    };
    for (const QStringList &args : steps)
        if (runProgram(certutil, args, env, nullptr, 60000) != 0) {
            m_error = QStringLiteral("certutil %1 failed").arg(args.join(QLatin1Char(' ')));
            return false;
        }
    // Set only after both steps succeeded, so SUITE_CA_FILE never names a CA that the database
    // lacks.
    m_caFile = caFile;
    return true;
}

}  // namespace testkit
