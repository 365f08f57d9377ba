/*
 * Tests the app functions that prepare an NTRIP client connection. ChooseNtripRequestKind decides
 * between fetching the source table and requesting a stream. BuildNtripClientRequest produces the
 * exact request bytes or refuses them when they exceed kMaxNtripRequestBytes. MountPointEntryText
 * and MountPointOfText turn stream details into list text and back. Each part is driven by a table
 * of cases, and the expected requests come from the RequestFor helper.
 */
#include <gtest/gtest.h>

#include <string>

#include "app/NtripClientRequest.h"
#include "sourcetable/StreamDetails.h"

namespace {

using app::NtripRequestKind;

// The same text that MountPointEntryText produces for the full StreamDetails in the last test.
constexpr const char* kEntry = "AB12/RTCM 3.2/GPS+GLO/NET";

struct KindCase {
    const char* name;
    bool fetchPending;
    int selection;
    const char* text;
    NtripRequestKind expected;
};

// kStream results only when no fetch is pending, the selection is above 0 and the text is not
// blank. Selection -1 (typed by hand), index 0 (the prompt), empty or blank text, and a pending
// fetch all fall back to the source table.
const KindCase kKindCases[] = {
    {"list entry selected", false, 1, kEntry, NtripRequestKind::kStream},
    {"later list entry selected", false, 7, "MP1///", NtripRequestKind::kStream},
    {"typed by hand (no selection)", false, -1, "AB12", NtripRequestKind::kSourceTable},
    {"entry 0", false, 0, app::kMountPointListPrompt, NtripRequestKind::kSourceTable},
    {"empty text", false, 1, "", NtripRequestKind::kSourceTable},
    {"blank text", false, 1, " \t ", NtripRequestKind::kSourceTable},
    {"an earlier fetch did not complete", true, 1, kEntry, NtripRequestKind::kSourceTable},
};

TEST(NtripClientRequest, ChoosesTheRequestKind) {
    for (const auto& c : kKindCases) {
        EXPECT_EQ(app::ChooseNtripRequestKind(c.fetchPending, c.selection, c.text), c.expected)
            << c.name;
    }
}

// Expects a fixed header block after the request line and a Basic Authorization header built from
// the Base64 form of user and password, ending with an empty line.
std::string RequestFor(const std::string& line1, const std::string& authorization) {
    return line1 +
           "\r\nUser-Agent: NTRIP GNSS Varnholt/1.4.11\r\nAccept: */*\r\n"
           "Connection: close\r\nAuthorization: Basic " +
           authorization + "\r\n\r\n";
}

struct RequestCase {
    const char* name;
    NtripRequestKind kind;
    const char* text;
    const char* user;
    const char* password;
    std::string expected;
};

// For streams the text is trimmed and cut at its first slash, and text without a slash is used
// whole. A source-table request is always GET / whatever the text. Empty user and password still
// produce a header.
const RequestCase kRequestCases[] = {
    {"list entry", NtripRequestKind::kStream, kEntry, "user", "pass",
     RequestFor("GET /AB12 HTTP/1.1", "dXNlcjpwYXNz")},
    {"blanks trimmed", NtripRequestKind::kStream, "  AB12/RTCM 3.2  ", "user", "pass",
     RequestFor("GET /AB12 HTTP/1.1", "dXNlcjpwYXNz")},
    {"text without slash sent whole", NtripRequestKind::kStream, "MOUNT", "user", "pass",
     RequestFor("GET /MOUNT HTTP/1.1", "dXNlcjpwYXNz")},
    {"source table ignores the text", NtripRequestKind::kSourceTable, kEntry, "user", "pass",
     RequestFor("GET / HTTP/1.1", "dXNlcjpwYXNz")},
    {"empty user and password: a lone colon", NtripRequestKind::kSourceTable, "", "", "",
     RequestFor("GET / HTTP/1.1", "Og==")},
};

TEST(NtripClientRequest, BuildsTheRequestBytes) {
    for (const auto& c : kRequestCases) {
        const auto request = app::BuildNtripClientRequest(c.kind, c.text, c.user, c.password);
        ASSERT_TRUE(request) << c.name;
        EXPECT_EQ(*request, c.expected) << c.name;
    }
}

TEST(NtripClientRequest, RefusesARequestThatDoesNotFitOneSend) {
    // Building with an empty mount point measures the fixed part, so padding the mount point with
    // kMaxNtripRequestBytes minus that size hits the limit exactly.
    const std::size_t fixed =
        app::BuildNtripClientRequest(NtripRequestKind::kStream, "", "user", "pass")->size();
    const std::string fits(app::kMaxNtripRequestBytes - fixed, 'M');
    const auto largest =
        app::BuildNtripClientRequest(NtripRequestKind::kStream, fits, "user", "pass");
    ASSERT_TRUE(largest);
    EXPECT_EQ(largest->size(), app::kMaxNtripRequestBytes);

    EXPECT_FALSE(
        app::BuildNtripClientRequest(NtripRequestKind::kStream, fits + "M", "user", "pass"));
    // Overflow is also detected when the size comes from the Authorization header rather than the
    // request line.
    EXPECT_FALSE(app::BuildNtripClientRequest(NtripRequestKind::kSourceTable, "", "user",
                                              std::string(7000, 'p')));
}

// The entry joins mount point, format, navigation system and network with slashes even when fields
// are empty, so a bare MP1 gives "MP1///". MountPointOfText takes the part before the first slash,
// which makes the round trip return the mount point.
TEST(NtripClientRequest, ListEntryNamesItsMountPoint) {
    StreamDetails full;
    full.Mountpoint = "AB12";
    full.Format = "RTCM 3.2";
    full.NavSystem = "GPS+GLO";
    full.Network = "NET";
    StreamDetails bare;
    bare.Mountpoint = "MP1";

    EXPECT_EQ(app::MountPointEntryText(full), kEntry);
    EXPECT_EQ(app::MountPointEntryText(bare), "MP1///");
    EXPECT_EQ(app::MountPointOfText(app::MountPointEntryText(full)), "AB12");
    EXPECT_EQ(app::MountPointOfText(app::MountPointEntryText(bare)), "MP1");
}

}  // namespace
