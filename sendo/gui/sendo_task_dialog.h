#pragma once
// The course dialog "选择课件上传": the author picks one file, or one web
// courseware folder and its entry page.
#include <QDialog>
#include <QString>

#include <functional>

class QButtonGroup;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

class CSendoTaskDialog : public QDialog
{
    Q_OBJECT
public:
    enum Mode { SingleFile = 0, WebCourseware = 1 };

    // The pickers behind the three "选择" buttons (the system's dialogs by
    // default). A file picker gets the caption's owner, the start folder and
    // the file dialog filters; an empty answer is a cancel.
    using FilePicker = std::function<QString(QWidget *, const QString &dir, const QStringList &filters)>;
    using FolderPicker = std::function<QString(QWidget *, const QString &title)>;
    static void setPickers(FilePicker file, FolderPicker folder);

    CSendoTaskDialog(const QString &courseName, const QString &format, QWidget *parent = nullptr);

    Mode mode() const { return m_mode; }
    QString filePath() const { return m_filePath; }
    QString fileName() const { return m_fileName; }
    QString folder() const { return m_folder; }
    QString entryPagePath() const { return m_entryPath; }
    QString entryPageRelative() const { return m_entryRelative; }
    QStringList fileFilters() const;

    // What the "选择" buttons do with a picked path (also for tests).
    bool takeFile(const QString &path);
    void takeFolder(const QString &path);
    bool takeEntryPage(const QString &path);

private:
    void setMode(Mode mode);
    void pickFile();
    void pickFolder();
    void pickEntryPage();

    QString m_format;
    Mode m_mode = SingleFile;
    QString m_filePath, m_fileName, m_folder, m_entryPath, m_entryRelative;
    QRadioButton *m_rbSingle;
    QRadioButton *m_rbWeb;
    QLineEdit *m_edtFile;
    QPushButton *m_btnFile;
    QLineEdit *m_edtFolder;
    QPushButton *m_btnFolder;
    QLineEdit *m_edtEntry;
    QPushButton *m_btnEntry;
};
