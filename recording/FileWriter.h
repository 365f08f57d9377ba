#pragma once
// FileWriter: writes recording files on a thread of its own, so a slow or full disk never
// holds up the thread that relays. Calls queue work and return at once; the queue holds at
// most `queueBytes` bytes of data, and data that finds it full is dropped and counted
// (a recording loses bytes, the relay none). A file is written as <path>.part and renamed
// to <path> when it is closed; a name already taken gets a number (_1, _2...) instead, so
// a file is never written over. After a failed write (a full disk) the writer drops
// everything until it is destroyed, and says so once. Callbacks run on the writer thread.
// Every member function is for one owning thread.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <mutex>
#include <span>
#include <string>
#include <thread>
#include <vector>

namespace recording {

struct ClosedFile {
    std::filesystem::path path;  // the final name
    std::uint64_t bytes = 0;
    std::uint64_t epochs = 0;
    bool recovered = false;  // left as .part by an earlier run, closed at this start
};

class FileWriter {
  public:
    struct Callbacks {
        std::function<void(const ClosedFile&)> closed;
        // The write or open that failed, and its errno; once per writer.
        std::function<void(const std::filesystem::path&, int error)> failed;
    };

    static constexpr std::size_t kDefaultQueueBytes = 8 << 20;

    explicit FileWriter(Callbacks callbacks, std::size_t queueBytes = kDefaultQueueBytes);
    // Closes the open file after the queued data has been written, then joins.
    ~FileWriter();
    FileWriter(const FileWriter&) = delete;
    FileWriter& operator=(const FileWriter&) = delete;

    // Opens <path>.part (its folders created); a file still open is closed first.
    void Open(const std::filesystem::path& path);
    // Queues a copy of the bytes; false when they were dropped.
    bool Write(std::span<const std::uint8_t> bytes);
    void Close(std::uint64_t epochs);
    // Closes the open file as the body of `target`: `target` gets `header`, then the body
    // (gzip-compressed when asked), under a free name; the body's own file is removed.
    // The RINEX files are made this way, their header known only at the end.
    void CloseInto(std::uint64_t epochs, std::string header, const std::filesystem::path& target,
                   bool gzip);
    // Runs work on the writer thread in turn with the files (retention, recovery).
    void Run(std::function<void()> work);
    // Returns once everything queued so far is done (tests, Stop).
    void Drain();

    std::uint64_t DroppedBytes() const { return m_dropped.load(); }
    bool Failed() const { return m_failed.load(); }

  private:
    enum class Kind { kOpen, kWrite, kClose, kRun };
    struct Job {
        Kind kind;
        std::filesystem::path path;
        std::vector<std::uint8_t> bytes;
        std::uint64_t epochs = 0;
        std::function<void()> work;
        std::string header;  // kClose into path, when path is given
        bool gzip = false;
    };

    void Push(Job job);
    // Whether the thread has work worth waking for; m_mutex held.
    bool ReadyLocked() const;
    void ThreadMain();
    void Do(Job& job);
    void DoOpen(const std::filesystem::path& path);
    void DoWrite(const std::vector<std::uint8_t>& bytes);
    void DoClose(std::uint64_t epochs);
    void DoCloseInto(const Job& job);
    void Fail(const std::filesystem::path& path, int error);

    Callbacks m_callbacks;
    const std::size_t m_queueLimit;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_idle;
    std::deque<Job> m_queue;
    std::size_t m_queuedBytes = 0;
    bool m_busy = false;
    bool m_quit = false;
    bool m_flushNow = false;  // a Drain waits: write even a piece that is not full
    std::atomic<std::uint64_t> m_dropped{0};
    std::atomic<bool> m_failed{false};

    // Writer thread only.
    int m_fd = -1;
    std::filesystem::path m_path;  // final name of the open file
    std::uint64_t m_written = 0;
    std::thread m_thread;  // last: starts after every member it reads
};

// A free name for a file meant to be `path`: `path` itself when neither it nor its .part
// exists, else the first of <stem>_1<ext>, <stem>_2<ext>... (ext from the first dot of the
// file name on, so .rnx.gz stays whole).
std::filesystem::path FreeFileName(const std::filesystem::path& path);

// Closes the .part files an earlier run left in `dir` (and below): each is renamed to a
// free final name. A body left without its header (<name>.body.part) is no file of its
// own and is removed. Returns what was closed.
std::vector<ClosedFile> RecoverPartFiles(const std::filesystem::path& dir);

}  // namespace recording
