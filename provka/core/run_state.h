#pragma once
// Process-wide values of one exam run, shared by the exam client's windows.
#include "provka/core/exam_record.h"

#include <QString>
#include <QStringList>
#include <memory>

namespace provka {

inline const QString kClientVersion = QStringLiteral("1.0.0.28");
inline const QString kRoomMode = QStringLiteral("kcks");

struct RunState {
    QString serverHost;
    QString downloadPageUrl;
    QString launchText;
    QString launchSuffix;
    QStringList examListItems;
    bool examSelected = false;
    QString examMode;     // "kcks" for an exam-room start
    QString roomEntry;    // launch field 1 of an exam-room start
    QString roomField10, roomField11, roomField12, roomField13;
    QString rateTableHtml, rateTableCaption;
    QString studentName, studentIdNumber;
    QString scoreQueryVisible, enterAllowed, enterMessage, submitAgainFlag, secondsToNextExam;
    QString saveFailed, lastSecondMark;

    std::unique_ptr<TExamVO> record = std::make_unique<TExamVO>();

    bool roomMode() const { return examMode == kRoomMode; }
    // roomField10 and roomField11 as one argument.
    QString roomPair() const { return roomField10 + roomField11; }
};

}  // namespace provka
