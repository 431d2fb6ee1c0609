#pragma once
// A vertically scrolling area whose children are placed by position, as the
// question area (`scrlbxShiTi`), the navigation area (`scrlbxButton`) and
// the title strip (`scrlbxPaperExamInfo`) are. The pointer entering the
// area gives it the keyboard focus, unless a control inside it has the
// focus already (an answer box the learner types into); every wheel event
// over it scrolls it by one line, down for a negative delta and up
// otherwise.
// A control inside that takes the keyboard focus is scrolled into view.
#include <QScrollArea>

namespace provka {

class ScrollBox : public QScrollArea {
    Q_OBJECT
public:
    explicit ScrollBox(QWidget *parent = nullptr);

    // The widget the placed children belong to (white background).
    QWidget *canvas() const { return m_canvas; }
    // Width a builder lays out for: the area's own width.
    int areaWidth() const { return width(); }
    // Makes the canvas as wide as the visible area and as high as its
    // lowest child + 20.
    void fitCanvas();
    // Scrolls so that `child`'s top edge is at the top of the visible area
    // (as far as the scroll range allows).
    void scrollToChild(const QWidget *child);
    int scrollPosition() const;

protected:
    void enterEvent(QEnterEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QWidget *m_canvas;
};

}  // namespace provka
