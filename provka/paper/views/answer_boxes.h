#pragma once
// The multi-line boxes of the views and their guards.
//
// AnswerBox: no context menu; Ctrl+V (and the other paste keys) is
// swallowed and a clipboard holding text is emptied; nothing can be dropped
// or pasted by the mouse either. Text beyond the box's maximum length is cut,
// and characters XML cannot carry (control characters other than TAB, LF and
// CR, lone surrogates, U+FFFE, U+FFFF) are dropped, whichever way they came.
// Its text uses CR LF line breaks, as the answer string carries them.
//
// EssayBox: an AnswerBox that keeps its "答:" prefix: a key pressed with the
// caret inside the prefix (or text an input method commits there) first
// moves the caret to the end, and a change
// that breaks the prefix puts it back.
#include <QPlainTextEdit>

namespace provka {

class AnswerBox : public QPlainTextEdit {
    Q_OBJECT
public:
    AnswerBox(int maxLength, QWidget *parent);

    QString memoText() const;                 // line breaks as CR LF
    void setMemoText(const QString &text);    // fires memoChanged
    int maxLength() const { return m_maxLength; }

signals:
    // After every change, once the guards have had their say.
    void memoChanged(const QString &text);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    bool canInsertFromMimeData(const QMimeData *source) const override;
    void insertFromMimeData(const QMimeData *source) override;
    // The guarded text for `text`; the base keeps it as it is.
    virtual QString guardedText(const QString &text) const { return text; }

private:
    void onTextChanged();

    int m_maxLength;
    bool m_guarding = false;
};

class EssayBox : public AnswerBox {
    Q_OBJECT
public:
    EssayBox(int maxLength, QWidget *parent);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    // Text committed by an input method counts as typed keys.
    void inputMethodEvent(QInputMethodEvent *event) override;
    QString guardedText(const QString &text) const override;
};

}  // namespace provka
