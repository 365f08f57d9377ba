#pragma once
// The recorders of a run, beside the receive log (which stays as it is): raw files of the
// input and RINEX observation files, as StelvaneExtra.cfg's <Recording> asks. Each takes
// every chunk the outputs are given; its files are written on a thread of its own, so a
// slow or full disk costs recordings, never the relay. What the writer threads report comes
// back to the window thread as a posted call. Window thread only.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "platform/EventLoop.h"
#include "recording/RawRecorder.h"
#include "recording/RinexRecorder.h"
#include "settings/ExtraSettings.h"

namespace app {

class Recordings {
  public:
    using Clock = recording::Clock;

    explicit Recordings(platform::EventLoop& loop) : m_loop(loop) {}
    ~Recordings();
    Recordings(const Recordings&) = delete;
    Recordings& operator=(const Recordings&) = delete;

    // Starts what the settings turn on (stopping a run before). `programDir` holds the
    // default folder; `mountPoint` names the raw files when the settings name none.
    void Start(const settings::RecordingSettings& values, const std::string& programDir,
               const std::string& mountPoint);
    // Closes the open files; what is queued is still written.
    void Stop();
    void Take(const std::uint8_t* bytes, std::size_t count);
    void OnTick();  // every few seconds: closes a silent stream's file on time
    bool Running() const { return m_raw || m_rinex; }

    // The system clock (UTC); tests replace it.
    std::function<Clock::time_point()> m_clock = [] { return Clock::now(); };
    // A red line of the receive list (a full disk, data lost to a slow disk).
    std::function<void(const std::string&)> m_onEventLine;
    // A warning for the user (a full disk): once a run.
    std::function<void(const std::string&)> m_onWarning;
    // A file closed: its path below the folder, its bytes and its epochs.
    std::function<void(const recording::ClosedFile&)> m_onClosed;

  private:
    // What the writer threads reported, waiting for the window thread.
    struct Inbox {
        std::mutex mutex;
        std::vector<recording::ClosedFile> closed;
        std::vector<std::pair<std::string, int>> failed;  // path, errno
    };

    recording::FileWriter::Callbacks Callbacks();
    // Hands on what the inbox holds (window thread).
    void TakeReports();
    void OnFailed(const std::string& path, int error);

    platform::EventLoop& m_loop;
    // Shared with the writer threads' callbacks, which post a TakeReports; a post that comes
    // after this object has gone finds the inbox gone too.
    std::shared_ptr<Inbox> m_inbox = std::make_shared<Inbox>();
    std::unique_ptr<recording::RawRecorder> m_raw;
    std::unique_ptr<recording::RinexRecorder> m_rinex;
    Clock::time_point m_chunkTime{};  // of the chunk being recorded
    std::uint64_t m_droppedShown = 0;
    int m_ticksSinceDropLine = 0;
    bool m_warned = false;
};

}  // namespace app
