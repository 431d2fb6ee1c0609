#pragma once
// A home of a test's own: the user's folders (HOME and the XDG folders, a
// private runtime folder), the folders the suite keeps machine settings and
// temporary files in, and on request a certificate database that trusts a
// test CA as a user's would. Removed with the object.
//
//   testkit::PrivateHome home;
//   ASSERT_TRUE(home.isValid());
//   ASSERT_TRUE(home.trustCa(server.caFile())) << home.errorString().toStdString();
//   process.setProcessEnvironment(home.environment(QProcessEnvironment::systemEnvironment()));
//   // or, for code under test in this process (before it reads them):
//   home.applyToThisProcess();
#include <QProcessEnvironment>
#include <QString>

#include <memory>

class QTemporaryDir;

namespace testkit {

class PrivateHome
{
public:
    PrivateHome();
    ~PrivateHome();
    PrivateHome(const PrivateHome &) = delete;
    PrivateHome &operator=(const PrivateHome &) = delete;

    bool isValid() const;
    QString errorString() const { return m_error; }

    QString path() const;                        // HOME
    QString filePath(const QString &name) const; // a path below HOME
    QString configDir() const { return filePath(QStringLiteral("config")); }
    QString cacheDir() const { return filePath(QStringLiteral("cache")); }
    QString dataDir() const { return filePath(QStringLiteral("data")); }
    QString runtimeDir() const { return filePath(QStringLiteral("runtime")); }  // mode 0700
    QString machineSettingsDir() const { return filePath(QStringLiteral("machine")); }
    QString tempDir() const { return filePath(QStringLiteral("tmp")); }

    // `base` with HOME, XDG_CONFIG_HOME, XDG_CACHE_HOME, XDG_DATA_HOME,
    // XDG_RUNTIME_DIR, SUITE_MACHINE_SETTINGS and SUITE_TEMP_DIR pointing
    // here (and SUITE_CA_FILE once a CA is trusted).
    QProcessEnvironment environment(const QProcessEnvironment &base) const;
    // The same variables set in this process.
    void applyToThisProcess() const;

    // Creates the user's certificate database (NSS, ~/.pki/nssdb, what the
    // browser engine consults) and makes it trust `caFile` for web sites.
    // False with errorString() when certutil is missing or fails.
    bool trustCa(const QString &caFile);
    QString caFile() const { return m_caFile; }

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_error;
    QString m_caFile;
};

}  // namespace testkit
