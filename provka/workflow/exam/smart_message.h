#pragma once
// The pop-up notice of the exam window: red 24 pt text on a gradient, shown
// at screen point 200,50 for a few seconds, then gone by itself.
#include <QColor>
#include <QWidget>

class QLabel;
class QTimer;

namespace provka {

class SmartMessage : public QWidget {
    Q_OBJECT
public:
    enum class Background { GreenToTeal, WhiteToTeal };
    explicit SmartMessage(QWidget *parent = nullptr);

    // Shows `text` (also written to the prompt log as a notice); it goes
    // away after kShowMs (between the 2 s minimum and the 4 s maximum).
    void showNotice(const QString &text, Background background);
    QString text() const;
    static constexpr int kShowMs = 3000;

protected:
    void paintEvent(QPaintEvent *) override;

private:
    QLabel *m_label;
    QTimer *m_timer;
    QColor m_from;
};

}  // namespace provka
