/*
 * Checks how an address reaches the program that opens it, by naming a small script in
 * SUITE_OPEN_COMMAND and reading back what the script received. A second case names a program that
 * does not exist and expects a failure result.
 */
#include "platform/desktop_open.h"

#include "testing/test_env.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

using platform::openWithDesktop;
using platform_test::ScopedEnv;
using platform_test::readFile;
using platform_test::waitUntil;
using platform_test::writeFile;

namespace {

TEST(DesktopOpen, HandsTheAddressAsOneArgumentToTheOpener)
{
    QTemporaryDir dir;
    const QString record = dir.filePath("opened");
    const QString script = dir.filePath("opener");
    // Records its argument count and arguments, so a split or a shell in
    // between would show.
    ASSERT_TRUE(writeFile(script, "#!/bin/sh\nprintf '%s|%s' \"$#\" \"$1\" > \"" + QFile::encodeName(record) + ".tmp\"\n"
                                  "mv \"" + QFile::encodeName(record) + ".tmp\" \"" + QFile::encodeName(record) + "\"\n"));
    QFile::setPermissions(script, QFile::ReadOwner | QFile::ExeOwner);
    ScopedEnv opener("SUITE_OPEN_COMMAND", QFile::encodeName(script));

    // The blank, the ampersand, the semicolon and $(id) would each change the result if a shell
    // parsed the address.
    const QString url = QString::fromUtf8("http://127.0.0.1:8080/provkaDownLoad.jsp?a=1&b=两 字;$(id)");
    ASSERT_TRUE(openWithDesktop(url));
    // The script renames its finished record into place, so once the file exists its content is
    // complete.
    ASSERT_TRUE(waitUntil([&] { return QFile::exists(record); }));
    EXPECT_EQ(QString::fromUtf8(readFile(record)), "1|" + url);
}

TEST(DesktopOpen, MissingOpenerIsReported)
{
    ScopedEnv opener("SUITE_OPEN_COMMAND", QByteArray("/nonexistent/opener"));
    EXPECT_FALSE(openWithDesktop("http://127.0.0.1/"));
}

}  // namespace
