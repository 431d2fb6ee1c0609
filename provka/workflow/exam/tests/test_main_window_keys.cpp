// The exam window's key guard: function keys never reach a control, and
// exactly Ctrl+Alt or Ctrl+Shift start the task-manager timer.
#include "provka/core/exam_session.h"
#include "provka/testing/gui_test_app.h"
#include "provka/workflow/exam/main_window.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

using namespace provka;

TEST(MainWindowKeys, FunctionKeysSwallowedAndTaskManagerTimer)
{
    provka::testing::ensureGuiApp();
    QTemporaryDir dir;
    ExamSession session(dir.path());
    TForMain window(session);
    auto *edit = new QLineEdit(&window);  // stands in for an answer box
    QTimer *cad = window.timer(QStringLiteral("tmrCloseCAD"));
    ASSERT_NE(cad, nullptr);

    QTest::keyClick(edit, Qt::Key_A);
    QTest::keyClick(edit, Qt::Key_F5);
    QTest::keyClick(edit, Qt::Key_F12);
    QTest::keyClick(edit, Qt::Key_B);
    EXPECT_EQ(edit->text(), QStringLiteral("ab"));

    struct Row {
        Qt::KeyboardModifiers modifiers;
        bool starts;
    } rows[] = {
        {Qt::ControlModifier | Qt::AltModifier, true},
        {Qt::ControlModifier | Qt::ShiftModifier, true},
        {Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier, false},
        {Qt::ControlModifier, false},
        {Qt::AltModifier | Qt::ShiftModifier, false},
    };
    for (const Row &r : rows) {
        cad->stop();
        // One key press with these modifiers held (pressing them one after
        // the other would pass through other states first).
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Delete, r.modifiers);
        QApplication::sendEvent(edit, &press);
        EXPECT_EQ(cad->isActive(), r.starts) << int(r.modifiers);
        if (r.starts) {
            EXPECT_EQ(cad->interval(), 500);
        }
    }
    cad->stop();
}
