/*
 * Chooses the open dialog's file filter for a given format and converts it to Qt's form.
 * filterText() builds one string of descriptions and patterns separated by bars and ended by two;
 * qtFilters() splits that string into pairs and writes each as a description followed by its
 * patterns in parentheses. The description comes before its patterns in each pair, and both
 * functions rely on that order.
 */
#include "sendo/gui/file_filters.h"

#include <QRegularExpression>

namespace sendo {
namespace {

// No semicolon at the end: the first group below appends more patterns and brings its own.
const QString kVideoPatterns = QStringLiteral(
    "*.avi;*.wmv;*.wmp;*.wm;*.asf;*.rm;*.ram;*.rmvb;*.ra;*.mpg;*.mpeg;*.mpe;*.m1v;*.m2v;*.mpv2;*.mp4;*.flv;*.csf;"
    "*.mp2v;*.dat;*.mp4;*.m4v;*.m4p;*.vob;*.ac3;*.dts;*.mov;*.qt;*.mr;*.3gp;*.3gpp;*.ogg;*.wma;*.wav;*.mpa;*.mp2;"
    "*.mp3;*.aac;*.mkv;*.m4b;*.ts;*.m2ts");

}  // namespace

QString filterText(const QString &format)
{
    if (format.compare(QLatin1String("video"), Qt::CaseInsensitive) == 0)
        return QStringLiteral("所有视频格式|") + kVideoPatterns + QStringLiteral("||");
    if (format.compare(QLatin1String("doc"), Qt::CaseInsensitive) == 0)
        return QStringLiteral("所有文档格式|*.pdf;*.doc;*.docx;*.ppt;*.pptx;*.xls;*.xlsx;*.wps;*.et;*.dps||");
    // Other text is taken as the pattern list itself: "*.mp4;*.avi" becomes "指定格式|*.mp4;*.avi||".
    if (!format.isEmpty())
        return QStringLiteral("指定格式|%1||").arg(format);
    const QStringList groups = {
        QStringLiteral("所有支持视频与文档|") + kVideoPatterns
            + QStringLiteral(";*.rpm;*.amr;*.au;*.acc;*.pdf;*.doc;*.docx;*.ppt;*.pptx;*.xls;*.xlsx;*.jpg;*.png;*.gif"),
        QStringLiteral("Windows Media Video(*.avi;*wmv;*wmp;*wm;*asf)|*.avi;*.wmv;*.wmp;*.wm;*.asf"),
        QStringLiteral("Windows Media Audio(*.wma;*wav;*aif;*aifc;*aiff;*mid;*midi;*rmi)|"
                       "*.wma;*.wav;*.aif;*.aifc;*.aiff;*.mid;*.midi;*.rmi"),
        QStringLiteral("Real(*.rm;*ram;*rmvb;*rpm;*ra;*rt;*rp;*smi;*smil;*.scm)|"
                       "*.rm;*.ram;*.rmvb;*.rpm;*.ra;*.rt;*.rp;*.smi;*.smil;*.scm"),
        QStringLiteral("MPEG Video(*.mpg;*mpeg;*mpe;*m1v;*m2v;*mpv2;*mp2v;*dat;*mp4;*m4v;*m4p;*m4b;*ts;*tp;*tpr;*pva;*pss;*.wv;)|"
                       "*.mpg;*.mpeg;*.mpe;*.m1v;*.m2v;*.mpv2;*.mp2v;*.dat;*.mp4;*.m4v;*.m4p;*.m4b;*.ts;*.tp;*.tpr;*.pva;*.pss;*.wv;"),
        QStringLiteral("MPEG Audio(*.mpa;*mp2;*m1a;*m2a;*m4a;*aac;*.m2ts;*.evo)|"
                       "*.mpa;*.mp2;*.m1a;*.m2a;*.m4a;*.aac;*.m2ts;*.evo"),
        QStringLiteral("DVD(*.vob;*ifo;*ac3;*dts)|*.vob;*.ifo;*.ac3;*.dts"),
        QStringLiteral("MP3(*.mp3)|*.mp3"),
        QStringLiteral("CD Tracks(*.cda)|*.cda"),
        QStringLiteral("Quicktime(*.mov;*qt;*mr;*3gp;*3gpp;*3g2;*3gp2)|*.mov;*.qt;*.mr;*.3gp;*.3gpp;*.3g2;*.3gp2"),
        QStringLiteral("Flash Files(*.flv;*swf;*.f4v)|*.flv;*.swf;*.f4v"),
        QStringLiteral("Playlist(*.smpl;*.asx;*m3u;*pls;*wvx;*wax;*wmx;*mpcpl)|"
                       "*.smpl;*.asx;*.m3u;*.pls;*.wvx;*.wax;*.wmx;*.mpcpl"),
        QStringLiteral("Others(*.ivf;*au;*snd;*ogm;*ogg;*fli;*flc;*flic;*d2v;*mkv;*pmp;*mka;*smk;*bik;*ratdvd;*roq;*drc;*dsm;"
                       "*dsv;*dsa;*dss;*mpc;*divx;*vp6;*.ape;*.flac;*.tta;*.csf)|"
                       "*.ivf;*.au;*.snd;*.ogm;*.ogg;*.fli;*.flc;*.flic;*.d2v;*.mkv;*.pmp;*.mka;*.smk;*.bik;*.ratdvd;*.roq;"
                       "*.drc;*.dsm;*.dsv;*.dsa;*.dss;*.mpc;*.divx;*.vp6;*.ape;*.amr;*.flac;*.tta;*.csf"),
        QStringLiteral("所有文件|*.*"),
    };
    // Groups carry no bar at their ends, so joining "a|*.x" and "b|*.y" gives "a|*.x|b|*.y||".
    return groups.join(QLatin1Char('|')) + QStringLiteral("||");
}

QStringList qtFilters(const QString &text)
{
    QStringList parts = text.split(QLatin1Char('|'));
    // "a|*.x||" splits into "a", "*.x" and two empty parts; those are dropped so they do not
    // become a pair.
    while (!parts.isEmpty() && parts.last().isEmpty())
        parts.removeLast();
    QStringList out;
    // A last description without patterns is left out.
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        // A list may end in a semicolon, as the MPEG Video one does.
        QStringList patterns = parts[i + 1].split(QLatin1Char(';'), Qt::SkipEmptyParts);
        // "*.*" is every file, with or without a dot in its name.
        patterns.replaceInStrings(QRegularExpression(QStringLiteral("^\\*\\.\\*$")), QStringLiteral("*"));
        QString description = parts[i];
        // Qt reads the patterns from the parentheses, so those of the description become brackets:
        // "MP3(*.mp3)|*.mp3" ends as "MP3[*.mp3] (*.mp3)".
        description.replace(QLatin1Char('('), QLatin1Char('[')).replace(QLatin1Char(')'), QLatin1Char(']'));
        out << description + QStringLiteral(" (") + patterns.join(QLatin1Char(' ')) + QLatin1Char(')');
    }
    return out;
}

}  // namespace sendo
