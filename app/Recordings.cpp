#include "app/Recordings.h"

#include <cstring>
#include <filesystem>

#include "platform/Text.h"
#include "platform/Translate.h"

namespace app {

namespace {

// Lost recording data is told at most this often: ticks of the dialog's 5-second monitor.
constexpr int kDropLineTicks = 12;

std::string RinexStation(const settings::RecordingSettings& values, const std::string& name) {
    return values.strStation.empty() ? name : values.strStation;
}

}  // namespace

Recordings::~Recordings() {
    Stop();
}

void Recordings::Start(const settings::RecordingSettings& values, const std::string& programDir,
                       const std::string& mountPoint) {
    Stop();
    m_warned = false;
    if (!values.bRaw && !values.bRinex) return;
    const std::filesystem::path dir = values.strDir.empty()
                                          ? std::filesystem::path(programDir) / "recordings"
                                          : std::filesystem::path(values.strDir);
    const std::string name = recording::SafeFileStem(
        platform::Trim(values.strName.empty() ? mountPoint : values.strName));
    const recording::RetentionLimits limits{values.nKeepDays,
                                            static_cast<std::uint64_t>(values.nKeepMB)};
    if (values.bRaw) {
        recording::RawRecorderOptions options;
        options.dir = dir;
        options.name = name;
        options.period =
            values.strPeriod == "day" ? recording::Period::kDay : recording::Period::kHour;
        options.limits = limits;
        m_raw = std::make_unique<recording::RawRecorder>(options, Callbacks(), m_clock());
    }
    if (values.bRinex) {
        recording::RinexRecorderOptions options;
        options.dir = dir;
        options.period =
            values.strRinexPeriod == "hour" ? recording::Period::kHour : recording::Period::kDay;
        options.name = {RinexStation(values, name), values.nMonument, values.nReceiver,
                        values.strCountry};
        options.header.markerName = RinexStation(values, name);
        options.gzip = values.bGzip != 0;
        m_rinex = std::make_unique<recording::RinexRecorder>(options, Callbacks());
    }
    // Both on: the raw files' scan hands its frames to the RINEX files, one scan for both.
    if (m_raw && m_rinex) {
        m_raw->SetFrameTap([this](std::span<const std::uint8_t> payload) {
            m_rinex->TakeFrame(payload, m_chunkTime);
        });
    }
}

void Recordings::Stop() {
    const Clock::time_point now = m_clock();
    if (m_rinex) m_rinex->Finish(now);
    // Destroying a recorder writes what it queued and joins its thread; the files it closed
    // meanwhile are told now, not by a post the loop may never run (the program ends).
    m_raw.reset();
    m_rinex.reset();
    m_droppedShown = 0;
    m_ticksSinceDropLine = 0;
    TakeReports();
}

void Recordings::Take(const std::uint8_t* bytes, std::size_t count) {
    if (!Running() || !bytes || count == 0) return;
    m_chunkTime = m_clock();
    if (m_raw) {
        m_raw->Take({bytes, count}, m_chunkTime);
    } else {
        m_rinex->Take({bytes, count}, m_chunkTime);
    }
}

void Recordings::OnTick() {
    if (!Running()) return;
    if (m_raw) m_raw->OnTick(m_clock());
    ++m_ticksSinceDropLine;
    const std::uint64_t dropped =
        (m_raw ? m_raw->DroppedBytes() : 0) + (m_rinex ? m_rinex->DroppedBytes() : 0);
    if (dropped == m_droppedShown || m_ticksSinceDropLine < kDropLineTicks) return;
    const bool failed = (m_raw && m_raw->Failed()) || (m_rinex && m_rinex->Failed());
    m_droppedShown = dropped;
    m_ticksSinceDropLine = 0;
    if (failed) return;  // a stopped recording has said so already
    if (m_onEventLine) {
        m_onEventLine(platform::Format(platform::Tr("磁盘写入太慢，录制已丢失 %llu 字节"),
                                       static_cast<unsigned long long>(dropped)));
    }
}

recording::FileWriter::Callbacks Recordings::Callbacks() {
    const auto post = [this, inbox = std::weak_ptr<Inbox>(m_inbox)] {
        m_loop.Post([this, inbox] {
            if (inbox.lock()) TakeReports();
        });
    };
    recording::FileWriter::Callbacks callbacks;
    callbacks.closed = [inbox = m_inbox, post](const recording::ClosedFile& file) {
        {
            std::lock_guard lock(inbox->mutex);
            inbox->closed.push_back(file);
        }
        post();
    };
    callbacks.failed = [inbox = m_inbox, post](const std::filesystem::path& path, int error) {
        {
            std::lock_guard lock(inbox->mutex);
            inbox->failed.emplace_back(path.string(), error);
        }
        post();
    };
    return callbacks;
}

void Recordings::TakeReports() {
    std::vector<recording::ClosedFile> closed;
    std::vector<std::pair<std::string, int>> failed;
    {
        std::lock_guard lock(m_inbox->mutex);
        closed.swap(m_inbox->closed);
        failed.swap(m_inbox->failed);
    }
    for (const auto& file : closed) {
        if (m_onClosed) m_onClosed(file);
    }
    for (const auto& [path, error] : failed) OnFailed(path, error);
}

void Recordings::OnFailed(const std::string& path, int error) {
    // Only the recorder whose file failed stops; the other goes on until its own fails.
    if (m_onEventLine) {
        m_onEventLine(platform::Format(platform::Tr("写入录制文件失败，已停止录制: %s (%s)"),
                                       std::filesystem::path(path).filename().c_str(),
                                       std::strerror(error)));
    }
    if (m_warned || !m_onWarning) return;
    m_warned = true;
    m_onWarning(platform::Tr("写入录制文件失败，录制已停止，请检查磁盘！"));
}

}  // namespace app
