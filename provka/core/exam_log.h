#pragma once
// The exam client's log: what the guards of the exam could or could not
// do, written to standard error (which a desktop session keeps in its
// journal) under the category "provka.exam".
#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcExam)
