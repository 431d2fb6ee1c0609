/*
 * Fills in a path template by cutting it at every "<" and ">" and translating the pieces from left
 * to right. Placeholders are recognised by how a piece begins, and everything else is copied as it
 * stands. The record overload only supplies the stored fields.
 */
#include "sendo/core/remote_path.h"

#include "sendo/core/course_task.h"

#include <QRegularExpression>

namespace sendo {

QString buildRemotePath(const QString &pathTemplate, const QString &basePath, const QString &courseId, int version,
                        const QString &fileName)
{
    static const QRegularExpression separators(QStringLiteral("[<>]"));
    const QStringList pieces = pathTemplate.split(separators);
    QString out;
    for (int i = 0; i < pieces.size(); ++i) {
        const QString &piece = pieces[i];
        if (piece.startsWith(QLatin1String("vspath"))) {
            out += basePath;
        } else if (piece.startsWith(QLatin1String("cid"))) {
            if (piece.size() > 3 && piece[3] == QLatin1Char(':')) {
                // The number after the colon as a C reader takes it.
                int n = 0;
                // Stopping once n reaches 100 keeps a long digit string from overflowing.
                for (int k = 4; k < piece.size() && piece[k].isDigit() && n < 100; ++k)
                    n = n * 10 + piece[k].digitValue();
                // Lengths outside 2 to 8 fall back to 2: with id "abcdef", "cid:4" gives "abcd",
                // while "cid:12" and "cid:" give "ab".
                if (n < 2 || n > 8)
                    n = 2;
                out += courseId.left(n);
            } else {
                out += courseId;
            }
        } else if (piece.startsWith(QLatin1String("ver"))) {
            if (version != 0)
                out += QString::number(version);
            else
                ++i;  // no version: the piece after it goes too
        } else if (piece.startsWith(QLatin1String("filename"))) {
            out += fileName;
        } else {
            out += piece;
        }
    }
    return out;
}

QString buildRemotePath(const CourseTaskRecord &record, const QString &fileName)
{
    return buildRemotePath(record.pathTemplate, record.basePath, record.courseId, record.version, fileName);
}

}  // namespace sendo
