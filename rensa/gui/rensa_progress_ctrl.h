#pragma once
// A progress bar that paints itself in two colours with the percentage
// written across the split, each half of the text in the other half's colour.
#include <QColor>
#include <QWidget>

class CRensaProgressCtrl : public QWidget
{
    Q_OBJECT
public:
    explicit CRensaProgressCtrl(QWidget *parent = nullptr);

    void setRange(int lower, int upper);
    void setPos(int position);
    int lower() const { return m_lower; }
    int upper() const { return m_upper; }
    int pos() const { return m_pos; }
    // The percentage painted, or -1 when the position lies outside the bounds.
    int percent() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int m_lower = 0;
    int m_upper = 100;
    int m_pos = 0;
    QColor m_face;       // button face: the frame
    QColor m_highlight;  // the filled part
    QColor m_window;     // the rest
};
