#pragma once
// What the exam windows do with the service and the local files, without
// the windows: the start checks, the paper request, the start of the exam,
// local saves, the submissions, the score queries and the recovery paths.
// Windows call these and show what they return; failures raise
// TAppException or end the program through exitProgram(), as the exam
// client always does.
#include "provka/core/exam_session.h"

#include <QString>
#include <QStringList>
#include <optional>

namespace provka {

class PaperProgress;

inline const QString kWriteTestFile = QStringLiteral("linshia.exa");

class ExamFlow {
public:
    explicit ExamFlow(ExamSession &session) : m_session(session) {}
    ExamSession &session() { return m_session; }

    // ---- start sequence ------------------------------------------------
    // Writes and deletes the test file; false when this computer cannot
    // save (the caller asks whether to go on).
    bool writeTest();
    // The write test with its question: "No" ends the program.
    void runWriteTest();

    enum class StartDecision { ShowInformation, SecondSubmissionDue };
    // Steps after the write test: computer check, attempt identifier, state
    // sync, stored state, second-submission offer, exam information.
    StartDecision runStartChecks();

    // ---- paper ---------------------------------------------------------
    struct PaperRequest {
        enum class Kind { Paper, ForcedSubmissionScore, Nothing } kind = Kind::Nothing;
        QStringList paperText;  // information line, then question lines
    };
    PaperRequest requestPaper(PaperProgress *progress = nullptr);

    // ---- answering -----------------------------------------------------
    struct Intervals {
        int autoSaveMs = 0;   // 0: no autosave
        int uploadMs = 0;     // 0: no time upload
    };
    // A timer interval from a number of seconds the service sent: 0 for
    // anything not above zero, at most what a timer can take.
    static int TimerIntervalMs(const QString &seconds);
    // The start button: deducts an attempt (or reports "1-0" for a resumed
    // exam), sets the start time and the answer file's name.
    Intervals startExam();
    // The answer lines of a resumed exam (empty when none can be read).
    QStringList answersToRestore();
    // Writes the answer and record files; on failure stores and reports
    // "1"/"1-1". Returns true when the save worked.
    bool localSave(const QStringList &lines);
    // The earliest-submission notice, or an empty text when submitting is
    // allowed now.
    QString earliestSubmissionNotice() const;
    // The exam time left, kept in the record as decimal text.
    qint64 remainingSeconds() const;
    void setRemainingSeconds(qint64 seconds);
    void uploadLocalTime() { m_session.uploadLocalTime(); }

    // ---- final submission ----------------------------------------------
    enum class SubmitOutcome { Review, ScoreQuery, Nothing };
    // Sends the saved answers (after the caller's local save). Failures
    // store "1"/"1-2" for the next start and raise.
    SubmitOutcome submitPaper(const QString &localScore);
    void prepareSubmission();  // submitType default and end time
    void deleteExamFiles() { m_session.deleteExamFiles(); }

    // ---- scores --------------------------------------------------------
    // The text of the score window, or nothing when the program ended.
    QString queryScoreText();
    // After the score window: delete the files and end the program.
    [[noreturn]] void finishAfterScore();
    // The best score for the score-by-login button (empty: nothing shown).
    QString scoreByLoginText();

    // ---- recovery ------------------------------------------------------
    enum class SecondOutcome { ShowScoreScreen, Nothing };
    // The second submission of stored answers: at start (type "2") or by the
    // information screen's button (type "8", "InfoTjAnswer").
    SecondOutcome secondSubmission(bool byButton);

private:
    QString storedAnswerText(bool forced);
    // A reply that leaves nothing to do: its text (or `fallback`) in a
    // message, then the program ends. Nothing stored is touched, so the
    // next start finds the exam as it was.
    [[noreturn]] void endWithReplyText(const ServiceResult &result, const QString &fallback);
    QString timestamp() const;

    ExamSession &m_session;
};

}  // namespace provka
