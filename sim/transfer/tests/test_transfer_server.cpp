// The simulated tus server's answers to what a well-behaved client would
// not send, and where uploads are stored.
#include "sim/sim_server.h"
#include "sim/transfer/transfer_server.h"

#include <gtest/gtest.h>

#include <httplib.h>

#include <filesystem>
#include <fstream>

namespace {

TEST(TransferStoredPath, KeepsEveryUploadBelowTheStorageFolder)
{
    struct Case {
        const char *remote;
        const char *stored;  // nullptr: refused
    };
    // The query is cut off first, so the dots after "?" have no effect, and empty and "." segments
    // disappear. A ".." segment is refused and not resolved, also between backslashes. "/" and a
    // lone query leave no file name to store under.
    const Case cases[] = {
        {"/res/C208/a.mp4", "/s/transfer/res/C208/a.mp4"},
        {"res//C208/./a.mp4?v=1&x=/../..", "/s/transfer/res/C208/a.mp4"},
        {"/res/../../etc/passwd", nullptr},
        {"/res/a\\..\\b", nullptr},
        {"/", nullptr},
        {"?only=query", nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.remote);
        const auto got = sim::transfer::storedPath("/s", c.remote);
        // value_or makes a wrongly refused path show up as a failed comparison instead of an
        // exception.
        if (c.stored)
            EXPECT_EQ(got.value_or("(refused)"), c.stored);
        else
            EXPECT_FALSE(got.has_value()) << *got;
    }
}

TEST(TransferServer, AnswersProtocolErrorsAsTusSays)
{
    sim::SimServer server;
    server.start();
    httplib::Client client(server.host(), server.httpPort());
    const httplib::Headers tus = {{"Tus-Resumable", "1.0.0"}};

    // Sent without Tus-Resumable: a client uses OPTIONS to learn the version, so the header is not
    // required here, unlike in the creation request below.
    auto options = client.Options("/files/");
    ASSERT_TRUE(options);
    EXPECT_EQ(options->status, 204);
    EXPECT_EQ(options->get_header_value("Tus-Version"), "1.0.0");

    // Creation.
    EXPECT_EQ(client.Post("/files/", {{"Upload-Length", "3"}}, "", "")->status, 412);
    // A negative length, and then a metadata value that is not base64, are each refused with 400.
    EXPECT_EQ(client.Post("/files/", {{"Tus-Resumable", "1.0.0"}, {"Upload-Length", "-1"}}, "", "")->status, 400);
    EXPECT_EQ(client.Post("/files/", {{"Tus-Resumable", "1.0.0"}, {"Upload-Length", "3"}, {"Upload-Metadata", "path !!"}},
                          "", "")->status,
              400);
    // Announces 6 bytes, which the two 3-byte appends below fill exactly.
    auto created = client.Post("/files/",
                               {{"Tus-Resumable", "1.0.0"}, {"Upload-Length", "6"}, {"Upload-Metadata", "path L3IvYS50eHQ="}},
                               "", "");
    ASSERT_EQ(created->status, 201);
    const std::string location = created->get_header_value("Location");
    // rfind with position 0 tests for a prefix. The location is used directly as the path of the
    // requests that follow.
    ASSERT_EQ(location.rfind("/transfer/uploads/", 0), 0u);

    // Appending.
    httplib::Headers at0 = tus;
    at0.emplace("Upload-Offset", "0");
    // Wrong content type, unknown upload, and 7 bytes for a 6-byte upload. None may move the
    // offset, since the next append still starts at 0.
    EXPECT_EQ(client.Patch(location.c_str(), at0, "abc", "text/plain")->status, 415);
    EXPECT_EQ(client.Patch("/transfer/uploads/nope", at0, "abc", "application/offset+octet-stream")->status, 404);
    EXPECT_EQ(client.Patch(location.c_str(), at0, "abcdefg", "application/offset+octet-stream")->status, 400);
    auto first = client.Patch(location.c_str(), at0, "abc", "application/offset+octet-stream");
    ASSERT_EQ(first->status, 204);
    EXPECT_EQ(first->get_header_value("Upload-Offset"), "3");
    // Repeats the accepted append. The upload now stands at 3, so offset 0 conflicts, and the HEAD
    // below shows that nothing was added.
    auto stale = client.Patch(location.c_str(), at0, "abc", "application/offset+octet-stream");
    EXPECT_EQ(stale->status, 409);
    auto head = client.Head(location.c_str(), tus);
    EXPECT_EQ(head->get_header_value("Upload-Offset"), "3");
    EXPECT_EQ(head->get_header_value("Upload-Length"), "6");
    httplib::Headers at3 = tus;
    at3.emplace("Upload-Offset", "3");
    EXPECT_EQ(client.Patch(location.c_str(), at3, "def", "application/offset+octet-stream")->status, 204);

    // A bodiless PATCH at the end is answered like any other.
    httplib::Headers at6 = tus;
    at6.emplace("Upload-Offset", "6");
    auto empty = client.Patch(location.c_str(), at6, "", "application/offset+octet-stream");
    // The result is empty when no response arrived, so this must be checked before it is
    // dereferenced.
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->status, 204);
    EXPECT_EQ(empty->get_header_value("Upload-Offset"), "6");

    std::ifstream in(server.stateDir() + "/transfer/r/a.txt");
    std::string stored((std::istreambuf_iterator<char>(in)), {});
    // Exactly these six bytes show that neither the oversized nor the repeated append left
    // anything in the file.
    EXPECT_EQ(stored, "abcdef");
}

}  // namespace
