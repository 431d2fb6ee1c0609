#pragma once
// The "csf" container as the probe component reads it. All numbers are
// little endian.
//
//   offset size  field
//   0      4     magic "QCSF"
//   4      2     format version, 1
//   6      2     number of streams, 1 to 32
//   8      8     duration, signed, 100-nanosecond units, 0 or more
//   16     4     size of the media data that follows the stream table
//   20     4     reserved, 0
//   24     16*n  stream table, per stream:
//                  kind (uint32: 1 video, 2 audio, 4 picture),
//                  width, height (uint32 pixels; both 1 to 16384 for video
//                  and pictures, both 0 for audio),
//                  rate (uint32, kbit/s)
//   24+16n ...   media data, exactly the size given at offset 16
//
// Anything else (wrong magic or version, a stream count out of range, a
// negative duration, a non-zero reserved field, an unknown kind, sizes that
// do not fit the kind, a file shorter or longer than the header says) is not
// a csf file.
#include "sendo/components/qrres_components.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qrres::csf {

constexpr std::size_t kHeaderSize = 24;
constexpr std::size_t kStreamEntrySize = 16;
constexpr std::uint16_t kVersion = 1;
constexpr std::uint16_t kMaxStreams = 32;
constexpr std::uint32_t kMaxDimension = 16384;

struct File {
    std::int64_t duration = 0;  // 100-ns units
    std::vector<QrCsfStream> streams;
    std::uint32_t mediaSize = 0;
};

namespace detail {
inline void put(std::string &out, std::uint64_t v, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out += char((v >> (8 * i)) & 0xFF);
}
inline std::uint64_t get(std::string_view in, std::size_t at, int bytes)
{
    std::uint64_t v = 0;
    for (int i = 0; i < bytes; ++i)
        v |= std::uint64_t(static_cast<unsigned char>(in[at + i])) << (8 * i);
    return v;
}
}  // namespace detail

// The bytes of a csf file (media data filled with a repeating pattern).
inline std::string encode(const File &f)
{
    std::string out = "QCSF";
    detail::put(out, kVersion, 2);
    detail::put(out, f.streams.size(), 2);
    detail::put(out, std::uint64_t(f.duration), 8);
    detail::put(out, f.mediaSize, 4);
    detail::put(out, 0, 4);
    for (const QrCsfStream &s : f.streams) {
        detail::put(out, s.kind, 4);
        detail::put(out, s.width, 4);
        detail::put(out, s.height, 4);
        detail::put(out, s.rate, 4);
    }
    for (std::uint32_t i = 0; i < f.mediaSize; ++i)
        out += char(i * 131 + 7);
    return out;
}

// The size of the header and stream table that `head` (the first bytes of a
// file) announces, or nothing when those bytes are no csf header.
inline std::optional<std::size_t> headerSize(std::string_view head)
{
    if (head.size() < kHeaderSize || head.substr(0, 4) != "QCSF" || detail::get(head, 4, 2) != kVersion)
        return std::nullopt;
    const auto count = detail::get(head, 6, 2);
    if (count < 1 || count > kMaxStreams)
        return std::nullopt;
    return kHeaderSize + count * kStreamEntrySize;
}

// Reads the header and stream table; `fileSize` is the length of the whole
// file. Nothing when it is not a well-formed csf file.
inline std::optional<File> decode(std::string_view head, std::uint64_t fileSize)
{
    const auto size = headerSize(head);
    if (!size || head.size() < *size)
        return std::nullopt;
    File f;
    f.duration = std::int64_t(detail::get(head, 8, 8));
    f.mediaSize = std::uint32_t(detail::get(head, 16, 4));
    if (f.duration < 0 || detail::get(head, 20, 4) != 0 || fileSize != *size + std::uint64_t(f.mediaSize))
        return std::nullopt;
    const auto count = detail::get(head, 6, 2);
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t at = kHeaderSize + i * kStreamEntrySize;
        QrCsfStream s{std::uint32_t(detail::get(head, at, 4)), std::uint32_t(detail::get(head, at + 4, 4)),
                      std::uint32_t(detail::get(head, at + 8, 4)), std::uint32_t(detail::get(head, at + 12, 4))};
        const bool pictureLike = s.kind == kCsfVideo || s.kind == kCsfPicture;
        if (pictureLike) {
            if (s.width < 1 || s.width > kMaxDimension || s.height < 1 || s.height > kMaxDimension)
                return std::nullopt;
        } else if (s.kind == kCsfAudio) {
            if (s.width != 0 || s.height != 0)
                return std::nullopt;
        } else {
            return std::nullopt;
        }
        f.streams.push_back(s);
    }
    return f;
}

}  // namespace qrres::csf
