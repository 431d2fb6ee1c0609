#pragma once
// A picture panel of a view (`pnlTiGan`, `pnlA` .. `pnlG`): 220 x 121, no
// bevel, a thumbnail 193 x 121 at its left (`wbTiGan`, `wbA` ..) and a
// "原图" button 28 x 25 at its lower right corner (`btntigan`, `btnA` ..).
// Its hint holds the picture's HTML at natural size, which the viewer shows.
#include <QFrame>

class QPushButton;

namespace provka {

class ThumbnailView;

class PicturePanel : public QFrame {
    Q_OBJECT
public:
    // `suffix` names the parts: "TiGan" gives pnlTiGan, wbTiGan, btntigan;
    // "A" gives pnlA, wbA, btnA.
    PicturePanel(const QString &suffix, QWidget *parent);

    // Loads the fragment into the thumbnail and keeps its natural-size form
    // as the hint.
    void showFragment(const QString &fragment);

    ThumbnailView *thumbnail() const { return m_thumbnail; }
    QPushButton *originalButton() const { return m_button; }
    QString hint() const { return m_hint; }

    static constexpr int kWidth = 220;
    static constexpr int kHeight = 121;

signals:
    void originalRequested();  // "原图" clicked
    void clicked();            // the panel itself clicked

protected:
    void mousePressEvent(QMouseEvent *event) override;

private:
    ThumbnailView *m_thumbnail;
    QPushButton *m_button;
    QString m_hint;
};

}  // namespace provka
