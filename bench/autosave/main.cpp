// One autosave of 200 answers (answer lines built, hex-encoded, encrypted,
// written atomically with the record file) against plain writes + fsync
// of the same number of bytes into two files, in the same run. Prints the median of each
// and their ratio (target: at most 1.5x).
#include "provka/core/exa_container.h"
#include "provka/core/exam_files.h"
#include "provka/core/exam_record.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

using namespace provka;

namespace {

QStringList answerLines(int round)
{
    QStringList lines{QStringLiteral("stu01||exam01|paper01|sei01|%1").arg(3600 - round)};
    for (int i = 0; i < 200; ++i) {
        if (i % 10 == 9)
            lines << QStringLiteral("Bq%1=答:这是第%1题的作答内容，包含一些中文文字。").arg(i);
        else
            lines << QStringLiteral("Aq%1=%2").arg(i).arg(QChar('A' + i % 4));
    }
    return lines;
}

qint64 plainWrite(const QString &path, qsizetype bytes)
{
    const QByteArray data(bytes, 'x');
    QElapsedTimer t;
    t.start();
    int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0 || ::write(fd, data.constData(), size_t(data.size())) != data.size() || ::fsync(fd) != 0)
        std::perror("plain write");
    ::close(fd);
    return t.nsecsElapsed();
}

qint64 median(std::vector<qint64> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}  // namespace

int main()
{
    QTemporaryDir dir(QDir::currentPath() + "/bench-autosave-XXXXXX");
    TExamVO record;
    record.setExamInfoFileName(QStringLiteral("stu01exam01"));
    record.setAnswerFileName(QStringLiteral("stu01exam01paper01sei01"));
    const int rounds = 60;
    std::vector<qint64> save, plain;
    qsizetype bytes = 0;
    for (int round = 0; round < rounds; ++round) {
        QElapsedTimer t;
        t.start();
        const QStringList lines = answerLines(round);
        writeAnswerFile(record.answerFilePath(dir.path()), lines, record.getAnswerFileName());
        record.setDaAnStrList(lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n"));
        record.setSecondSRemain(QString::number(3600 - round));
        record.setToFile(dir.path());
        save.push_back(t.nsecsElapsed());
        // The reference writes the same two files' worth of bytes, each
        // flushed to disk, without building, encrypting or renaming.
        const qsizetype answerBytes = QFileInfo(record.answerFilePath(dir.path())).size();
        const qsizetype recordBytes = QFileInfo(record.recordFilePath(dir.path())).size();
        bytes = answerBytes + recordBytes;
        plain.push_back(plainWrite(dir.filePath("plain1.bin"), answerBytes) +
                        plainWrite(dir.filePath("plain2.bin"), recordBytes));
    }
    // The work before the disk: lines, hex, ANSI text, encryption.
    std::vector<qint64> cpu;
    for (int round = 0; round < rounds; ++round) {
        QElapsedTimer t;
        t.start();
        QStringList hex;
        for (const QString &line : answerLines(round))
            hex << hexEncodeLine(line);
        const QByteArray out = encryptExaContainer(ansiLines(hex), record.getAnswerFileName());
        cpu.push_back(t.nsecsElapsed() + (out.isEmpty() ? 1 : 0));
    }
    const double s = median(save) / 1e6, p = median(plain) / 1e6;
    std::printf("autosave of 200 answers (%lld bytes on disk), median of %d rounds\n", (long long)bytes, rounds);
    std::printf("%-28s %10.3f ms\n", "autosave (encrypt+atomic)", s);
    std::printf("%-28s %10.3f ms\n", "reference plain write+fsync", p);
    std::printf("%-28s %10.3f ms\n", "of which encoding+encryption", median(cpu) / 1e6);
    std::printf("%-28s %10.2fx (target <= 1.50x)\n", "ratio", s / p);
    return 0;
}
