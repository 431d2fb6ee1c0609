// The exam client's encrypted files. A first byte of 0 hands the rest to
// the container reader as a file; otherwise the rest is the plain text of a
// record file and of an answer file, sealed as the client seals them and
// read back by the readers the client uses.
#include "fuzz_support.h"
#include "common/ansi_text.h"
#include "provka/core/exa_container.h"
#include "provka/core/exam_files.h"
#include "provka/core/exam_record.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace {
const QString kKey = QStringLiteral("fuzz_record");
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    using namespace provka;
    if (size < 1)
        return 0;
    const QByteArray rest = fuzz::bytes(data + 1, size - 1);
    if (data[0] == 0) {
        try {
            const QByteArray plain = decryptExaContainer(rest, kKey);
            FUZZ_CHECK(plain.size() <= rest.size());
        } catch (const StreamCipherError &) {
        }
        return 0;
    }
    static QTemporaryDir dir(fuzz::scratchTemplate());
    TExamVO record;
    record.setExamInfoFileName(kKey);
    // Taken before reading: the record names its files itself.
    const QString path = record.recordFilePath(dir.path());
    try {
        // Written plainly: the client's own writer syncs every file, too slow here.
        QFile file(path);
        FUZZ_CHECK(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        FUZZ_CHECK(file.write(encryptExaContainer(rest, kKey)) >= 0);
        file.close();
        record.getFromFile(dir.path());
        TExamVO state;
        state.setExamInfoFileName(kKey);
        state.getexamStateMXFromFile(dir.path());
        FUZZ_CHECK(state.getExamState() == record.getExamState());
        const AnswerFileContent answers = readAnswerFile(path, kKey);
        FUZZ_CHECK(answers.status == QLatin1String("0"));
    } catch (const suite::AnsiTextError &) {
    } catch (const RecordFileError &) {
    }
    return 0;
}
