/*
 * Guards answers by checking the whole text after a change instead of judging single keystrokes.
 * AnswerBox converts the text to CR LF, cleans it, passes it through guardedText, cuts it to
 * length, writes it back if it differs and then emits memoChanged. EssayBox hooks in through
 * guardedText and moves the caret before input reaches the base class. The key, mouse and MIME
 * handlers stop pasting before the text changes at all.
 */
#include "provka/paper/views/answer_boxes.h"

#include "provka/core/xml_text.h"
#include "provka/paper/model/answer_fields.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QTextCursor>

namespace provka {

namespace {

// Expects bare LF breaks, as toPlainText gives them; a text already in CR LF would get a second
// CR.
QString ToMemo(QString text) { return text.replace(u'\n', QStringLiteral("\r\n")); }
QString FromMemo(QString text) { return text.replace(QStringLiteral("\r\n"), QStringLiteral("\n")); }

}  // namespace

AnswerBox::AnswerBox(int maxLength, QWidget *parent) : QPlainTextEdit(parent), m_maxLength(maxLength)
{
    setContextMenuPolicy(Qt::NoContextMenu);
    setAcceptDrops(false);
    setTabChangesFocus(true);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // A tab stop, so the paper can be answered by keyboard alone; Tab leaves
    // the box (it never types a tab into an answer).
    setFocusPolicy(Qt::StrongFocus);
    connect(this, &QPlainTextEdit::textChanged, this, &AnswerBox::onTextChanged);
}

QString AnswerBox::memoText() const { return ToMemo(toPlainText()); }

void AnswerBox::setMemoText(const QString &text) { setPlainText(FromMemo(text)); }

void AnswerBox::onTextChanged()
{
    // The setPlainText below fires textChanged again. Returning here keeps that nested call from
    // guarding twice and from emitting memoChanged a second time.
    if (m_guarding)
        return;
    const QString current = memoText();
    // Characters the service could not be sent never enter the answer.
    QString wanted = guardedText(removeNonXmlChars(current));
    // The limit counts CR LF as two characters: "abcd", a break and "efgh" make 10. The cut
    // follows guardedText, so whatever that adds counts too. A limit of 0 or less means none.
    if (m_maxLength > 0 && wanted.size() > m_maxLength)
        wanted.truncate(m_maxLength);
    if (wanted != current) {
        m_guarding = true;
        setPlainText(FromMemo(wanted));
        // setPlainText leaves the caret at the start, where further typing would go in front of
        // the answer.
        moveCursor(QTextCursor::End);
        m_guarding = false;
    }
    emit memoChanged(wanted);
}

void AnswerBox::keyPressEvent(QKeyEvent *event)
{
    if (event->matches(QKeySequence::Paste)) {
        QClipboard *clipboard = QGuiApplication::clipboard();
        const QMimeData *data = clipboard ? clipboard->mimeData() : nullptr;
        if (data && data->hasText())
            clipboard->clear();
        event->accept();
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
}

void AnswerBox::mousePressEvent(QMouseEvent *event)
{
    // The middle button pastes the selection on X11.
    if (event->button() == Qt::MiddleButton) {
        event->accept();
        return;
    }
    QPlainTextEdit::mousePressEvent(event);
}

void AnswerBox::mouseReleaseEvent(QMouseEvent *event)
{
    // Qt's text control pastes the selection on release, so swallowing the press alone would not
    // stop it.
    if (event->button() == Qt::MiddleButton) {
        event->accept();
        return;
    }
    QPlainTextEdit::mouseReleaseEvent(event);
}

bool AnswerBox::canInsertFromMimeData(const QMimeData *) const { return false; }

void AnswerBox::insertFromMimeData(const QMimeData *) {}

EssayBox::EssayBox(int maxLength, QWidget *parent) : AnswerBox(maxLength, parent)
{
    // Runs in the constructor body, when virtual calls already reach EssayBox::guardedText.
    setMemoText(kEssayPrefix);
}

void EssayBox::keyPressEvent(QKeyEvent *event)
{
    // Positions 0 and 1 lie before and between the prefix's two characters; position 2 is the
    // first place for the answer itself.
    if (textCursor().position() <= 1)
        moveCursor(QTextCursor::End);
    AnswerBox::keyPressEvent(event);
}

void EssayBox::inputMethodEvent(QInputMethodEvent *event)
{
    // Events that only update the composition have no commit string and leave the caret alone.
    if (!event->commitString().isEmpty() && textCursor().position() <= 1)
        moveCursor(QTextCursor::End);
    AnswerBox::inputMethodEvent(event);
}

QString EssayBox::guardedText(const QString &text) const { return EssayGuardedText(text); }

}  // namespace provka
