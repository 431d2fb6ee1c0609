/*
 * Reads the header and stream table of a csf file and answers queries about them from memory. Open
 * does all the file access and keeps a result in m_file only when the whole check passes.
 * GetInformation and GetStreams read that result and fail while it is empty. No descriptor stays
 * open between calls.
 */
#include "sendo/components/csf_probe_component.h"

#include "sendo/components/utf16_text.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qrres {

namespace {

HRESULT openError(int error)
{
    switch (error) {
    case ENOENT:
    case ENOTDIR:
        return hresultFromWin32(kErrorFileNotFound);
    case EACCES:
    case EPERM:
        return hresultFromWin32(kErrorAccessDenied);
    default:
        return E_FAIL;
    }
}

// Loops because read may deliver fewer bytes than asked. End of file before size bytes counts as
// failure, so a truncated header or table is never decoded.
bool readAll(int fd, char *buffer, size_t size)
{
    size_t done = 0;
    while (done < size) {
        const ssize_t n = ::read(fd, buffer + done, size - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += size_t(n);
    }
    return true;
}

}  // namespace

HRESULT CsfProbeComponent::QueryInterface(const QrGuid &iid, void **object)
{
    return queryOneInterface<IQrCsfProbe>(this, IID_IQrCsfProbe, iid, object);
}

HRESULT CsfProbeComponent::Open(const char16_t *filePath, std::uint32_t flags)
{
    // Dropped before the arguments are checked, so even a rejected call leaves no file open and
    // ends the life of pointers from GetStreams.
    m_file.reset();
    if (!filePath || !*filePath || flags != 0)
        return E_INVALIDARG;
    const std::string path = text::toUtf8(filePath);
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return openError(errno);
    // Header, table and size all come from this one descriptor.
    struct stat st {};
    std::string head(csf::kHeaderSize, '\0');
    // Stands unless decoding succeeds, so a folder, a short file and a read error all give this
    // status.
    HRESULT hr = hresultFromWin32(kErrorInvalidData);
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && readAll(fd, head.data(), head.size())) {
        if (const auto size = csf::headerSize(head)) {
            // With two streams the size is 24 + 2 * 16 = 56: the 24 bytes already read stay, and
            // the next read appends 32 from where the descriptor stands.
            head.resize(*size);
            if (readAll(fd, head.data() + csf::kHeaderSize, *size - csf::kHeaderSize)) {
                m_file = csf::decode(head, std::uint64_t(st.st_size));
                if (m_file)
                    hr = S_OK;
            }
        }
    }
    ::close(fd);
    return hr;
}

HRESULT CsfProbeComponent::GetInformation(QrCsfInformation *information)
{
    if (!information)
        return E_POINTER;
    if (information->size != sizeof(QrCsfInformation))
        return E_INVALIDARG;
    if (!m_file)
        return E_UNEXPECTED;
    information->duration = m_file->duration;
    information->streamCount = std::uint32_t(m_file->streams.size());
    information->reserved = 0;
    return S_OK;
}

HRESULT CsfProbeComponent::GetStreams(std::int32_t first, std::int32_t count, const QrCsfStream **streams,
                                      std::uint32_t *streamCount)
{
    if (!streams || !streamCount)
        return E_POINTER;
    *streams = nullptr;
    *streamCount = 0;
    if (!m_file)
        return E_UNEXPECTED;
    const auto total = std::int64_t(m_file->streams.size());
    const std::int64_t from = first < 0 ? 0 : first;
    if (from > total || count < -1)
        return E_INVALIDARG;
    // With 5 streams, first 3 and count 10 give 2 entries, and count -1 gives the rest. First 5 is
    // accepted and gives 0 entries.
    const std::int64_t n = count < 0 ? total - from : std::min<std::int64_t>(count, total - from);
    *streams = m_file->streams.data() + from;
    *streamCount = std::uint32_t(n);
    return S_OK;
}

}  // namespace qrres
