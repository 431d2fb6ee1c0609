/*
 * Turns little-endian UTF-16 INI-style text into a ComponentsManifest holding the module and type
 * found under [APPID]. The loader reads a bounded prefix of the file and hands it to the parser,
 * which decodes it and then scans it once, character by character. An unopenable file or bytes
 * without the FF FE mark give a default result.
 */
#include "tavlo/core/components_manifest.h"

#include <QFile>

namespace tavlo {

ComponentsManifest parseComponentsManifest(const QByteArray &raw)
{
    ComponentsManifest result;
    const QByteArray bytes = raw.left(kManifestReadLimit);
    if (bytes.size() < 2 || uchar(bytes[0]) != 0xFF || uchar(bytes[1]) != 0xFE)
        return result;

    // UTF-16LE units after the byte-order mark; an odd last byte is no unit.
    QString text;
    text.reserve((bytes.size() - 2) / 2);
    for (qsizetype i = 2; i + 1 < bytes.size(); i += 2)
        text.append(QChar(char16_t(uchar(bytes[i]) | (uchar(bytes[i + 1]) << 8))));

    QString section;
    QString key;
    QString value;
    bool inValue = false;
    bool lineDone = false;  // a second "=" ends the line early
    // Commits the gathered line and resets the per-line state; section survives, so a header
    // governs the lines after it. A repeated key overwrites the earlier value unless the new one
    // is empty.
    auto endLine = [&] {
        if (!key.isEmpty() || inValue) {
            if (key == QLatin1String("[APPID]") || key == QLatin1String("[CLSID]")) {
                section = key;
            } else if (section == QLatin1String("[APPID]") && inValue) {
                if (key == QLatin1String("MODULE") && !value.isEmpty())
                    result.module = value.left(kManifestValueLimit);
                else if (key == QLatin1String("TYPE") && !value.isEmpty())
                    result.type = value.left(kManifestValueLimit);
            }
        }
        key.clear();
        value.clear();
        inValue = false;
        lineDone = false;
    };

    for (const QChar c : std::as_const(text)) {
        if (c == QLatin1Char('\n') || c == QLatin1Char(';')) {
            endLine();
            continue;
        }
        if (c == QChar(0)) {
            // The text ends at its terminator.
            break;
        }
        // Blanks are dropped even inside a field, so "TYPE = a b" yields key TYPE and value "ab".
        if (lineDone || c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QLatin1Char('\r'))
            continue;
        if (c == QLatin1Char('=')) {
            if (inValue)
                lineDone = true;
            else
                inValue = true;
            continue;
        }
        QString &field = inValue ? value : key;
        if (field.size() < kManifestFieldLimit)
            field.append(c);
    }
    // The last line may lack a newline or semicolon, so it is committed here.
    endLine();
    return result;
}

ComponentsManifest LoadComponentsManifest(const QString &filePath)
{
    QFile file(filePath);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return parseComponentsManifest(file.read(kManifestReadLimit));
}

}  // namespace tavlo
