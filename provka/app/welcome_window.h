#pragma once
// The borderless picture shown while the client starts; later windows
// cover it.
#include <QWidget>

namespace provka {

class TForWeclome : public QWidget {
public:
    TForWeclome();

protected:
    void paintEvent(QPaintEvent *) override;
};

}  // namespace provka
