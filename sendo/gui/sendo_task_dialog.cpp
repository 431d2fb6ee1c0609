/*
 * Lets the author choose what to upload: one file, or a web courseware folder with its entry page.
 * The mode enables one group of fields, and each button runs a picker whose result passes through
 * a take function that stores the path and shows it. A folder has to be chosen before its entry
 * page, because the page is kept relative to it. The dialog accepts without checking that anything
 * was chosen, so the caller reads the mode and tests the matching path. The pickers are shared by
 * all instances and can be replaced.
 */
#include "sendo/gui/sendo_task_dialog.h"

#include "common/prompt.h"
#include "sendo/core/sendo_texts.h"
#include "sendo/gui/file_filters.h"

#include <QButtonGroup>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <fcntl.h>
#include <unistd.h>

namespace {

// Holds the file picker in a function-local static, built on first use and returned by reference
// so that setPickers can assign to it. An empty string means the author cancelled.
CSendoTaskDialog::FilePicker &filePicker()
{
    static CSendoTaskDialog::FilePicker picker = [](QWidget *owner, const QString &dir, const QStringList &filters) {
        QFileDialog dialog(owner, QString(), dir);
        dialog.setFileMode(QFileDialog::ExistingFile);
        dialog.setNameFilters(filters);
        return dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty() ? dialog.selectedFiles().first()
                                                                                      : QString();
    };
    return picker;
}

// The folder counterpart of filePicker(), with the same rule: an empty result means no choice.
CSendoTaskDialog::FolderPicker &folderPicker()
{
    static CSendoTaskDialog::FolderPicker picker = [](QWidget *owner, const QString &title) {
        return QFileDialog::getExistingDirectory(owner, title, QString(), QFileDialog::ShowDirsOnly);
    };
    return picker;
}

// The field cannot be typed in, so its text changes just where the code sets it, together with the
// stored path.
QLineEdit *readOnlyEdit(const char *name)
{
    auto *e = new QLineEdit;
    e->setObjectName(QLatin1String(name));
    e->setReadOnly(true);
    return e;
}

}  // namespace

// Takes effect for every dialog in the process, open ones included, because the pickers are looked
// up at each click. The built-in ones are overwritten and cannot be brought back from here.
void CSendoTaskDialog::setPickers(FilePicker file, FolderPicker folder)
{
    filePicker() = std::move(file);
    folderPicker() = std::move(folder);
}

CSendoTaskDialog::CSendoTaskDialog(const QString &courseName, const QString &format, QWidget *parent)
    : QDialog(parent), m_format(format)
{
    setObjectName(QStringLiteral("CSendoTaskDialog"));
    setWindowTitle(QStringLiteral("选择课件上传"));
    setWindowFlag(Qt::WindowStaysOnTopHint);

    auto *layout = new QVBoxLayout(this);
    auto *nameGroup = new QGroupBox(QStringLiteral("课件名称"));
    auto *nameLayout = new QVBoxLayout(nameGroup);
    auto *name = new QLabel(courseName);
    name->setObjectName(QStringLiteral("txtCourseName"));
    // The course name comes from outside the dialog; as plain text, a name like "<b>1</b>" is
    // shown literally instead of being rendered as markup.
    name->setTextFormat(Qt::PlainText);
    nameLayout->addWidget(name);
    layout->addWidget(nameGroup);

    auto *typeGroup = new QGroupBox(QStringLiteral("课件类型选择"));
    auto *typeLayout = new QVBoxLayout(typeGroup);
    m_rbSingle = new QRadioButton(QStringLiteral("单文件课件（支持各种视频、音频、图片、文档）"));
    m_rbSingle->setObjectName(QStringLiteral("rbSingleFile"));
    m_rbWeb = new QRadioButton(QStringLiteral("Web课件（支持各种网页课件）"));
    m_rbWeb->setObjectName(QStringLiteral("rbWebCourseware"));
    typeLayout->addWidget(m_rbSingle);
    typeLayout->addWidget(m_rbWeb);
    layout->addWidget(typeGroup);

    auto *grid = new QGridLayout;
    m_edtFile = readOnlyEdit("edtFile");
    m_btnFile = new QPushButton(QStringLiteral("选择"));
    m_btnFile->setObjectName(QStringLiteral("btnFile"));
    m_edtFolder = readOnlyEdit("edtFolder");
    m_btnFolder = new QPushButton(QStringLiteral("选择"));
    m_btnFolder->setObjectName(QStringLiteral("btnFolder"));
    m_edtEntry = readOnlyEdit("edtEntryPage");
    m_btnEntry = new QPushButton(QStringLiteral("选择"));
    m_btnEntry->setObjectName(QStringLiteral("btnEntryPage"));
    grid->addWidget(new QLabel(QStringLiteral("课件文件：")), 0, 0);
    grid->addWidget(m_edtFile, 0, 1);
    grid->addWidget(m_btnFile, 0, 2);
    grid->addWidget(new QLabel(QStringLiteral("课件目录：")), 1, 0);
    grid->addWidget(m_edtFolder, 1, 1);
    grid->addWidget(m_btnFolder, 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("课件主文件：")), 2, 0);
    grid->addWidget(m_edtEntry, 2, 1);
    grid->addWidget(m_btnEntry, 2, 2);
    layout->addLayout(grid);

    auto *upload = new QPushButton(QStringLiteral("上传课件"));
    upload->setObjectName(QStringLiteral("btnUpload"));
    upload->setDefault(true);
    layout->addWidget(upload, 0, Qt::AlignRight);
    resize(520, 300);

    // Accepts even with empty fields; the launch code then stops when the path for the chosen mode
    // is empty.
    connect(upload, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_btnFile, &QPushButton::clicked, this, &CSendoTaskDialog::pickFile);
    connect(m_btnFolder, &QPushButton::clicked, this, &CSendoTaskDialog::pickFolder);
    connect(m_btnEntry, &QPushButton::clicked, this, &CSendoTaskDialog::pickEntryPage);
    // Switching modes toggles both radio buttons, one off and one on. Reacting to the one turned
    // on alone keeps the button being left from setting its own mode again.
    connect(m_rbSingle, &QRadioButton::toggled, this, [this](bool on) {
        if (on)
            setMode(SingleFile);
    });
    connect(m_rbWeb, &QRadioButton::toggled, this, [this](bool on) {
        if (on)
            setMode(WebCourseware);
    });

    // A given format fixes the mode and locks the choice: "web" or "WEB" selects courseware,
    // anything else, such as "mp4", a single file. Without a format the author may switch,
    // starting from a single file. This runs last because setMode touches widgets created above.
    if (!format.isEmpty()) {
        setMode(format.compare(QLatin1String("web"), Qt::CaseInsensitive) == 0 ? WebCourseware : SingleFile);
        m_rbSingle->setEnabled(false);
        m_rbWeb->setEnabled(false);
    } else {
        setMode(SingleFile);
    }
}

// Checking the radio button can emit toggled and enter this method once more with the same mode;
// the button is checked by then, so no further signal follows. Paths chosen in the other mode are
// kept, so switching back finds them again.
void CSendoTaskDialog::setMode(Mode mode)
{
    m_mode = mode;
    const bool web = mode == WebCourseware;
    (web ? m_rbWeb : m_rbSingle)->setChecked(true);
    m_edtFile->setEnabled(!web);
    m_btnFile->setEnabled(!web);
    m_edtFolder->setEnabled(web);
    m_btnFolder->setEnabled(web);
    m_edtEntry->setEnabled(web);
    m_btnEntry->setEnabled(web);
}

// The launch format picks the filters, so the file picker offers types that belong to it.
QStringList CSendoTaskDialog::fileFilters() const
{
    return sendo::qtFilters(sendo::filterText(m_format));
}

bool CSendoTaskDialog::takeFile(const QString &path)
{
    // A file that cannot be opened for reading (held locked, or not ours)
    // cannot be uploaded; a read-only file is fine.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    // Opening a directory for reading succeeds too, hence the extra file test and the close on
    // this path. After a refusal the earlier choice stays as it was.
    if (fd < 0 || !QFileInfo(path).isFile()) {
        if (fd >= 0)
            ::close(fd);
        suite::showMessage(sendo::texts::kErrorCaption, sendo::texts::kFileBusy, suite::PromptIcon::Error);
        return false;
    }
    ::close(fd);
    // Stored as an absolute path, so it does not depend on the working directory later on.
    m_filePath = QFileInfo(path).absoluteFilePath();
    m_fileName = QFileInfo(path).fileName();
    m_edtFile->setText(m_filePath);
    return true;
}

void CSendoTaskDialog::takeFolder(const QString &path)
{
    QString folder = QDir::cleanPath(path);
    // The length test keeps the root folder "/" from being cut down to an empty string.
    while (folder.size() > 1 && folder.endsWith(QLatin1Char('/')))
        folder.chop(1);
    m_folder = folder;
    m_edtFolder->setText(folder);
    // The entry page was relative to the previous folder, so any new choice, even of the same
    // folder, clears it and it must be picked again.
    m_entryPath.clear();
    m_entryRelative.clear();
    m_edtEntry->clear();
}

bool CSendoTaskDialog::takeEntryPage(const QString &path)
{
    // Cleaning resolves ".." before the comparison: with folder "/c/course", the page
    // "/c/course/../x.html" becomes "/c/x.html" and is refused.
    const QString page = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    // Inside the folder: the folder's path and its separator, not a bare
    // text prefix ("/c/course2" is not inside "/c/course").
    const QString prefix = m_folder == QLatin1String("/") ? m_folder : m_folder + QLatin1Char('/');
    if (!page.startsWith(prefix)) {
        suite::showMessage(sendo::texts::kHintCaption, sendo::texts::kEntryOutsideFolder);
        return false;
    }
    m_entryPath = page;
    // With folder "/c/course" the prefix is "/c/course/", so the page "/c/course/a/index.html"
    // gives "a/index.html", with no leading slash.
    m_entryRelative = page.mid(prefix.size());
    m_edtEntry->setText(page);
    return true;
}

void CSendoTaskDialog::pickFile()
{
    // The picker runs its own event loop, so the button is off until it returns. Afterwards its
    // state follows the mode instead of being simply switched on.
    m_btnFile->setEnabled(false);
    const QString path = filePicker()(this, QString(), fileFilters());
    m_btnFile->setEnabled(m_mode == SingleFile);
    if (!path.isEmpty())
        takeFile(path);
}

void CSendoTaskDialog::pickFolder()
{
    m_btnFolder->setEnabled(false);
    const QString path = folderPicker()(this, sendo::texts::kFolderBrowserTitle);
    m_btnFolder->setEnabled(m_mode == WebCourseware);
    if (!path.isEmpty())
        takeFolder(path);
}

void CSendoTaskDialog::pickEntryPage()
{
    // Needed before takeEntryPage: an empty folder would make its prefix "/", and then every
    // absolute path would count as inside.
    if (m_folder.isEmpty()) {
        suite::showMessage(sendo::texts::kHintCaption, sendo::texts::kPickFolderFirst);
        return;
    }
    m_btnEntry->setEnabled(false);
    // Starts in the chosen folder, but the author can browse out of it, so the result still goes
    // through the check in takeEntryPage.
    const QString path = filePicker()(
        this, m_folder, sendo::qtFilters(QStringLiteral("网页文件|*.htm;*.html|All Files(*.*)|*.*||")));
    m_btnEntry->setEnabled(m_mode == WebCourseware);
    if (!path.isEmpty())
        takeEntryPage(path);
}
