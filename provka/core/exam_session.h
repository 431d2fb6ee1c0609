#pragma once
// One run of the exam client: its run state, the current exam record, the
// service channel and the operations on them that every window shares.
#include "provka/core/exam_service_channel.h"
#include "provka/core/run_state.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

namespace provka {

class ExamSession {
public:
    explicit ExamSession(QString homeFolder = {});

    RunState &state() { return m_state; }
    const RunState &state() const { return m_state; }
    TExamVO &record() { return *m_state.record; }
    const TExamVO &record() const { return *m_state.record; }
    const QString &home() const { return m_home; }

    // (Re)creates the service channel for the current serverHost. A failure
    // raises TAppException("-5", DERROR_0005).
    void createServiceChannel();
    bool hasServiceChannel() const { return bool(m_channel); }
    // Calls the service (no channel: a transport failure).
    ServiceResult call(const QStringList &args);

    // The identity text; tests may replace where it comes from.
    QString machineInfo() const;
    QString localIp() const;
    void setMachineInfoProvider(std::function<QString()> provider) { m_machineInfo = std::move(provider); }
    QString now() const;  // "yyyy/mm/dd hh:nn:ss" from the session clock

    // Replaces the current record with a new one and reads any exam state
    // an earlier run stored for it.
    void createExamRecord(const QString &stuID, const QString &collegeId, const QString &examId,
                          const QString &nameSuffix);
    // Sends the record's state; on "-3", "-2", "-1" writes the record file
    // and raises.
    QString reportExamState();
    // Sets the state pair, reports it.
    void setAndReportExamState(const QString &state, const QString &detail);
    void deleteExamFiles();

    // Result handling shared by the windows.
    [[noreturn]] static void raise(const ServiceResult &result, const QString &type = {});
    // Raises unless the code is one of `passCodes`.
    static void raiseUnless(const ServiceResult &result, std::initializer_list<int> passCodes);

    QString queryStuExamId();
    void tongBuBenDiRiZhiZT();
    QString queryStuExamInfo();        // "<state>|<detail>"
    bool canInfoSubmit();              // true when a second submission is offered
    // Failures ("-3" ... "0") store and report state 0-1, then raise.
    ServiceResult queryPaper();
    void reduceExamCount();
    void uploadLocalTime();            // never raises
    void reportMissingFiles();         // "jj_mac", result ignored
    QString queryAdministratorCode();

private:
    QString m_home;
    RunState m_state;
    std::unique_ptr<ExamServiceChannel> m_channel;
    std::function<QString()> m_machineInfo;
};

}  // namespace provka
