// What the answer boxes take in: characters the exam service cannot be sent
// (control characters other than TAB/LF/CR, lone surrogates, U+FFFE, U+FFFF)
// never become part of an answer, whichever way they arrive.
#include "provka/paper/model/answer_fields.h"
#include "provka/paper/views/answer_boxes.h"
#include "provka/testing/gui_test_app.h"

#include <QCoreApplication>
#include <QInputMethodEvent>
#include <QWidget>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <ostream>

[[maybe_unused]] static void PrintTo(const QString &s, std::ostream *os) { *os << '"' << s.toStdString() << '"'; }

using namespace provka;

TEST(AnswerBoxInput, CharactersXmlCannotCarryAreDropped)
{
    provka::testing::ensureGuiApp();
    const QString bad = QString(QChar(0x01)) + QChar(0x0B) + QChar(0x1B) + QChar(char16_t(0xD83D)) + QChar(0xFFFF)
                        + QChar(0xFFFE) + QChar(char16_t(0xDE00)) + QChar(0x00);
    const QString kept = QStringLiteral("第一段\t😀");  // a tab and a whole surrogate pair stay

    struct Way {
        const char *name;
        std::function<void(AnswerBox &, const QString &)> enter;
    };
    const Way ways[] = {
        {"input method", [](AnswerBox &box, const QString &text) {
             QInputMethodEvent commit;
             commit.setCommitString(text);
             QCoreApplication::sendEvent(&box, &commit);
         }},
        {"inserted text", [](AnswerBox &box, const QString &text) {
             box.moveCursor(QTextCursor::End);
             box.insertPlainText(text);
         }},
        {"restored answer", [](AnswerBox &box, const QString &text) {
             box.setMemoText(box.memoText() + text);
         }},
    };
    for (const Way &way : ways) {
        for (bool essay : {false, true}) {
            SCOPED_TRACE(std::string(way.name) + (essay ? ", essay box" : ", answer box"));
            QWidget host;
            std::unique_ptr<AnswerBox> box = essay ? std::make_unique<EssayBox>(40000, &host)
                                                   : std::make_unique<AnswerBox>(2000, &host);
            QString signalled = QStringLiteral("(none)");
            QObject::connect(box.get(), &AnswerBox::memoChanged, [&](const QString &t) { signalled = t; });
            const QString prefix = box->memoText();
            way.enter(*box, QStringLiteral("第一段") + bad + QStringLiteral("\t😀"));
            EXPECT_EQ(box->memoText(), prefix + kept);
            EXPECT_EQ(signalled, prefix + kept);
            // A line break is no such character: it stays, as CR LF.
            way.enter(*box, QStringLiteral("\n") + bad);
            EXPECT_EQ(box->memoText(), prefix + kept + QStringLiteral("\r\n"));
        }
    }
}
