// The probe component's reader of "csf" media containers, over a file.
#include "fuzz_support.h"
#include "sendo/components/csf_probe_component.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

// Writes the input to one scratch file, opens it through the probe component and, when Open
// returns 0, holds the component's two answers against each other: the information block and the
// stream list must name the same number of streams.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    using namespace qrres;
    static QTemporaryDir dir(fuzz::scratchTemplate());
    static const QString path = QDir(dir.path()).filePath(QStringLiteral("probe.csf"));
    QFile file(path);
    FUZZ_CHECK(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    FUZZ_CHECK(file.write(reinterpret_cast<const char *>(data), qint64(size)) == qint64(size));
    // Closing flushes the buffered bytes, so the probe, which opens the file by its path, finds
    // the whole input.
    file.close();

    auto *probe = new CsfProbeComponent;  // holds one reference
    // A refused file is a normal outcome, and Release is reached either way.
    if (probe->Open(reinterpret_cast<const char16_t *>(path.utf16()), 0) == 0) {
        QrCsfInformation info{};
        info.size = sizeof info;
        FUZZ_CHECK(probe->GetInformation(&info) == 0);
        FUZZ_CHECK(info.duration >= 0 && info.streamCount >= 1 && info.streamCount <= csf::kMaxStreams);
        const QrCsfStream *streams = nullptr;
        std::uint32_t count = 0;
        FUZZ_CHECK(probe->GetStreams(-1, -1, &streams, &count) == 0);
        FUZZ_CHECK(count == info.streamCount);
        for (std::uint32_t i = 0; i < count; ++i)
            FUZZ_CHECK(streams[i].kind == kCsfVideo || streams[i].kind == kCsfAudio || streams[i].kind == kCsfPicture);
    }
    probe->Release();
    return 0;
}
