#pragma once
// Starting the suite's programs (and outside ones) from private URL schemes
// and from the launch page functions. The command line is built as the
// receiving programs expect it and cut to its buffer; the program then gets
// it as an argument VECTOR: the text that comes from the page or the URL is
// exactly one argument, nothing is ever passed through a shell, and a text
// beginning with "-" is refused (it would be read as an option).
//
//   LaunchPlaces places = LaunchPlaces::system();
//   std::optional<LaunchCommand> cmd = schemeLaunchCommand(url, places);
//   if (cmd) { startLaunch(*cmd); cancel navigation; }
//   startupBrowserCommand(url, places); startupExaminationCommand(...); ...
//
// Scheme table, tested on a lower-case copy in this order (first match):
//   "provka://"   provka (data folder "Tavlo/provka", else beside tavlo), the URL as requested
//   "duvi://"     sendo,  the decoded URL
//   "veva://"     dorna,  the decoded URL without its first four characters
//   "norbjmsp://" dorna,  the decoded URL without its first four characters
//   "norbhttp://" tavlo when the URL contains ".xml", ".html" or ".htm", else
//                 dorna; the decoded URL without its first four characters
#include "tavlo/core/tavlo_settings.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace tavlo {

inline constexpr qsizetype kSchemeLaunchBuffer = 2048;
inline constexpr qsizetype kStartupBrowserBuffer = 2048;
inline constexpr qsizetype kStartupExaminationBuffer = 4096;
inline constexpr qsizetype kStartupExaminationDirectBuffer = 4099;

// Where the launched programs are found.
struct LaunchPlaces
{
    QString programDir;       // folder of tavlo and the programs beside it
    QString provkaDataPath;   // the per-user copy of the exam client
    // programDir = the running executable's folder; provkaDataPath = the
    // user's data folder + "/Tavlo/provka".
    static LaunchPlaces system();
};

struct LaunchCommand
{
    QString windowsName;   // "Provka.exe", "Sendo.exe", ...
    QString commandLine;   // the text as the receiving program would see it, cut to the buffer
    QString program;       // what is started
    QStringList arguments; // the text from the page or URL as one argument (none when empty)
    bool refused = false;  // the text began with "-"
};

// The engine's normal URL decoding without UTF-8 interpretation: a
// percent-escape is decoded to the one character of its byte value unless it
// is a space, a control character or one of "#%&/:=?@" and DEL (which stay
// escaped); bytes from 0x80 up are decoded, except the escaped UTF-8 forms
// of the direction marks and embeddings (U+200E, U+200F, U+202A to U+202E).
QString decodeLaunchUrl(const QString &url);

// The scheme row of `url`, or nullopt when it is not one of the five.
std::optional<LaunchCommand> schemeLaunchCommand(const QString &url, const LaunchPlaces &places);

// Whether the desktop opens this address: "cclive://", case-sensitive.
bool isDesktopProtocol(const QString &url);
// "cclive://" (case-sensitive) is handed to the desktop; true when it was.
// Every other scheme the engine cannot handle is refused (false).
bool handleExternalProtocol(const QString &url);

// The page functions' launches.
LaunchCommand startupBrowserCommand(const QString &url, const LaunchPlaces &places);
LaunchCommand startupExaminationDirectCommand(const QString &text, const CipherPair &examLaunch,
                                              const LaunchPlaces &places);
LaunchCommand startupExaminationCommand(const QString &param, const QString &token, const QString &reserve,
                                        const CipherPair &examParam, const CipherPair &examLaunch,
                                        const LaunchPlaces &places);

// The exam launch payload: param decrypted (byte form) with the param pair,
// the JSON {"param":P,"token":T,"reserve":R} escaped as the exam program
// reads it, encrypted with the exam launch pair.
QByteArray examLaunchJson(const QByteArray &param, const QByteArray &token, const QByteArray &reserve);
QString examLaunchPayload(const QString &param, const QString &token, const QString &reserve,
                          const CipherPair &examParam, const CipherPair &examLaunch);

// Starts the command (never waits for it). False when refused or when the
// program could not be started.
bool startLaunch(const LaunchCommand &command);

// What the browser's window side tells each program it starts (the
// desktop's activation token, so the program's window comes to the front):
// changes of the started program's environment, "NAME=value" to set and a
// bare "NAME" to take out. Asked once per start that is not refused, right
// before it; unset, the program gets the browser's environment as it is.
using LaunchHandOver = std::function<QStringList(const LaunchCommand &command)>;
void setLaunchHandOver(LaunchHandOver handOver);

}  // namespace tavlo
