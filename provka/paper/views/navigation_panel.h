#pragma once
// The navigation panel in the left scroll area (`scrlbxButton`): a heading
// per section and one 40 x 40 button per question (case sub-questions only),
// five per row, captioned with the paper-wide question number. Each button's
// picture tells whether its question is answered; clicking it scrolls the
// question area so that the question's top is at the top.
#include "provka/paper/model/question_types.h"

#include <QAbstractButton>
#include <QList>
#include <QObject>
#include <QPixmap>
#include <QPointer>
#include <array>

#include <QLabel>

namespace provka {

class QuestionFra;
class ScrollBox;
class TExamVO;
struct PaperViews;

// `ilBtnTip`: image 0 = not answered, image 1 = answered (32 x 32).
const QList<QPixmap> &NavigationImages();

class NavigationButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit NavigationButton(QWidget *parent);

    int tag() const { return m_tag; }
    void setTag(int tag) { m_tag = tag; }
    int imageIndex() const { return m_imageIndex; }
    // The picture, and the name a screen reader says: "第6题 已答" / "第6题 未答".
    void setImageIndex(int index);
    // The caption: the question's paper-wide number.
    void setNumber(int number);

    QSize sizeHint() const override { return {40, 40}; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void updateAccessibleName();

    int m_tag = 0;
    int m_imageIndex = 0;
};

class NavigationPanel : public QObject {
    Q_OBJECT
public:
    // `views` and `questionArea` must outlive the panel's use.
    NavigationPanel(const PaperViews *views, ScrollBox *questionArea, QObject *parent = nullptr);
    ~NavigationPanel() override;

    // Builds headings and buttons in typeOrder order; every button gets its
    // tag and image 0.
    void BuildNavigationButtons(ScrollBox *buttonArea, const TExamVO &record);

    // The shared click handler.
    void NavigationButtonClick(NavigationButton *button);

    // Sets every button's image from its view's answer.
    void CheckAnswers();

    // The view a button stands for (by its tag), or null.
    QuestionFra *viewOfButton(const NavigationButton *button) const;

    const std::array<QList<QPointer<NavigationButton>>, kTypeCount> &buttons() const { return m_buttons; }
    const QList<QPointer<QLabel>> &headings() const { return m_headings; }
    QList<NavigationButton *> allButtons() const;

    // Frees the buttons and headings.
    void release();

private:
    const PaperViews *m_views;
    QPointer<ScrollBox> m_questionArea;
    std::array<QList<QPointer<NavigationButton>>, kTypeCount> m_buttons;
    QList<QPointer<QLabel>> m_headings;
};

}  // namespace provka
