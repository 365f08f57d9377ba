// The station's snapshot as /api/status gives it, and the probe's answer in each state.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "web/Health.h"
#include "web/JsonReader.h"
#include "web/StatusSnapshot.h"

namespace {

using web::StatusSnapshot;

// Relaying is the starting snapshot for every Healthz case: running, input connected with data
// half a second old, the main output logged in and one extra output refused. Each case changes at
// most one thing in it.
StatusSnapshot Relaying() {
    StatusSnapshot s;
    s.running = true;
    // A byte count above 32 bits (123456789012) must come out whole in the JSON, as the expected
    // text shows.
    s.input = {"ntrip-client", "caster.example.net:2101/IN", "connected", 123456789012, 0.5};
    // The second output's last status holds a quote and a tab, which the JSON must escape as \"
    // and \t.
    s.outputs = {
        {"main", true, "logged-in", true, 987654321, 0, "ICY 200 OK", 2},
        {"MNT2@10.0.0.2:2101", false, "refused", false, 0, 4096, "ERROR - \"Bad\tPassword\"", 7},
    };
    // A local output with an empty name must still be written, as "name":"".
    s.localOutputs = {{"BASE@[::]:2102", "ntrip", "[::]:2102", true, 3},
                      {"", "serial", "COM33", false, 0}};
    // The second event ends in the single byte 0xFF, which is not valid UTF-8; the expected JSON
    // has it replaced by U+FFFD, the bytes EF BF BD.
    s.events = {"input: connected", "MNT2@10.0.0.2:2101: refused \xFF"};
    return s;
}

TEST(StatusJson, GivesEveryFieldAndReadsBack) {
    const StatusSnapshot status = Relaying();
    const std::string json = web::StatusJson(status);
    // The whole text is compared, so the order of keys, the escaping and the number format are all
    // fixed by this expectation.
    EXPECT_EQ(json,
              "{\"running\":true,\"input\":{\"mode\":\"ntrip-client\",\"peer\":"
              "\"caster.example.net:2101/IN\",\"state\":\"connected\",\"bytesReceived\":"
              "123456789012,\"lastDataAge\":0.5},\"outputs\":["
              "{\"name\":\"main\",\"main\":true,\"state\":\"logged-in\",\"loggedIn\":true,"
              "\"bytesSent\":987654321,\"bytesDropped\":0,\"lastStatus\":\"ICY 200 OK\","
              "\"reconnects\":2},"
              "{\"name\":\"MNT2@10.0.0.2:2101\",\"main\":false,\"state\":\"refused\","
              "\"loggedIn\":false,\"bytesSent\":0,\"bytesDropped\":4096,"
              "\"lastStatus\":\"ERROR - \\\"Bad\\tPassword\\\"\",\"reconnects\":7}],"
              "\"localOutputs\":[{\"name\":\"BASE@[::]:2102\",\"kind\":\"ntrip\","
              "\"address\":\"[::]:2102\",\"serving\":true,\"clients\":3},"
              "{\"name\":\"\",\"kind\":\"serial\",\"address\":\"COM33\",\"serving\":false,"
              "\"clients\":0}],"
              "\"events\":[\"input: connected\",\"MNT2@10.0.0.2:2101: refused \xEF\xBF\xBD\"]}");
    // Reading back must give the same snapshot, except for the invalid byte, which stays replaced.
    const std::optional<StatusSnapshot> read = web::ReadStatusJson(json);
    ASSERT_TRUE(read);
    StatusSnapshot expected = status;
    expected.events[1] = "MNT2@10.0.0.2:2101: refused \xEF\xBF\xBD";  // JSON is UTF-8
    EXPECT_TRUE(*read == expected);

    // A default snapshot has no data age; it must be written as null and read back as no age at
    // all.
    StatusSnapshot idle;
    const std::optional<StatusSnapshot> idleRead = web::ReadStatusJson(web::StatusJson(idle));
    ASSERT_TRUE(idleRead);
    EXPECT_TRUE(*idleRead == idle) << "no data yet: a null age";
    EXPECT_NE(web::StatusJson(idle).find("\"lastDataAge\":null"), std::string::npos);
}

TEST(StatusJson, KeepsOnlyTheLastEventLines) {
    StatusSnapshot status;
    for (int i = 0; i < 250; ++i) status.events.push_back("line " + std::to_string(i));
    const std::optional<StatusSnapshot> read = web::ReadStatusJson(web::StatusJson(status));
    ASSERT_TRUE(read);
    ASSERT_EQ(read->events.size(), web::kMaxEventLines);
    EXPECT_EQ(read->events.front(), "line 50");
    EXPECT_EQ(read->events.back(), "line 249");
}

// Both the "relaying" case and the "extra output refused" case make no change, because Relaying
// already has an extra output refused; only the main output decides health.
TEST(Healthz, NamesWhyTheStationDoesNotRelay) {
    struct Case {
        const char* name;
        std::function<void(StatusSnapshot&)> change;
        int status;
        const char* body;
    };
    const std::vector<Case> cases = {
        {"relaying", {}, 200, "ok\n"},
        {"data 60 s ago", [](StatusSnapshot& s) { s.input.lastDataAgeSeconds = 60.0; }, 200,
         "ok\n"},
        {"extra output refused: still relaying", {}, 200, "ok\n"},
        {"stopped", [](StatusSnapshot& s) { s.running = false; }, 503, "stopped\n"},
        {"stopped before anything else",
         [](StatusSnapshot& s) {
             // Being stopped is reported before a missing data age: the body is "stopped", not
             // "input silent".
             s.running = false;
             s.input.lastDataAgeSeconds.reset();
         },
         503, "stopped\n"},
        {"no data for over 60 s", [](StatusSnapshot& s) { s.input.lastDataAgeSeconds = 60.5; }, 503,
         "input silent\n"},
        {"no data yet", [](StatusSnapshot& s) { s.input.lastDataAgeSeconds.reset(); }, 503,
         "input silent\n"},
        {"main output not logged in", [](StatusSnapshot& s) { s.outputs[0].loggedIn = false; }, 503,
         "main output not connected\n"},
        {"no outputs at all", [](StatusSnapshot& s) { s.outputs.clear(); }, 503,
         "main output not connected\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StatusSnapshot status = Relaying();
        // A case with an empty function keeps Relaying unchanged.
        if (c.change) c.change(status);
        const web::Response answer = web::HealthAnswer(status);
        EXPECT_EQ(answer.status, c.status);
        EXPECT_EQ(answer.body, c.body);
        // Every answer, 200 or 503, must carry Cache-Control: no-store.
        EXPECT_EQ(answer.Header("Cache-Control"), "no-store");
    }
}

}  // namespace
