#pragma once
// The exam client's application object: every exception that escapes an
// event handler reaches the application-wide handler, which shows one
// message and ends the program.
#include <QApplication>

namespace provka {

class ProvkaApplication : public QApplication {
public:
    using QApplication::QApplication;
    bool notify(QObject *receiver, QEvent *event) override;
};

}  // namespace provka
