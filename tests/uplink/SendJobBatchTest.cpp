// The chunks of one input notification leave as one write: held while the delivery batch
// is open, written together when it closes, in order, as the whole chunks they were when
// the socket does not take them all. A local SOCK_SEQPACKET pair keeps every write a
// record of its own, so the peer sees how many writes there were.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/DeliveryBatch.h"
#include "uplink/SendJob.h"
#include "uplink/WorkerThread.h"

namespace {

using namespace std::chrono_literals;

struct Pair {
    std::shared_ptr<SendJob> job;
    platform::UniqueFd peer;
};

Pair MakeJob(int type) {
    int fds[2];
    EXPECT_EQ(::socketpair(AF_UNIX, type | SOCK_CLOEXEC, 0, fds), 0);
    ::fcntl(fds[0], F_SETFL, O_NONBLOCK);
    auto socket = std::make_shared<uplink::CasterSocket>(
        platform::UniqueFd(fds[0]), platform::UniqueFd(::eventfd(0, EFD_CLOEXEC)));
    return {std::make_shared<SendJob>(socket, HWND{0}, 5000ms), platform::UniqueFd(fds[1])};
}

// Every record the peer can read now, as text.
std::vector<std::string> Records(int fd) {
    std::vector<std::string> records;
    char buffer[65536];
    for (ssize_t n; (n = ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT)) > 0;) {
        records.emplace_back(buffer, static_cast<std::size_t>(n));
    }
    return records;
}

void Enqueue(SendJob& job, const std::string& chunk) {
    job.Enqueue(reinterpret_cast<const BYTE*>(chunk.data()), chunk.size());
}

TEST(SendJobBatch, ChunksOfOneBatchLeaveAsOneWriteWhenItCloses) {
    struct Case {
        const char* name;
        bool inBatch;
        std::function<void(SendJob&)> beforeClose;
        std::vector<std::string> recordsBeforeClose;
        std::vector<std::string> recordsAfterClose;
    };
    const Case cases[] = {
        {"outside a batch every chunk is a write at once",
         false,
         nullptr,
         {"a1", "b22", "c333"},
         {}},
        {"a batch writes its chunks together at its close", true, nullptr, {}, {"a1b22c333"}},
        {"a cancelled job writes nothing held", true, [](SendJob& job) { job.Cancel(); }, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Pair pair = MakeJob(SOCK_SEQPACKET);
        {
            std::optional<platform::DeliveryBatch> batch;
            if (c.inBatch) batch.emplace();
            for (const char* chunk : {"a1", "b22", "c333"}) Enqueue(*pair.job, chunk);
            if (c.beforeClose) c.beforeClose(*pair.job);
            EXPECT_EQ(Records(pair.peer.Get()), c.recordsBeforeClose);
        }
        EXPECT_EQ(Records(pair.peer.Get()), c.recordsAfterClose);
        EXPECT_EQ(pair.job->QueuedBytes(), 0u);
    }
}

// More than the socket takes: the rest goes as whole chunks through the sender, in order,
// and a Finish inside the batch still sends every held chunk before the job ends.
TEST(SendJobBatch, WhatTheSocketDoesNotTakeFollowsInOrder) {
    for (const bool finishInBatch : {false, true}) {
        SCOPED_TRACE(finishInBatch ? "finished in the batch" : "left running");
        Pair pair = MakeJob(SOCK_STREAM);
        const int small = 4096;
        ::setsockopt(pair.job->hSocket, SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
        ASSERT_TRUE(pair.job->Start());
        std::string sent;
        {
            const platform::DeliveryBatch batch;
            for (int i = 0; i < 6; ++i) {
                const std::string chunk(SendJob::kMaxChunkBytes, static_cast<char>('a' + i));
                Enqueue(*pair.job, chunk);
                sent += chunk;
            }
            if (finishInBatch) {
                EXPECT_TRUE(pair.job->Finish(5000ms));
            }
        }
        std::string received;
        char buffer[65536];
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        while (received.size() < sent.size() && std::chrono::steady_clock::now() < deadline) {
            const ssize_t n = ::recv(pair.peer.Get(), buffer, sizeof buffer, MSG_DONTWAIT);
            if (n > 0) received.append(buffer, static_cast<std::size_t>(n));
            if (n <= 0) {
                std::this_thread::sleep_for(1ms);
            }
        }
        EXPECT_TRUE(received == sent) << received.size() << " of " << sent.size();
        if (!finishInBatch) pair.job->Cancel();
        const auto end = std::chrono::steady_clock::now() + 10s;
        while (uplink::WorkerThread::Running() > 0 && std::chrono::steady_clock::now() < end) {
            std::this_thread::sleep_for(1ms);
        }
    }
}

}  // namespace
