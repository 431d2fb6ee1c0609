#pragma once
// Splits an address into scheme, user, password, host, port, path and up to
// 32 query pairs. Used by the uploader to read its launch address.
#include <QString>

class QrUrlParse
{
public:
    static constexpr int kMaxPairs = 32;
    static constexpr int kMaxTextLength = 2047;  // longer texts are cut

    // Splits `text`; always succeeds (returns 0) and replaces any earlier result.
    int parse(const QString &text);

    QString scheme(const QString &def = {}) const { return m_scheme.isEmpty() ? def : m_scheme; }
    QString user() const { return m_user; }
    QString password() const { return m_password; }
    QString host(const QString &def = {}) const { return m_host.isEmpty() ? def : m_host; }
    // 0 in the address (or none) gives `def`.
    int port(int def = 0) const { return m_port == 0 ? def : m_port; }
    QString path() const { return m_path; }

    int pairCount() const { return m_pairCount; }
    QString pairName(int index) const;
    // Value of the first query pair named exactly `name` (case-sensitive);
    // `def` when there is none.
    QString value(const QString &name, const QString &def = {}) const;
    bool hasValue(const QString &name) const;

private:
    struct Pair
    {
        QString name;
        QString value;
    };
    QString m_scheme;
    QString m_user;
    QString m_password;
    QString m_host;
    int m_port = 0;
    QString m_path;
    Pair m_pairs[kMaxPairs];
    int m_pairCount = 0;
};
