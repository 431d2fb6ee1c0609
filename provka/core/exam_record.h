#pragma once
// The current exam record, `TExamVO`: 31 text fields mirrored in the
// encrypted record file next to the executable.
#include <QString>
#include <QStringList>

namespace provka {

// Field name, accessor suffix. The order is the declaration order. The
// remaining time goes through R: its accessors keep their historical spelling.
#define PROVKA_EXAM_RECORD_FIELDS(X, R)        \
    X(examId, ExamId)                         \
    X(examType, ExamType)                     \
    X(ifSee, IfSee)                           \
    X(ifSubmit, IfSubmit)                     \
    X(daAnStrList, DaAnStrList)               \
    X(stuExamInfo, StuExamInfo)               \
    X(stuID, StuID)                           \
    X(idNum, IdNum)                           \
    X(collegeId, CollegeId)                   \
    X(stuExamInfoId, StuExamInfoId)           \
    X(typeOrder, TypeOrder)                   \
    X(paperId, PaperId)                       \
    R(secondsRemain, SecondSRemain)           \
    X(submitType, SubmitType)                 \
    X(startExamTime, StartExamTime)           \
    X(endExamTime, EndExamTime)               \
    X(autoSaveAnswer, AutoSaveAnswer)         \
    X(xdsj, Xdsj)                             \
    X(dwcscs, Dwcscs)                         \
    X(examName, ExamName)                     \
    X(examState, ExamState)                   \
    X(examStateMX, ExamStateMX)               \
    X(scbdsjjg, Scbdsjjg)                     \
    X(answerFileName, AnswerFileName)         \
    X(examInfoFileName, ExamInfoFileName)     \
    X(disruptAnswer, DisruptAnswer)           \
    X(ifHlb, IfHlb)                           \
    X(ifImg, IfImg)                           \
    X(ifZgt, IfZgt)                           \
    X(sfxsjx, Sfxsjx)                         \
    X(tqjqxz, Tqjqxz)

class TExamVO {
public:
#define PROVKA_DECLARE_ACCESSORS(field, Name)                      \
    const QString &get##Name() const { return m_##field; }         \
    void set##Name(const QString &value) { m_##field = value; }
#define PROVKA_NO_ACCESSORS(field, Name)
    PROVKA_EXAM_RECORD_FIELDS(PROVKA_DECLARE_ACCESSORS, PROVKA_NO_ACCESSORS)
#undef PROVKA_DECLARE_ACCESSORS
#undef PROVKA_NO_ACCESSORS

    void setSecondSRemain(const QString &value) { m_secondsRemain = value; }
    const QString &getSecondsReamain() const { return m_secondsRemain; }

    // Kept for callers of the old interface: stores nothing.
    void setPaperFileName(const QString &) {}
    QString getPaperFileName() const { return {}; }

    // Field access by its name (case-insensitive); false for unknown names.
    bool setField(const QString &name, const QString &value);
    QString field(const QString &name) const;
    static const QStringList &fieldNames();  // all 31, declaration order

    // Record file (examInfoFileName + "I.exa" in `folder`).
    QString recordFilePath(const QString &folder) const;
    QString answerFilePath(const QString &folder) const;
    // Writes the 30 stored keys; throws RecordFileError when the file cannot
    // be written.
    void setToFile(const QString &folder) const;
    // A missing file changes nothing; a damaged one throws RecordFileError
    // ("Decrypt stream error.").
    void getFromFile(const QString &folder);
    void getFromFile2(const QString &folder);            // answerFileName only
    void getexamStateMXFromFile(const QString &folder);  // examState, examStateMX

private:
#define PROVKA_DECLARE_MEMBER(field, Name) QString m_##field;
    PROVKA_EXAM_RECORD_FIELDS(PROVKA_DECLARE_MEMBER, PROVKA_DECLARE_MEMBER)
#undef PROVKA_DECLARE_MEMBER
};

}  // namespace provka
