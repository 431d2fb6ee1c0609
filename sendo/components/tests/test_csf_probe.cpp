// The "csf" probe component: what it reads from well-formed files, and
// failure for everything it cannot parse.
#include "sendo/components/csf_format.h"
#include "testing/component_testing.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>

using namespace qrres;

namespace {

// Uses EXPECT because the ASSERT macros can only return from void functions. If creation fails the
// test is marked failed but the pointer is still returned.
QrComPtr<IQrCsfProbe> newProbe()
{
    QrComPtr<IQrCsfProbe> p;
    EXPECT_EQ(comptest::library().create(kProbeComponentKey, IID_IQrCsfProbe, p), S_OK);
    return p;
}

// The stream is a temporary, so it is flushed and closed at the end of the statement and the probe
// can read the complete file right away. Truncation matters where a path is reused for shorter
// content.
void writeBytes(const std::string &path, const std::string &bytes)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc).write(bytes.data(), std::streamsize(bytes.size()));
}

// One stream of each kind, so a test can tell them apart by index. The duration counts 100 ns
// units: 6009000000 / 10000000 = 600.9 seconds.
csf::File sample()
{
    csf::File f;
    f.duration = 6009000000;  // 600.9 s
    f.streams = {{kCsfVideo, 1280, 720, 1500}, {kCsfAudio, 0, 0, 12800}, {kCsfPicture, 1920, 1080, 40}};
    f.mediaSize = 5000;
    return f;
}

TEST(CsfProbe, ReadsDurationAndStreamsOfAWellFormedFile)
{
    comptest::TempDir dir;
    const std::string path = dir.path + "/lecture 一.csf";
    writeBytes(path, csf::encode(sample()));

    auto probe = newProbe();
    ASSERT_EQ(probe->Open(comptest::u16(path).c_str(), 0), S_OK);
    // The first member carries the structure's own size, which GetInformation checks: a size of 1
    // is refused in a later test.
    QrCsfInformation info{sizeof info, -1, 0, 0};
    ASSERT_EQ(probe->GetInformation(&info), S_OK);
    EXPECT_EQ(info.duration, 6009000000);
    EXPECT_EQ(info.streamCount, 3u);

    const QrCsfStream *streams = nullptr;
    std::uint32_t count = 0;
    // Passing -1 twice selects all streams. Further down, 1 and 1 select just the second stream,
    // and a start of 4 is refused because the file has only three.
    ASSERT_EQ(probe->GetStreams(-1, -1, &streams, &count), S_OK);
    ASSERT_EQ(count, 3u);
    const auto expected = sample().streams;
    for (std::uint32_t i = 0; i < count; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(streams[i].kind, expected[i].kind);
        EXPECT_EQ(streams[i].width, expected[i].width);
        EXPECT_EQ(streams[i].height, expected[i].height);
        EXPECT_EQ(streams[i].rate, expected[i].rate);
    }
    ASSERT_EQ(probe->GetStreams(1, 1, &streams, &count), S_OK);
    ASSERT_EQ(count, 1u);
    EXPECT_EQ(streams[0].kind, std::uint32_t(kCsfAudio));
    EXPECT_EQ(probe->GetStreams(4, -1, &streams, &count), E_INVALIDARG);
}

TEST(CsfProbe, FailsForWhatItCannotParse)
{
    const std::string good = csf::encode(sample());
    // Overwrites bytes in a copy of the good file without changing its length, so each patched
    // case differs from a valid file in one field only.
    auto patched = [&](std::size_t at, std::string bytes) {
        std::string s = good;
        s.replace(at, bytes.size(), bytes);
        return s;
    };
    struct Case {
        const char *name;
        std::string bytes;
    };
    // The offsets follow the layout: version at 4, stream count at 6, duration at 8, then 16-byte
    // stream records from 24. The second record starts at 40, so its width is at 44. Numbers are
    // little-endian, hence 33 streams as 21 00. Strings holding zero bytes need an explicit
    // length, or they would end at the first zero. Cutting at 24 + 16 + 8 keeps one whole record
    // and half of the next.
    const Case cases[] = {
        {"empty file", ""},
        {"short header", good.substr(0, 20)},
        {"another magic", patched(0, "RIFF")},
        {"version 2", patched(4, std::string("\x02\x00", 2))},
        {"no streams", patched(6, std::string("\x00\x00", 2))},
        {"33 streams", patched(6, std::string("\x21\x00", 2))},
        {"negative duration", patched(8, std::string("\xff\xff\xff\xff\xff\xff\xff\xff", 8))},
        {"reserved set", patched(20, std::string("\x01", 1))},
        {"unknown kind", patched(24, std::string("\x03", 1))},
        {"video of width 0", patched(28, std::string("\x00\x00\x00\x00", 4))},
        {"audio with a width", patched(44, std::string("\x10", 1))},
        {"media cut short", good.substr(0, good.size() - 1)},
        {"bytes after the media", good + "x"},
        {"stream table cut short", good.substr(0, 24 + 16 + 8)},
        {"a text file", "this is not a video at all, just some words that go on"},
    };
    comptest::TempDir dir;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.path + "/bad.csf";
        writeBytes(path, c.bytes);
        // A new probe for each case means that the E_UNEXPECTED below reflects this failed open
        // and not state left from an earlier case.
        auto probe = newProbe();
        EXPECT_EQ(probe->Open(comptest::u16(path).c_str(), 0), hresultFromWin32(kErrorInvalidData));
        QrCsfInformation info{sizeof info, 0, 0, 0};
        EXPECT_EQ(probe->GetInformation(&info), E_UNEXPECTED);
    }
}

TEST(CsfProbe, ReportsMissingFilesFoldersAndMisuse)
{
    comptest::TempDir dir;
    auto probe = newProbe();
    EXPECT_EQ(probe->Open(comptest::u16(dir.path + "/none.csf").c_str(), 0), hresultFromWin32(kErrorFileNotFound));
    // A folder exists, so it is reported as invalid data and not as a missing file.
    EXPECT_EQ(probe->Open(comptest::u16(dir.path).c_str(), 0), hresultFromWin32(kErrorInvalidData));
    EXPECT_EQ(probe->Open(nullptr, 0), E_INVALIDARG);

    // A failed open forgets what an earlier one read.
    const std::string path = dir.path + "/a.csf";
    writeBytes(path, csf::encode(sample()));
    ASSERT_EQ(probe->Open(comptest::u16(path).c_str(), 0), S_OK);
    writeBytes(path, "garbage");
    EXPECT_LT(probe->Open(comptest::u16(path).c_str(), 0), 0);
    const QrCsfStream *streams = nullptr;
    // Starts at 7 so that the 0 expected afterwards shows that the failing call itself cleared the
    // count.
    std::uint32_t count = 7;
    EXPECT_EQ(probe->GetStreams(-1, -1, &streams, &count), E_UNEXPECTED);
    EXPECT_EQ(count, 0u);
    QrCsfInformation wrongSize{1, 0, 0, 0};
    // Nothing is open at this point, yet the answer is E_INVALIDARG and not E_UNEXPECTED: the size
    // is checked before the state.
    EXPECT_EQ(probe->GetInformation(&wrongSize), E_INVALIDARG);
}

}  // namespace
