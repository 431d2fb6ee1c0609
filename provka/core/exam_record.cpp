#include "provka/core/exam_record.h"

#include "provka/core/exam_files.h"

#include <QDir>
#include <QFileInfo>

#include <optional>

namespace provka {
namespace {

// The stored keys in file order: every field but submitType. The two
// free-text fields that may hold line breaks (the service's exam text and the
// saved answers) come last, so none of their continuation lines can precede
// and shadow a real key for a first-match reader.
const QStringList &storedKeys()
{
    static const QStringList keys = {
        "examId", "examType", "ifSee", "ifSubmit", "stuID", "idNum", "collegeId", "stuExamInfoId",
        "typeOrder", "paperId", "secondsRemain", "startExamTime", "endExamTime", "autoSaveAnswer",
        "dwcscs", "xdsj", "examState", "examStateMX", "scbdsjjg", "answerFileName", "examInfoFileName",
        "examName", "ifHlb", "ifImg", "disruptAnswer", "ifZgt", "sfxsjx", "tqjqxz", "stuExamInfo",
        "daAnStrList"};
    return keys;
}

}  // namespace

const QStringList &TExamVO::fieldNames()
{
    static const QStringList names = [] {
        QStringList n;
#define PROVKA_NAME(field, Name) n << QStringLiteral(#field);
        PROVKA_EXAM_RECORD_FIELDS(PROVKA_NAME, PROVKA_NAME)
#undef PROVKA_NAME
        return n;
    }();
    return names;
}

bool TExamVO::setField(const QString &name, const QString &value)
{
#define PROVKA_SET(field, Name)                                          \
    if (name.compare(QLatin1String(#field), Qt::CaseInsensitive) == 0) { \
        m_##field = value;                                               \
        return true;                                                     \
    }
    PROVKA_EXAM_RECORD_FIELDS(PROVKA_SET, PROVKA_SET)
#undef PROVKA_SET
    return false;
}

QString TExamVO::field(const QString &name) const
{
#define PROVKA_GET(field, Name)                                          \
    if (name.compare(QLatin1String(#field), Qt::CaseInsensitive) == 0) \
        return m_##field;
    PROVKA_EXAM_RECORD_FIELDS(PROVKA_GET, PROVKA_GET)
#undef PROVKA_GET
    return {};
}

QString TExamVO::recordFilePath(const QString &folder) const
{
    return QDir(folder).filePath(m_examInfoFileName + QStringLiteral("I.exa"));
}

QString TExamVO::answerFilePath(const QString &folder) const
{
    return QDir(folder).filePath(m_answerFileName + QStringLiteral("a.exa"));
}

void TExamVO::setToFile(const QString &folder) const
{
    QStringList lines;
    for (const QString &key : storedKeys()) {
        QString value = field(key);
        // The text keeps the lines of a multi-line value; a trailing line
        // break would end in an empty file line, which readers ignore.
        if (value.endsWith(QLatin1String("\r\n")))
            value.chop(2);
        lines << key + QLatin1Char('=') + value;
    }
    writeExaFile(recordFilePath(folder), ansiLines(lines), m_examInfoFileName);
}

namespace {
// The record file's lines, or nothing when there is no file.
std::optional<QStringList> recordLines(const TExamVO &record, const QString &folder)
{
    const QString path = record.recordFilePath(folder);
    if (!QFileInfo::exists(path))
        return std::nullopt;
    return splitAnsiLines(readExaFile(path, record.getExamInfoFileName()));
}
}  // namespace

void TExamVO::getFromFile(const QString &folder)
{
    const auto lines = recordLines(*this, folder);
    if (!lines)
        return;
    for (const QString &key : storedKeys())
        setField(key, recordValue(*lines, key));
}

void TExamVO::getFromFile2(const QString &folder)
{
    if (const auto lines = recordLines(*this, folder))
        m_answerFileName = recordValue(*lines, QStringLiteral("answerFileName"));
}

void TExamVO::getexamStateMXFromFile(const QString &folder)
{
    if (const auto lines = recordLines(*this, folder)) {
        m_examState = recordValue(*lines, QStringLiteral("examState"));
        m_examStateMX = recordValue(*lines, QStringLiteral("examStateMX"));
    }
}

}  // namespace provka
