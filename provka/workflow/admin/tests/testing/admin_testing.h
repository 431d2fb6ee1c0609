#pragma once
// Shared pieces of the administrator window's tests: the application object,
// screenshots and a folder of stored exams written by the exam client's own
// writers.
#include "provka/testing/gui_test_app.h"
#include "provka/testing/stored_exams.h"

class QWidget;

namespace admin_test {

using provka::testing::ensureGuiApp;
using provka::testing::namesIn;
using provka::testing::storeExam;
using provka::testing::StoredExam;
using provka::testing::writeBytes;

// Saves a picture of `widget` under <build>/screenshots/admin/<name>.png.
inline QString saveScreenshot(QWidget *widget, const QString &name)
{
    return provka::testing::saveScreenshot(widget, QStringLiteral("admin"), name);
}

}  // namespace admin_test
