/*
 * Runs the recording writer's job queue. The caller's thread appends jobs under m_mutex, and the
 * writer thread, started in the constructor, pops one job at a time and performs it with the lock
 * released. Writes into the open file merge into 64 KiB pieces and wake the thread only when a
 * piece fills, another job follows it, a Drain asks or the destructor quits; otherwise the 250 ms
 * timed wait picks them up. A file grows as <name>.part and on close is renamed to a name no
 * existing file holds. The first failed open or write sets m_failed, after which Write drops
 * everything and the failed callback runs once.
 */
#include "recording/FileWriter.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <system_error>
#include <utility>

#include "recording/GzipFile.h"

namespace recording {

namespace fs = std::filesystem;

namespace {

constexpr const char* kPartSuffix = ".part";
constexpr const char* kBodySuffix = ".body";
// Small writes are merged into one queued piece up to this size: one allocation and one
// system call per piece, not per chunk.
constexpr std::size_t kMergeBytes = 64 << 10;
// The longest time data short of a full piece sits in the queue before the writer thread wakes for
// it anyway.
constexpr auto kFlushDelay = std::chrono::milliseconds(250);

fs::path PartName(const fs::path& path) {
    return fs::path(path.string() + kPartSuffix);
}

// symlink_status makes a dangling symlink count as taken; a path whose status cannot be read
// yields a non-existing status and so counts as free.
bool Exists(const fs::path& path) {
    std::error_code error;
    return fs::exists(fs::symlink_status(path, error));
}

// The name a closed .part file takes: its own, unless another file has that name.
fs::path ClosedName(const fs::path& path) {
    // Unlike FreeFileName, a .part of the same name does not block the name here, because the
    // caller's own .part is the one being renamed into it.
    return Exists(path) ? FreeFileName(path) : path;
}

// Writes `header` then the content of `body` into `out`, through gzip when asked; 0 or the
// errno of what failed. `written`: the bytes of `out`.
int CopyWithHeader(const std::string& header, const fs::path& body, const fs::path& out, bool gzip,
                   std::uint64_t& written) {
    const int in = ::open(body.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) return errno;
    const int fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) {
        const int error = errno;
        ::close(in);
        return error;
    }
    // GzipFile takes over fd and closes it in Close, so only `in` is closed by hand.
    GzipFile file(fd, gzip);
    int result = file.Write(header.data(), header.size());
    std::vector<char> buffer(1 << 20);
    while (result == 0) {
        const ssize_t n = ::read(in, buffer.data(), buffer.size());
        // A read of 0 is the end of the body and leaves result at 0.
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) result = errno;
        if (n <= 0) break;
        result = file.Write(buffer.data(), static_cast<std::size_t>(n));
    }
    ::close(in);
    // Close runs even after a failure so the descriptor is released; its error counts only when
    // nothing failed before it.
    const int closed = file.Close();
    if (result == 0) result = closed;
    struct stat st {};
    // `written` is the size on disk, the compressed size when gzip is on; it stays unchanged if
    // stat fails.
    if (result == 0 && ::stat(out.c_str(), &st) == 0)
        written = static_cast<std::uint64_t>(st.st_size);
    return result;
}

}  // namespace

fs::path FreeFileName(const fs::path& path) {
    if (!Exists(path) && !Exists(PartName(path))) return path;
    const std::string name = path.filename().string();
    // The search starts at index 1 so a leading dot stays in the stem. Example: "station.rnx.gz"
    // taken gives stem "station" and ext ".rnx.gz", so candidates run "station_1.rnx.gz",
    // "station_2.rnx.gz"…; a name without a dot gets the number at its end.
    const std::size_t dot = name.find('.', 1);
    const std::string stem = dot == std::string::npos ? name : name.substr(0, dot);
    const std::string ext = dot == std::string::npos ? "" : name.substr(dot);
    for (int n = 1;; ++n) {
        const fs::path candidate = path.parent_path() / (stem + "_" + std::to_string(n) + ext);
        if (!Exists(candidate) && !Exists(PartName(candidate))) return candidate;
    }
}

std::vector<ClosedFile> RecoverPartFiles(const fs::path& dir) {
    std::vector<fs::path> parts;
    std::error_code error;
    // The walk stops at the first error, so a part of the tree may stay unscanned.
    for (fs::recursive_directory_iterator it(dir, error), end; !error && it != end;
         it.increment(error)) {
        const fs::path& p = it->path();
        if (it->is_regular_file(error) && p.extension() == kPartSuffix) parts.push_back(p);
    }
    const std::string bodySuffix = std::string(kBodySuffix) + kPartSuffix;
    std::erase_if(parts, [&](const fs::path& part) {
        const std::string name = part.filename().string();
        if (!name.ends_with(bodySuffix)) return false;
        // A body without its header is removed rather than renamed.
        fs::remove(part, error);
        return true;
    });
    std::vector<ClosedFile> closed;
    for (const fs::path& part : parts) {
        fs::path target = part;
        // Only the final ".part" goes, so "x.rnx.part" becomes "x.rnx".
        target.replace_extension();
        target = ClosedName(target);
        // Epochs are unknown for a leftover file and stay 0. A file whose size cannot be read is
        // skipped and stays .part; only files whose rename succeeds are reported.
        ClosedFile file{target, fs::file_size(part, error), 0, true};
        if (error) continue;
        fs::rename(part, target, error);
        if (!error) closed.push_back(std::move(file));
    }
    return closed;
}

// m_thread is the last member, so it is constructed last and ThreadMain can read every other
// member.
FileWriter::FileWriter(Callbacks callbacks, std::size_t queueBytes)
    : m_callbacks(std::move(callbacks)),
      m_queueLimit(queueBytes),
      m_thread([this] { ThreadMain(); }) {}

FileWriter::~FileWriter() {
    {
        std::lock_guard lock(m_mutex);
        // With m_quit set, ReadyLocked is always true, so the thread works through the whole queue
        // without waiting, then exits and closes the open file.
        m_quit = true;
    }
    m_wake.notify_one();
    m_thread.join();
}

void FileWriter::Open(const fs::path& path) {
    Push({Kind::kOpen, path, {}, 0, {}, {}, false});
}

bool FileWriter::Write(std::span<const std::uint8_t> bytes) {
    if (bytes.empty()) return true;
    {
        std::lock_guard lock(m_mutex);
        // The limit counts only data bytes; the whole chunk is dropped and counted, never a part
        // of it.
        if (m_failed.load() || m_queuedBytes + bytes.size() > m_queueLimit) {
            m_dropped += bytes.size();
            return false;
        }
        m_queuedBytes += bytes.size();
        // A chunk merges into the last job only when that job is a write with room for all of it.
        // Example: a 60 KiB tail and an 8 KiB chunk exceed 64 KiB, so the chunk starts a new job.
        if (!m_queue.empty() && m_queue.back().kind == Kind::kWrite &&
            m_queue.back().bytes.size() + bytes.size() <= kMergeBytes) {
            auto& tail = m_queue.back().bytes;
            tail.insert(tail.end(), bytes.begin(), bytes.end());
            if (tail.size() < kMergeBytes) return true;
        } else {
            Job job{Kind::kWrite, {}, {}, 0, {}, {}, false};
            // Reserving a full piece spares reallocation on later merges; a chunk over 64 KiB is a
            // job of its own, full at once.
            job.bytes.reserve(std::max(bytes.size(), kMergeBytes));
            job.bytes.assign(bytes.begin(), bytes.end());
            m_queue.push_back(std::move(job));
        }
        // A piece that is not full waits for more, or for the flush delay: the thread is
        // woken for full pieces only, not for every chunk.
        if (!ReadyLocked()) return true;
    }
    m_wake.notify_one();
    return true;
}

bool FileWriter::ReadyLocked() const {
    if (m_quit) return true;
    if (m_queue.empty()) return false;
    // Only a lone, unfilled write job at the front lets the thread sleep.
    return m_flushNow || m_queue.size() > 1 || m_queue.front().kind != Kind::kWrite ||
           m_queue.front().bytes.size() >= kMergeBytes;
}

void FileWriter::Close(std::uint64_t epochs) {
    Push({Kind::kClose, {}, {}, epochs, {}, {}, false});
}

void FileWriter::CloseInto(std::uint64_t epochs, std::string header, const fs::path& target,
                           bool gzip) {
    Push({Kind::kClose, target, {}, epochs, {}, std::move(header), gzip});
}

void FileWriter::Run(std::function<void()> work) {
    Push({Kind::kRun, {}, {}, 0, std::move(work), {}, false});
}

void FileWriter::Drain() {
    std::unique_lock lock(m_mutex);
    // m_flushNow makes even a partial piece ready, so Drain does not wait out the flush delay.
    m_flushNow = true;
    m_wake.notify_one();
    m_idle.wait(lock, [this] { return m_queue.empty() && !m_busy; });
    m_flushNow = false;
}

// Open, Close and Run jobs bypass the byte limit and are never dropped.
void FileWriter::Push(Job job) {
    {
        std::lock_guard lock(m_mutex);
        m_queue.push_back(std::move(job));
    }
    m_wake.notify_one();
}

void FileWriter::ThreadMain() {
    std::unique_lock lock(m_mutex);
    for (;;) {
        // Data that is not a full piece goes to disk after the flush delay at the latest.
        m_wake.wait_for(lock, kFlushDelay, [this] { return ReadyLocked(); });
        if (m_queue.empty()) {
            if (m_quit) break;  // quitting with nothing left
            continue;
        }
        Job job = std::move(m_queue.front());
        m_queue.pop_front();
        // m_busy keeps Drain waiting while the popped job runs outside the lock.
        m_busy = true;
        lock.unlock();
        Do(job);
        lock.lock();
        // Bytes are released only once written, so bytes in flight still count against the limit.
        if (job.kind == Kind::kWrite) m_queuedBytes -= job.bytes.size();
        m_busy = false;
        if (m_queue.empty()) m_idle.notify_all();
    }
    lock.unlock();
    // After the last job: the file still open is closed with 0 epochs, and a Drain still waiting
    // is released.
    DoClose(0);
    m_idle.notify_all();
}

void FileWriter::Do(Job& job) {
    switch (job.kind) {
        case Kind::kOpen:
            DoOpen(job.path);
            break;
        case Kind::kWrite:
            DoWrite(job.bytes);
            break;
        case Kind::kClose:
            if (job.path.empty()) {
                DoClose(job.epochs);
            } else {
                DoCloseInto(job);
            }
            break;
        case Kind::kRun:
            job.work();
            break;
    }
}

void FileWriter::DoOpen(const fs::path& path) {
    // A file still open is closed first, with 0 epochs.
    DoClose(0);
    if (m_failed.load()) return;
    std::error_code error;
    fs::create_directories(path.parent_path(), error);
    // FreeFileName avoids both the final name and its .part; O_EXCL refuses a file that appeared
    // since.
    m_path = FreeFileName(path);
    m_fd = ::open(PartName(m_path).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    m_written = 0;
    if (m_fd < 0) Fail(PartName(m_path), errno);
}

void FileWriter::DoWrite(const std::vector<std::uint8_t>& bytes) {
    if (m_fd < 0) return;
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(m_fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // A write of 0 bytes is taken as a full disk. The bytes already written stay in the
            // file and count; the rest count as dropped, and the file is closed and renamed so it
            // is kept.
            const int error = n < 0 ? errno : ENOSPC;
            m_written += done;
            m_dropped += bytes.size() - done;
            const fs::path part = PartName(m_path);
            DoClose(0);
            Fail(part, error);
            return;
        }
        done += static_cast<std::size_t>(n);
    }
    m_written += done;
}

void FileWriter::DoClose(std::uint64_t epochs) {
    if (m_fd < 0) return;
    ::close(m_fd);
    m_fd = -1;
    std::error_code error;
    const fs::path target = ClosedName(m_path);
    fs::rename(PartName(m_path), target, error);
    // A failed rename leaves the .part in place and reports nothing; RecoverPartFiles can close it
    // later.
    if (!error && m_callbacks.closed) m_callbacks.closed({target, m_written, epochs, false});
}

void FileWriter::DoCloseInto(const Job& job) {
    if (m_fd < 0) return;
    ::close(m_fd);
    m_fd = -1;
    // The open .part is only the body; it is copied behind the header into the target's own .part
    // and removed whether the copy succeeds or not.
    const fs::path body = PartName(m_path);
    const fs::path target = FreeFileName(job.path);
    const fs::path part = PartName(target);
    std::error_code error;
    fs::create_directories(target.parent_path(), error);
    std::uint64_t written = 0;
    const int result = CopyWithHeader(job.header, body, part, job.gzip, written);
    fs::remove(body, error);
    if (result != 0) {
        fs::remove(part, error);
        Fail(part, result);
        return;
    }
    fs::rename(part, target, error);
    if (!error && m_callbacks.closed) m_callbacks.closed({target, written, job.epochs, false});
}

void FileWriter::Fail(const fs::path& path, int error) {
    // exchange makes only the first failure report; later calls return at once.
    if (m_failed.exchange(true)) return;
    {
        // What waits in the queue will never be written: it counts as dropped.
        std::lock_guard lock(m_mutex);
        // Only write jobs hold bytes; others add 0.
        for (const Job& job : m_queue) m_dropped += job.bytes.size();
    }
    if (m_callbacks.failed) m_callbacks.failed(path, error);
}

}  // namespace recording
