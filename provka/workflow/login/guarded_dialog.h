#pragma once
// A dialog of the login stage. Its event handlers end the way every handler
// of the exam client ends on an error: through the application's handler,
// which shows one message and ends the program.
#include "provka/core/app_exception.h"

#include <QDialog>

namespace provka::login {

class GuardedDialog : public QDialog {
public:
    using QDialog::QDialog;

    // True once a handler of this dialog (or of one it showed) ended the
    // program. Only seen when exitProgram() returns by throwing ProgramExit,
    // as it does under a test's exit handler; the dialog then closes so that
    // whoever showed it can end too.
    bool programEnded() const { return m_programEnded; }

    // Centres the window on the screen it is on.
    void centreOnScreen();

protected:
    // Each time the program shows the dialog (not when the window system
    // maps it again): centres it on its screen, then calls onShown().
    void showEvent(QShowEvent *event) override;
    virtual void onShown() {}

    template <class Handler>
    void guarded(Handler &&handler)
    {
        try {
            runGuarded(handler);
        } catch (const ProgramExit &) {
            m_programEnded = true;
            reject();
        }
    }

    // Shows `child` modally; a child that ended the program ends this one.
    int execChild(GuardedDialog &child);

private:
    bool m_programEnded = false;
};

}  // namespace provka::login
