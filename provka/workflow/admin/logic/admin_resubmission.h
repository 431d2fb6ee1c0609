#pragma once
// The administrator's re-submission of every stored record of this computer:
// the administrator code is checked against the one the service gives, then
// each record file of the client's folder is submitted again with its own
// key, and renamed so that no later run picks it up twice.
#include "provka/core/exam_session.h"

#include <QString>
#include <QStringList>
#include <vector>

namespace provka::admin {

inline const QString kAdminCaption = QStringLiteral("提示窗口");

// What became of one record file.
struct RecordOutcome {
    enum class Kind {
        Submitted,         // the service took the answers
        Refused,           // any other reply, transport failures included
        AnswersMissing,    // no answer file
        AnswersDamaged,    // the answer file cannot be loaded or decrypted
        RecordUnreadable,  // the record file itself cannot be read
        Skipped,           // reading the answers raised: left as it is
    };
    QString recordFile;     // the name it was found under
    Kind kind = Kind::Skipped;
    QString recordMovedTo;  // the new paths; empty when not renamed
    QString answersMovedTo;
};

// "本次提交正确考生答案N个,未提交成功考生答案M个"
QString summaryText(int submittedCount, int failedCount);

class AdminResubmission {
public:
    explicit AdminResubmission(ExamSession &session);

    enum class Step {
        KeepOpen,   // nothing typed
        WrongCode,  // the window stays open; the edit takes the focus
        Close,      // the run is over (done, nothing to do, or too many tries)
    };

    // Each time the window is shown.
    void reset();
    // The "确定" button with the typed text. Shows the messages; a failure
    // of "queryglypassword" raises TAppException.
    Step confirm(const QString &enteredCode);

    // Re-submits the given record files of the session's folder, counting
    // and renaming as it goes.
    void resubmit(const QStringList &recordFiles);

    int wrongCodeCount() const { return m_wrongCodeCount; }
    int submittedCount() const { return m_submittedCount; }
    int failedCount() const { return m_failedCount; }
    const std::vector<RecordOutcome> &outcomes() const { return m_outcomes; }

private:
    bool codeMatches(const QString &enteredCode);
    RecordOutcome resubmitOne(const QString &recordFile);

    ExamSession &m_session;
    QString m_adminCode;
    int m_wrongCodeCount = 0;
    int m_submittedCount = 0;
    int m_failedCount = 0;
    std::vector<RecordOutcome> m_outcomes;
};

}  // namespace provka::admin
