#pragma once
// components.manifest, the file beside the executable that names the module
// (product) and the application type.
//
//   ComponentsManifest m = LoadComponentsManifest(dir + "/components.manifest");
//   m.module, m.type          // empty when absent
//
// The file is UTF-16LE and must begin with the byte-order mark FF FE; at most
// its first 32768 bytes are read. ";" and line feeds end lines; spaces, tabs
// and carriage returns inside a line are dropped; the first "=" separates key
// from value and a second "=" ends the line; key and value keep at most 48
// characters each. "[APPID]" and "[CLSID]" start sections; only "MODULE" and
// "TYPE" of "[APPID]" are used (case-sensitive), each cut to 16 characters.
#include <QByteArray>
#include <QString>

namespace tavlo {

struct ComponentsManifest
{
    QString module;
    QString type;
};

inline constexpr qsizetype kManifestReadLimit = 32768;
inline constexpr qsizetype kManifestFieldLimit = 48;
inline constexpr qsizetype kManifestValueLimit = 16;

// The file's raw bytes (byte-order mark included) to its two values.
ComponentsManifest parseComponentsManifest(const QByteArray &bytes);

// A missing or unreadable file, or one without the byte-order mark, gives
// empty values.
ComponentsManifest LoadComponentsManifest(const QString &filePath);

}  // namespace tavlo
