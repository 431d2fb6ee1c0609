// `cmake --install` into a fresh prefix: the programs in lib/academy-suite
// with links in bin/, the plugin and the browser's manifest beside them, the
// desktop entries (valid, each naming its scheme) and their icons; the
// desktop's own tools then name our entries as the scheme handlers, and an
// installed program started through its link finds its files.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <dlfcn.h>
#include <unistd.h>

namespace {

// Installs the build once into a temporary prefix, then lets the tests read, load or run what
// landed there. SetUpTestSuite fills the prefix, path() turns relative names into places inside
// it, and run() starts most of the outside tools under a time limit. Programs that
// SUITE_INSTALLED_PROGRAMS does not list are passed over or their tests skipped. Tests that ask
// the desktop's tools or start the exam client do so with a changed environment and a temporary
// home.
const QString kProgramDir = QStringLiteral("lib/academy-suite");

struct RunResult
{
    // Stays -1 for a run without a normal exit: a timeout, a crash or a program that could not be
    // started.
    int exitCode = -1;
    QString output;
};

RunResult run(const QString &program, const QStringList &args, const QProcessEnvironment &env = QProcessEnvironment::systemEnvironment(),
        int ms = 60000)
{
    QProcess p;
    p.setProcessEnvironment(env);
    // Errors join the ordinary output, so a failed check can print everything the tool said.
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, args);
    RunResult r;
    // Also false when the program could not be started. After the kill, the second wait collects
    // the child before p is destroyed.
    if (!p.waitForFinished(ms)) {
        p.kill();
        p.waitForFinished();
        r.output = QStringLiteral("timed out: ") + program;
        return r;
    }
    // After a crash exitCode() has no meaning, so it is replaced by -1 and cannot pass for a
    // success.
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.output = QString::fromLocal8Bit(p.readAll());
    return r;
}

// Splits the build's comma-separated list: "tavlo,provka" gives two names. It tells a program left
// out of the build from one the install failed to place.
QStringList installedPrograms() { return QString::fromLatin1(SUITE_INSTALLED_PROGRAMS).split(','); }

// The tests share one installed tree, so what one of them adds, such as the cache
// update-desktop-database writes, is still there for those that run later.
class InstallLayout : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        s_prefix = new QTemporaryDir;
        ASSERT_TRUE(s_prefix->isValid());
        // The install gets five minutes instead of run()'s default of one.
        const RunResult r = run(QStringLiteral(SUITE_CMAKE_COMMAND),
                          {"--install", SUITE_BUILD_DIR, "--prefix", s_prefix->path()}, QProcessEnvironment::systemEnvironment(),
                          300000);
        ASSERT_EQ(r.exitCode, 0) << r.output.toStdString();
    }
    static void TearDownTestSuite()
    {
        // Destroying the QTemporaryDir removes the installed tree from the disk too.
        delete s_prefix;
        s_prefix = nullptr;
    }

    static QString path(const QString &relative) { return s_prefix->filePath(relative); }

    // The value of `key` in the entry's [Desktop Entry] group, as written.
    static std::string desktopValue(const QString &entry, const QString &key)
    {
        QFile f(path("share/applications/" + entry));
        if (!f.open(QIODevice::ReadOnly | QIODevice::Text))
            return "<unreadable>";
        // A group lasts until the next header, so an Exec under a later group such as [Desktop
        // Action new] is not taken for the entry's own.
        bool inGroup = false;
        for (const QString &line : QString::fromUtf8(f.readAll()).split('\n')) {
            if (line.startsWith('['))
                inGroup = line == QLatin1String("[Desktop Entry]");
            else if (inGroup && line.startsWith(key + '='))
                return line.mid(key.size() + 1).toStdString();
        }
        // A missing key reads the same as an empty value; the table rows with empty expectations
        // rely on this.
        return {};
    }

    static inline QTemporaryDir *s_prefix = nullptr;
};

TEST_F(InstallLayout, ProgramsLiveInTheirFolderAndBinLinksThere)
{
    for (const QString &program : installedPrograms()) {
        SCOPED_TRACE(program.toStdString());
        const QFileInfo real(path(kProgramDir + "/" + program));
        // isFile() follows links, so isSymLink() is needed to show that the program itself lies
        // here.
        EXPECT_TRUE(real.isFile() && !real.isSymLink() && real.isExecutable());
        const QFileInfo link(path("bin/" + program));
        ASSERT_TRUE(link.isSymLink());
        // Relative, so the prefix can move (DESTDIR, the package).
        char target[4096] = {};
        // readlink gives the target as stored, without resolving it and without a closing NUL; n
        // is its length. For tavlo the expected text is "../lib/academy-suite/tavlo", which is
        // resolved from bin/.
        const ssize_t n = ::readlink(QFile::encodeName(link.filePath()).constData(), target, sizeof target - 1);
        ASSERT_GT(n, 0);
        EXPECT_EQ(QString::fromLocal8Bit(target, int(n)), "../" + kProgramDir + "/" + program);
        // The stored text could be right and still lead nowhere; equal canonical paths show that
        // the link reaches the program.
        EXPECT_EQ(link.canonicalFilePath(), real.canonicalFilePath());
    }
    // Nothing of the build's own (tests, the simulator, static libraries) is installed.
    for (const QString &stray : {QStringLiteral("bin/academy-sim"), QStringLiteral("bin/rensa-sign"), QStringLiteral("lib/libsuite_common.a"),
                                 QStringLiteral("include")})
        EXPECT_FALSE(QFileInfo::exists(path(stray))) << stray.toStdString();
}

TEST_F(InstallLayout, BrowserManifestNamesTheModule)
{
    if (!installedPrograms().contains("tavlo"))
        GTEST_SKIP() << "tavlo is not part of this build";
    QFile f(path(kProgramDir + "/components.manifest"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    // The file must open with the byte order mark of little-endian UTF-16. The decoding below
    // steps over those two bytes and counts in units of two: 10 bytes leave 4 units.
    ASSERT_TRUE(bytes.startsWith("\xFF\xFE"));
    const QString text = QString::fromUtf16(reinterpret_cast<const char16_t *>(bytes.constData() + 2), (bytes.size() - 2) / 2);
    EXPECT_TRUE(text.contains("[APPID]"));
    EXPECT_TRUE(text.contains("MODULE=Tavlo"));
}

TEST_F(InstallLayout, PluginExportsItsFunctionsBesideTheUploader)
{
    if (!SUITE_HAS_QRRES)
        GTEST_SKIP() << "the plugin is not part of this build";
    const QString lib = path(kProgramDir + "/libqrres.so");
    ASSERT_TRUE(QFileInfo(lib).isFile());
    // RTLD_NOW resolves the plugin's undefined functions at once, so a missing dependency fails
    // here and not at a later call.
    void *handle = dlopen(QFile::encodeName(lib).constData(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(handle, nullptr) << dlerror();
    // dlsym looks for the plain name, so the function must be exported with C linkage.
    EXPECT_NE(dlsym(handle, "QRRES_InitGuidModule"), nullptr);
    EXPECT_NE(dlsym(handle, "QRRES_LoadGuid"), nullptr);
    dlclose(handle);
}

TEST_F(InstallLayout, DesktopEntriesAreValidAndClaimTheirSchemes)
{
    const QString validator = QStandardPaths::findExecutable(QStringLiteral("desktop-file-validate"));
    // A missing tool fails the test instead of skipping it, here and in the tests below, so a
    // check cannot drop out unnoticed.
    ASSERT_FALSE(validator.isEmpty()) << "desktop-file-validate is missing (package desktop-file-utils)";
    struct Row
    {
        // The values are compared whole, down to the closing semicolon of the MIME type. An empty
        // one expects the key to be absent or empty: rensa claims no scheme and is hidden from the
        // menus.
        QString program, exec, mime, noDisplay;
    } rows[] = {
        {"tavlo", "tavlo %u", "x-scheme-handler/norbhttp;", ""},
        {"provka", "provka %u", "x-scheme-handler/provka;", ""},
        {"sendo", "sendo %u", "x-scheme-handler/duvi;", ""},
        {"rensa", "rensa", "", "true"},
    };
    for (const Row &r : rows) {
        if (!installedPrograms().contains(r.program))
            continue;
        SCOPED_TRACE(r.program.toStdString());
        const QString entry = r.program + ".desktop";
        const RunResult v = run(validator, {path("share/applications/" + entry)});
        EXPECT_EQ(v.exitCode, 0) << v.output.toStdString();
        EXPECT_FALSE(v.output.contains("error")) << v.output.toStdString();
        EXPECT_EQ(desktopValue(entry, "Exec"), r.exec.toStdString());
        EXPECT_EQ(desktopValue(entry, "MimeType"), r.mime.toStdString());
        EXPECT_EQ(desktopValue(entry, "NoDisplay"), r.noDisplay.toStdString());
        // The entry gives a bare icon name, which the desktop looks up in its icon theme; the file
        // must therefore carry that name in the hicolor folder.
        const QString icon = QString::fromStdString(desktopValue(entry, "Icon"));
        QFile svg(path("share/icons/hicolor/scalable/apps/" + icon + ".svg"));
        ASSERT_TRUE(svg.open(QIODevice::ReadOnly)) << icon.toStdString();
        EXPECT_TRUE(svg.readAll().contains("<svg"));
    }
}

// What a Debian system expects beside each program: a manual page that
// man(1) renders without complaint, AppStream metadata (for the programs
// the desktop lists) that its validator accepts and that names the
// program's own desktop entry, and a changelog and metadata naming the
// version being packaged.
TEST_F(InstallLayout, ManualPagesAndMetadataDescribeEachProgram)
{
    const QString man = QStandardPaths::findExecutable(QStringLiteral("man"));
    const QString appstream = QStandardPaths::findExecutable(QStringLiteral("appstreamcli"));
    ASSERT_FALSE(man.isEmpty()) << "man is missing (package man-db)";
    ASSERT_FALSE(appstream.isEmpty()) << "appstreamcli is missing (package appstream)";
    const struct
    {
        const char *program;
        bool listed;  // shown by the desktop: has AppStream metadata
    } rows[] = {{"tavlo", true}, {"provka", true}, {"sendo", true}, {"rensa", false}};
    for (const auto &r : rows) {
        const QString program = QString::fromLatin1(r.program);
        if (!installedPrograms().contains(program))
            continue;
        SCOPED_TRACE(r.program);
        const QString page = path("share/man/man1/" + program + ".1.gz");
        ASSERT_TRUE(QFileInfo(page).isFile());
        // Started without run(), which would merge the channels: the page is read from standard
        // output, while standard error must stay empty.
        QProcess render;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // A fixed width and locale keep line breaks and characters independent of the caller's
        // terminal.
        env.insert("MANWIDTH", "80");
        env.insert("LC_ALL", "C.UTF-8");
        render.setProcessEnvironment(env);
        // With -l man reads this very file instead of searching its manual path, and cat as the
        // pager keeps it from waiting for a key.
        render.start(man, {"--warnings", "-E", "UTF-8", "-P", "cat", "-l", page});
        ASSERT_TRUE(render.waitForFinished(60000));
        const QString text = QString::fromUtf8(render.readAllStandardOutput());
        EXPECT_EQ(render.exitCode(), 0);
        EXPECT_EQ(render.readAllStandardError().toStdString(), "");
        // The heading, the program's name and a dash must be followed by some text, so an empty
        // description fails.
        EXPECT_TRUE(text.contains(QRegularExpression("NAME\\s+" + program + " - \\S"))) << text.left(300).toStdString();
        EXPECT_FALSE(text.contains('@')) << "a placeholder was left: " << text.toStdString();

        const QString metainfo = path("share/metainfo/com.morvane.academy." + program + ".metainfo.xml");
        // Checked both ways: a program that is not listed must have no metadata file.
        EXPECT_EQ(QFileInfo(metainfo).isFile(), r.listed);
        if (!r.listed)
            continue;
        // --no-net keeps the validator from trying the links in the file, so the result does not
        // depend on a network.
        const RunResult v = run(appstream, {"validate", "--no-net", metainfo});
        EXPECT_EQ(v.exitCode, 0) << v.output.toStdString();
        QFile f(metainfo);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QString xml = QString::fromUtf8(f.readAll());
        const QString entry = program + ".desktop";
        EXPECT_TRUE(xml.contains("<launchable type=\"desktop-id\">" + entry + "</launchable>"));
        EXPECT_TRUE(QFileInfo(path("share/applications/" + entry)).isFile());
        EXPECT_TRUE(xml.contains("<binary>" + program + "</binary>"));
        // Only white space may stand between the opening tag and the release, so the version must
        // be that of the first one. Escaping keeps its dots literal: "1.2" does not match "1x2".
        EXPECT_TRUE(xml.contains(QRegularExpression("<releases>\\s*<release version=\"" +
                                                    QRegularExpression::escape(SUITE_PACKAGE_VERSION) + "\"")))
            << "the newest release is not " << SUITE_PACKAGE_VERSION;
    }
}

TEST_F(InstallLayout, CopyrightAndChangelogNameThePackage)
{
    QFile copyright(path("share/doc/academy-suite/copyright"));
    ASSERT_TRUE(copyright.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(copyright.readAll());
    EXPECT_TRUE(text.startsWith("Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"));
    EXPECT_TRUE(text.contains("\nFiles: *\n"));

    const QString changelog = path("share/doc/academy-suite/changelog.gz");
    QProcess unzip;
    unzip.start(QStringLiteral("gzip"), {"-dc", changelog});
    ASSERT_TRUE(unzip.waitForFinished(60000));
    ASSERT_EQ(unzip.exitCode(), 0) << unzip.readAllStandardError().toStdString();
    // Only the first line is taken, since a Debian changelog begins with its newest entry.
    const QString first = QString::fromUtf8(unzip.readAllStandardOutput()).section('\n', 0, 0);
    EXPECT_EQ(first.toStdString(), "academy-suite (" SUITE_PACKAGE_VERSION ") unstable; urgency=medium");
    // gzip -n: no name and no time stamp in the header (bytes 4 to 7).
    QFile raw(changelog);
    ASSERT_TRUE(raw.open(QIODevice::ReadOnly));
    const QByteArray header = raw.read(10);
    // Guards the reads at fixed places below; ten bytes is the fixed part of a gzip header.
    ASSERT_EQ(header.size(), 10);
    // Byte 3 holds the flags, and 0x08 is the one set when a file name follows the header.
    EXPECT_EQ(header.at(3) & 0x08, 0) << "the file name is stored";
    EXPECT_EQ(header.mid(4, 4), QByteArray(4, '\0')) << "a time stamp is stored";
}

// What the system's own browser asks: which entry handles the scheme.
TEST_F(InstallLayout, DesktopNamesOurEntriesAsSchemeHandlers)
{
    const QString updateDb = QStandardPaths::findExecutable(QStringLiteral("update-desktop-database"));
    const QString xdgMime = QStandardPaths::findExecutable(QStringLiteral("xdg-mime"));
    ASSERT_FALSE(updateDb.isEmpty()) << "update-desktop-database is missing (package desktop-file-utils)";
    ASSERT_FALSE(xdgMime.isEmpty()) << "xdg-mime is missing (package xdg-utils)";
    // Writes the cache that maps MIME types to entries, from which the handlers are looked up.
    const RunResult db = run(updateDb, {path("share/applications")});
    ASSERT_EQ(db.exitCode, 0) << db.output.toStdString();

    QTemporaryDir home;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Empty home, config and data folders keep the user's own defaults out of the answer, and a
    // data path of the prefix alone keeps out the system's entries.
    env.insert("HOME", home.path());
    env.insert("XDG_CONFIG_HOME", home.filePath("config"));
    env.insert("XDG_DATA_HOME", home.filePath("data"));
    env.insert("XDG_DATA_DIRS", path("share"));
    // xdg-utils choose a desktop's own tools by these variables; without them the generic lookup
    // is used, whatever session runs the test.
    for (const char *v : {"XDG_CURRENT_DESKTOP", "DESKTOP_SESSION", "KDE_FULL_SESSION", "GNOME_DESKTOP_SESSION_ID"})
        env.remove(v);
    const struct
    {
        const char *scheme, *entry;
    } rows[] = {{"provka", "provka.desktop"}, {"duvi", "sendo.desktop"}, {"norbhttp", "tavlo.desktop"}};
    for (const auto &r : rows) {
        // The program is taken from the entry's name, "sendo.desktop" giving "sendo", because the
        // scheme can differ from it, as duvi does.
        if (!installedPrograms().contains(QString::fromLatin1(r.entry).section('.', 0, 0)))
            continue;
        const RunResult q = run(xdgMime, {"query", "default", QStringLiteral("x-scheme-handler/") + r.scheme}, env);
        EXPECT_EQ(q.output.trimmed(), QString::fromLatin1(r.entry)) << r.scheme;
    }
}

// The installed exam client, started through its link in bin/, runs and
// ends with its own message when the exam server cannot be reached.
TEST_F(InstallLayout, InstalledExamClientRunsThroughItsLink)
{
    if (!installedPrograms().contains("provka"))
        GTEST_SKIP() << "provka is not part of this build";
    QTemporaryDir home;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("PROVKA_HOME", home.path());
    // The log is read back below to learn what the client told the user.
    env.insert("SUITE_PROMPT_LOG", home.filePath("prompts.log"));
    env.insert("SUITE_PROMPT_ANSWERS", home.filePath("answers"));
    env.insert("SUITE_OPEN_COMMAND", "/bin/true");
    env.insert("QT_QPA_PLATFORM", "offscreen");
    // The link names port 1 of the local machine, where normally nothing listens, so the
    // connection fails without any outside network.
    const RunResult r = run(path("bin/provka"), {"provka://s|shengji|e|127.0.0.1:1/"}, env);
    // A crash or a timeout would give -1, so 1 shows that the client ended by itself.
    EXPECT_EQ(r.exitCode, 1) << r.output.toStdString();
    QFile log(home.filePath("prompts.log"));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly)) << r.output.toStdString();
    // The whole log is compared, so a second prompt fails the test as well as a different one.
    EXPECT_EQ(QString::fromUtf8(log.readAll()),
              QStringLiteral("提示\t系统与服务器通信错误，请稍候再试！如果处于提交状态，请再次登录系统，确认是否提交成功！\tok\n"));
}

// The system's opener (what the desktop's own browser calls for a link of a
// scheme it does not know) finds the entry and starts the installed exam
// client with the whole link as its one argument.
TEST_F(InstallLayout, SystemOpenerHandsAnExamLinkToTheExamClient)
{
    if (!installedPrograms().contains("provka"))
        GTEST_SKIP() << "provka is not part of this build";
    const QString xdgOpen = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    const QString updateDb = QStandardPaths::findExecutable(QStringLiteral("update-desktop-database"));
    ASSERT_FALSE(xdgOpen.isEmpty()) << "xdg-open is missing (package xdg-utils)";
    ASSERT_FALSE(updateDb.isEmpty()) << "update-desktop-database is missing (package desktop-file-utils)";
    // Done here again, so that this test does not depend on another having run first.
    ASSERT_EQ(run(updateDb, {path("share/applications")}).exitCode, 0);

    QTemporaryDir home;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // BROWSER goes too, as xdg-open could otherwise hand the link to the program it names.
    for (const char *v : {"XDG_CURRENT_DESKTOP", "DESKTOP_SESSION", "KDE_FULL_SESSION", "GNOME_DESKTOP_SESSION_ID", "BROWSER"})
        env.remove(v);
    env.insert("HOME", home.path());
    env.insert("XDG_CONFIG_HOME", home.filePath("config"));
    env.insert("XDG_DATA_HOME", home.filePath("data"));
    env.insert("XDG_DATA_DIRS", path("share"));
    // The entry's Exec line names a bare "provka"; with the prefix's bin/ in front, the installed
    // link is found before any other copy.
    env.insert("PATH", path("bin") + ":" + env.value("PATH"));
    // The opener looks for scheme handlers only in a graphical session; the
    // exam client itself draws offscreen.
    env.insert("DISPLAY", ":0");
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("PROVKA_HOME", home.path());
    env.insert("SUITE_PROMPT_LOG", home.filePath("prompts.log"));
    env.insert("SUITE_PROMPT_ANSWERS", home.filePath("answers"));
    env.insert("SUITE_OPEN_COMMAND", "/bin/true");
    // The opener's own exit code is not checked. The log decides: it can be opened only if the
    // client was started and reported something.
    const RunResult r = run(xdgOpen, {"provka://s|shengji|e|127.0.0.1:1/"}, env);
    QFile log(home.filePath("prompts.log"));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly)) << r.output.toStdString();
    EXPECT_EQ(QString::fromUtf8(log.readAll()),
              QStringLiteral("提示\t系统与服务器通信错误，请稍候再试！如果处于提交状态，请再次登录系统，确认是否提交成功！\tok\n"));
}

}  // namespace
