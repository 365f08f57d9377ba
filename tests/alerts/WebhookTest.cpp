// The webhook against a local receiver: the event as JSON, three tries when refused, and an
// alert thread that never holds up whoever sends it an event.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <mutex>
#include <thread>

#include "alerts/AlertSender.h"
#include "alerts/Webhook.h"
#include "tests/alerts/WebhookReceiver.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestCertificates.h"
#include "tests/support/TlsFront.h"

namespace {

using namespace std::chrono_literals;
using alertstest::WebhookReceiver;
using Clock = std::chrono::steady_clock;

// Short limits keep the failing cases, each of which tries three times, well under a second.
alerts::WebhookOptions Quick() {
    alerts::WebhookOptions options;
    options.limit = 2s;
    options.pause = 50ms;
    return options;
}

// The expected JSON shows quotes and the newline escaped inside "text", and "down" for a true
// first field.
TEST(Webhook, PostsTheEventAsJsonOnce) {
    WebhookReceiver receiver(200);
    const std::string json = alerts::AlertJson({true, "input", "no data \"for\" 2 min\n"}, "BASE");
    EXPECT_EQ(json,
              "{\"event\":\"down\",\"what\":\"input\",\"text\":\"no data \\\"for\\\" 2 "
              "min\\n\",\"station\":\"BASE\"}");
    EXPECT_EQ(alerts::PostWebhook(receiver.Url(), json, Quick()), "");
    const auto posts = receiver.WaitFor(1);
    ASSERT_EQ(posts.size(), 1u);
    EXPECT_TRUE(posts[0].head.starts_with("POST /hook HTTP/1.1\r\n")) << posts[0].head;
    EXPECT_NE(posts[0].head.find("Content-Type: application/json\r\n"), std::string::npos);
    EXPECT_EQ(posts[0].body, json);
}

// A refusal by status and an unreachable port both end in three tries and a descriptive failure
// text.
TEST(Webhook, IsTriedThreeTimesWhenRefusedOrUnreachable) {
    struct Case {
        const char* name;
        int status;  // -1: nothing listens
        const char* failure;
    };
    const Case cases[] = {
        {"answered 500", 500, "answered HTTP 500"},
        {"answered 404", 404, "answered HTTP 404"},
        {"nothing listens", -1, "Couldn't connect to server"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::optional<WebhookReceiver> receiver;
        // The url starts on a port with no listener and is replaced only when a receiver exists.
        std::string url = "http://127.0.0.1:" + std::to_string(nettest::UnusedPort()) + "/";
        if (c.status > 0) {
            receiver.emplace(c.status);
            url = receiver->Url();
        }
        EXPECT_EQ(alerts::PostWebhook(url, "{}", Quick()), c.failure);
        if (receiver) {
            // Three posts reached the receiver, so each refusal led to another try.
            EXPECT_EQ(receiver->WaitFor(3).size(), 3u);
        }
    }
    // A scheme other than http or https yields a non-empty failure text.
    EXPECT_EQ(alerts::PostWebhook("ftp://127.0.0.1/x", "{}", Quick()).empty(), false)
        << "http and https only";
}

// A TlsFront carries TLS in front of the plain receiver, so a post counts as delivered only if the
// certificate check let it through.
TEST(Webhook, HttpsIsCheckedAsTheOutputsCheckTheirCasters) {
    testsupport::TempDir dir;
    testsupport::TestCertificates ca(dir.Str(), "hooks");
    struct Case {
        const char* name;
        const char* certifiedFor;
        bool withCaFile;
        bool delivered;
    };
    const Case cases[] = {
        {"a CA the system does not know, without the CA file", "127.0.0.1", false, false},
        {"the same with the CA file", "127.0.0.1", true, true},
        {"a certificate for another name", "hooks.example.net", true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WebhookReceiver receiver(200);
        const testsupport::TlsFront front(
            ca.Issue(std::string("server-") + c.certifiedFor, {c.certifiedFor}),
            static_cast<int>(receiver.Port()));
        alerts::WebhookOptions options = Quick();
        if (c.withCaFile) options.caFile = ca.CaFile();
        const std::string failure = alerts::PostWebhook(
            "https://127.0.0.1:" + std::to_string(front.Port()) + "/hook", "{}", options);
        EXPECT_EQ(failure.empty(), c.delivered) << failure;
        EXPECT_EQ(receiver.Posts().size(), c.delivered ? 1u : 0u);
    }
}

// The receiver takes each post and never answers, so every try runs until the 300 ms limit, and
// the first event occupies the alert thread for about three tries.
TEST(AlertSender, NeverHoldsUpTheSenderAndGivesUpAfterThreeTries) {
    WebhookReceiver receiver(0);  // takes the post, never answers
    std::mutex mutex;
    std::vector<std::string> lines;
    std::condition_variable reported;
    alerts::AlertTargets targets;
    targets.webhook = receiver.Url();
    targets.station = "BASE";
    targets.webhookOptions = Quick();
    targets.webhookOptions.limit = 300ms;
    {
        alerts::AlertSender sender(targets, [&](const std::string& line) {
            std::lock_guard lock(mutex);
            lines.push_back(line);
            reported.notify_all();
        });
        const auto before = Clock::now();
        // Forty events are sent in a burst to overflow the queue while the first is still being
        // tried.
        for (int i = 0; i < 40; ++i) sender.Send({true, "input", "silent"});
        EXPECT_LT(Clock::now() - before, 100ms) << "Send waits for nothing";
        // The receiver counts connections, so three posts here mean three tries of the first
        // event.
        EXPECT_EQ(receiver.WaitFor(3).size(), 3u) << "the first event, tried three times";
        std::unique_lock lock(mutex);
        ASSERT_TRUE(reported.wait_for(lock, 10s, [&] {
            return std::count_if(lines.begin(), lines.end(), [](const std::string& l) {
                       return l.starts_with("down input: webhook failed: ");
                   }) >= 1;
        }));
        // 40 events: kQueueLength queued (one of them perhaps taken already), the rest
        // dropped, each said.
        const long dropped = std::count_if(lines.begin(), lines.end(), [](const std::string& l) {
            return l.ends_with("dropped: too many alerts waiting");
        });
        // The thread may already have taken the first event off the queue, freeing a slot, so
        // either 40 - kQueueLength or one fewer events are dropped.
        const long queue = static_cast<long>(alerts::AlertSender::kQueueLength);
        EXPECT_GE(dropped, 40 - 1 - queue);
        EXPECT_LE(dropped, 40 - queue);
    }  // closing: the events still queued are dropped, the thread joined at once
}

// Each case waits until the hung work has started, then times the sender's destruction, which must
// cut the work short.
TEST(AlertSender, ClosingEndsTheEventBeingSentAtOnce) {
    struct Case {
        const char* name;
        bool command;  // else the webhook
    };
    for (const Case c : {Case{"a command that hangs", true}, Case{"a webhook that hangs", false}}) {
        SCOPED_TRACE(c.name);
        testsupport::TempDir dir;
        WebhookReceiver receiver(0);
        alerts::AlertTargets targets;
        if (c.command) {
            targets.command = {"sh", "-c", "touch \"$0\"; exec sleep 60", dir.Str() + "/ran"};
        } else {
            targets.webhook = receiver.Url();
        }
        auto sender = std::make_unique<alerts::AlertSender>(targets, nullptr);
        sender->Send({true, "input", "silent"});
        // The file "ran" is written by the command before it sleeps, so its existence proves the
        // command is running.
        if (c.command) {
            for (const auto until = Clock::now() + 5s;
                 !std::filesystem::exists(dir.Path() / "ran") && Clock::now() < until;) {
                std::this_thread::sleep_for(10ms);
            }
        } else {
            ASSERT_EQ(receiver.WaitFor(1).size(), 1u);
        }
        const auto before = Clock::now();
        // reset destroys the sender while the command sleeps or the post waits for an answer.
        sender.reset();
        EXPECT_LT(Clock::now() - before, 3s) << "not its 30 s or 10 s limit";
    }
}

// With a 204 answer and a command that appends to a file, each event yields one report line, one
// file line and one post, in order.
TEST(AlertSender, RunsTheCommandAndCallsTheWebhookForEachEvent) {
    testsupport::TempDir dir;
    WebhookReceiver receiver(204);
    std::mutex mutex;
    std::vector<std::string> lines;
    std::condition_variable reported;
    alerts::AlertTargets targets;
    targets.command = {"sh", "-c", "echo \"$STELVANE_EVENT $STELVANE_WHAT\" >> \"$0\"",
                       dir.Str() + "/events.txt"};
    targets.webhook = receiver.Url();
    targets.station = "BASE";
    targets.webhookOptions = Quick();
    alerts::AlertSender sender(targets, [&](const std::string& line) {
        std::lock_guard lock(mutex);
        lines.push_back(line);
        reported.notify_all();
    });
    sender.Send({true, "main", "refused"});
    sender.Send({false, "main", "logged in"});
    std::unique_lock lock(mutex);
    // Report lines arrive from the alert thread, so the test waits on the condition variable for
    // both.
    ASSERT_TRUE(reported.wait_for(lock, 10s, [&] { return lines.size() == 2; }));
    EXPECT_EQ(lines[0], "down main: command exit 0 webhook answered");
    EXPECT_EQ(lines[1], "up main: command exit 0 webhook answered");
    EXPECT_EQ(testsupport::ReadFile(dir.Path() / "events.txt"), "down main\nup main\n");
    const auto posts = receiver.Posts();
    ASSERT_EQ(posts.size(), 2u);
    EXPECT_EQ(posts[1].body,
              "{\"event\":\"up\",\"what\":\"main\",\"text\":\"logged in\",\"station\":\"BASE\"}");
}

}  // namespace
