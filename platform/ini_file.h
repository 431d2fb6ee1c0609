#pragma once
// Plain INI files with the rules of the Windows profile functions: section
// and key names compare without regard to case, a value is the text after
// the first "=" with surrounding blanks removed. No escaping of any kind,
// so the file stays readable and writable by hand.
#include <QString>

namespace platform {

class IniFile
{
public:
    explicit IniFile(QString path);

    const QString &path() const { return m_path; }

    // The value of `key` in `section`; `def` when the file, the section or
    // the key is missing. A key present with an empty value gives "".
    QString readString(const QString &section, const QString &key, const QString &def = {}) const;

    // Sets `key` in `section`, keeping every other line (comments included)
    // as it was; creates the section and the file when missing. The file is
    // replaced atomically. Fails for names or values that would break the
    // line structure (line breaks, "=" or "]" in names, empty names).
    bool writeString(const QString &section, const QString &key, const QString &value);

private:
    QString m_path;
};

}  // namespace platform
