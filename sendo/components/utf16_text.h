#pragma once
// UTF-16 texts of the component interfaces, to and from the UTF-8 that files
// and requests use.
#include <cstdint>
#include <string>
#include <string_view>

namespace qrres::text {

inline std::string toUtf8(std::u16string_view in)
{
    std::string out;
    out.reserve(in.size());
    for (size_t i = 0; i < in.size(); ++i) {
        std::uint32_t c = in[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < in.size() && in[i + 1] >= 0xDC00 && in[i + 1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (in[i + 1] - 0xDC00);
            ++i;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            c = 0xFFFD;  // a lone surrogate
        }
        if (c < 0x80) {
            out += char(c);
        } else if (c < 0x800) {
            out += char(0xC0 | (c >> 6));
            out += char(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += char(0xE0 | (c >> 12));
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        } else {
            out += char(0xF0 | (c >> 18));
            out += char(0x80 | ((c >> 12) & 0x3F));
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        }
    }
    return out;
}

inline std::string toUtf8(const char16_t *in)
{
    return in ? toUtf8(std::u16string_view(in)) : std::string();
}

// ASCII texts (header values, numbers) as UTF-16.
inline std::u16string fromAscii(std::string_view in)
{
    std::u16string out;
    out.reserve(in.size());
    for (unsigned char c : in)
        out += char16_t(c < 0x80 ? c : u'?');
    return out;
}

// Copies `in` into a buffer of `units` units, cut to fit, NUL-terminated.
inline void copyToBuffer(char16_t *buffer, std::uint32_t units, std::u16string_view in)
{
    if (!buffer || units == 0)
        return;
    size_t n = std::min<size_t>(in.size(), units - 1);
    // Never cut a surrogate pair in half.
    if (n > 0 && n < in.size() && in[n - 1] >= 0xD800 && in[n - 1] <= 0xDBFF)
        --n;
    in.copy(buffer, n);
    buffer[n] = 0;
}

}  // namespace qrres::text
