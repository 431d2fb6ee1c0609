/*
 * Assembles question lines as seventeen fields joined by '|'. The constructor fills the first
 * five, the chained setters overwrite others in the same object, and the conversion to QString
 * joins them, so a chain can stand wherever a text is expected. InfoLine and Img supply the
 * information line and picture markup.
 */
#pragma once
// Builds question lines and paper texts the way the exam service writes
// them, for the paper tests.
#include <QString>
#include <QStringList>
#include <array>
#include <initializer_list>
#include <utility>

namespace provka::testing {

struct PaperLine {
    std::array<QString, 17> f;

    PaperLine(const QString &id, int type, const QString &answer, const QString &score, const QString &stem)
    {
        f[0] = id;
        f[1] = QString::number(type);
        f[2] = answer;
        f[3] = score;
        f[4] = stem;
    }
    // Options in stored order: "A_text", "B_text", ...
    PaperLine &options(std::initializer_list<QString> texts)
    {
        // The third text goes to field 7 as "C_text". Seven texts fill fields 5 to 11; an eighth
        // would land on field 12, which sub() sets.
        int p = 0;
        for (const QString &t : texts) {
            f[5 + p] = QString(QChar(u'A' + p)) + "_" + t;
            ++p;
        }
        return *this;
    }
    PaperLine &set(int field, const QString &value)
    {
        // The index must be 0 to 16, since the array's [] does not check it.
        f[field] = value;
        return *this;
    }
    PaperLine &order(const QString &letters) { return set(16, letters); }
    PaperLine &sub(const QString &subType) { return set(12, subType); }
    PaperLine &image(const QString &html) { return set(13, html); }
    PaperLine &blanks(int n) { return set(14, QString::number(n)); }
    PaperLine &analysis(const QString &text) { return set(15, text); }

    QString text() const
    {
        // Unset fields join as empty pieces, so the later fields keep their positions.
        QStringList parts(f.begin(), f.end());
        return parts.join('|');
    }
    operator QString() const { return text(); }
};

// The exam information line: fields 0..15 of the ordinary mode.
inline QString InfoLine(const QString &typeOrder, const QString &disrupt = "0", const QString &ifImg = "0",
                        const QString &examName = "Test exam")
{
    return QStringList{"0", "1", "2", "1", "SEI1", typeOrder, "P1", "3600", examName, disrupt, ifImg, "0",
                       "0", "1", "600", "3600"}
        .join('|');
}

inline QString Img(const QString &url)
{
    return "<img src=\"" + url + "\" width=\"192px\" height=\"120px\">";
}

}  // namespace provka::testing
