#pragma once
// The borderless picture shown while the client starts. It goes away as
// soon as the first real window of the program is on the screen: a window
// manager keeps a splash picture above later windows, so it would stay over
// the login window and the paper.
#include <QWidget>

namespace provka {

class TForWeclome : public QWidget {
public:
    TForWeclome();

protected:
    void paintEvent(QPaintEvent *) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
};

}  // namespace provka
