/*
 * Splits the stream into pieces that can be dropped and writes them to a serial device without
 * blocking. Send joins the stream at a frame start found by FrameStarts and cuts it with
 * FrameSplitter into whole frames and short runs. It queues the pieces, writes what the port takes
 * and drops the oldest pieces over QueueLimit. Flush runs again from the event loop when the port
 * has room. Lose and OnTick turn a vanished port into a retry each tick, and Open resets the
 * queue, splitter and join, so a reopened port starts at a frame start.
 */
#include "serving/SerialOutput.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>

#include "platform/SerialPortTable.h"

namespace serving {

namespace {
constexpr std::uint8_t kPreamble = 0xd3;
constexpr std::size_t kFrameOverhead = 6;  // header and CRC

// Used only to count dropped frames: a piece counts when it starts with the preamble and has at
// least six bytes.
bool IsFrame(const std::string& piece) {
    return piece.size() >= kFrameOverhead && static_cast<std::uint8_t>(piece[0]) == kPreamble;
}
}  // namespace

std::deque<std::string> FrameSplitter::Add(std::span<const std::uint8_t> chunk) {
    // Bytes held from the last call come first, so a frame cut between two chunks is completed
    // here.
    std::string bytes = std::move(m_held);
    m_held.clear();
    bytes.append(reinterpret_cast<const char*>(chunk.data()), chunk.size());
    std::deque<std::string> pieces;
    std::size_t pos = 0;
    while (pos < bytes.size()) {
        const auto byte = static_cast<std::uint8_t>(bytes[pos]);
        // A preamble as the last byte cannot be judged yet: its next byte decides between frame
        // and run, so it is held.
        if (byte == kPreamble && pos + 1 == bytes.size()) break;
        // The six high bits of the byte after the preamble must be zero for a frame header;
        // otherwise the preamble starts a run.
        if (byte == kPreamble && (static_cast<std::uint8_t>(bytes[pos + 1]) & 0xfc) == 0) {
            // With fewer than three bytes left the length is not complete, so the partial header
            // is held.
            if (pos + 3 > bytes.size()) break;
            const std::size_t length = ((static_cast<std::uint8_t>(bytes[pos + 1]) & 3u) << 8) |
                                       static_cast<std::uint8_t>(bytes[pos + 2]);
            // Example: d3 00 13 gives length 19 and a piece of 25 bytes.
            const std::size_t frame = length + kFrameOverhead;
            if (pos + frame > bytes.size()) break;  // the rest comes with the next chunk
            pieces.push_back(bytes.substr(pos, frame));
            pos += frame;
            continue;
        }
        // Bytes outside frames, up to the next preamble, in runs that may be dropped alone.
        std::size_t end = bytes.find(static_cast<char>(kPreamble), pos + 1);
        if (end == std::string::npos) end = bytes.size();
        end = std::min(end, pos + kMaxRun);
        pieces.push_back(bytes.substr(pos, end - pos));
        pos = end;
    }
    // A partial header or frame where the loop stopped waits for the next chunk; this is empty
    // when everything was cut.
    m_held = bytes.substr(pos);
    return pieces;
}

SerialOutput::SerialOutput(std::string name, std::string port, int baud)
    : LocalOutput(std::move(name)), m_port(std::move(port)), m_baud(baud) {}

SerialOutput::~SerialOutput() {
    Stop();
}

// Example: com7 or COM33 (case ignored) goes through the port table by its number. COM1234, with
// more than three digits, gives an empty path, which Open never tries to open. Any other text is
// taken as the path itself.
std::string SerialOutput::DevicePathOf(const std::string& port) {
    if (port.size() > 3 && std::toupper(static_cast<unsigned char>(port[0])) == 'C' &&
        std::toupper(static_cast<unsigned char>(port[1])) == 'O' &&
        std::toupper(static_cast<unsigned char>(port[2])) == 'M' &&
        std::all_of(port.begin() + 3, port.end(),
                    [](unsigned char c) { return std::isdigit(c) != 0; })) {
        return port.size() > 6 ? std::string{}
                               : platform::SerialPortTable::DevicePath(std::stoi(port.substr(3)));
    }
    return port;
}

// Example: 9600 baud gives 960, raised to kMinQueue 2048; 115200 gives 11520. A negative baud
// counts as 0.
std::size_t SerialOutput::QueueLimit() const {
    // Ten bits a byte on the line (start, eight data, stop).
    return std::max(kMinQueue, static_cast<std::size_t>(std::max(m_baud, 0)) / 10);
}

bool SerialOutput::Start() {
    // Stop first, so a second Start closes the port and empties the queue before it begins again.
    Stop();
    m_loop = platform::EventLoop::Current();
    if (!m_loop) {
        Say("cannot write to " + m_port + ": no event loop on this thread");
        return false;
    }
    if (!platform::SerialSpeedFor(m_baud)) {
        Say("cannot write to " + m_port + ": no such baud rate " + std::to_string(m_baud));
        return false;
    }
    // Set before Open, so that OnTick keeps retrying when this first open fails.
    m_started = true;
    if (Open()) return true;
    // A port that is not there yet is tried again every tick, like one that went away.
    m_lost = true;
    return false;
}

bool SerialOutput::Open() {
    const std::string path = DevicePathOf(m_port);
    std::unique_ptr<platform::SerialDevice> device;
    if (!path.empty()) device = platform::SerialDevice::Open(path);
    platform::SerialDevice::Line line;
    line.baudRate = m_baud;
    if (!device || !device->Configure(line)) {
        // Only the first failure is said. After it, Start or Lose has set m_lost, so the retries
        // from OnTick stay silent.
        if (!m_lost) Say("cannot open " + m_port + "; trying again every second");
        return false;
    }
    m_device = std::move(device);
    m_device->SetDtr(true);
    m_device->SetRts(true);
    // The descriptor is watched for no events at first; WatchForRoom asks for kWritable only while
    // pieces wait. The callback captures this, so the watch is removed in Lose and Stop before the
    // device goes.
    m_watch = m_loop->Watch(m_device->Fd(), 0, [this](unsigned events) {
        if (events & platform::EventLoop::kError) {
            Lose("the port went away");
            return;
        }
        if (events & platform::EventLoop::kWritable) Flush();
    });
    m_watchingRoom = false;
    // m_lost still tells whether this is a return, so it is cleared only after the line.
    Say((m_lost ? "port back: writing to " : "writing to ") + m_port + " at " +
        std::to_string(m_baud) + " baud");
    m_lost = false;
    // What waited for a port that was not there is stale; the next frame start begins anew.
    m_queue.clear();
    m_queued = 0;
    m_frontSent = 0;
    m_joined = false;
    m_splitter = {};
    return true;
}

void SerialOutput::Lose(const std::string& why) {
    // The watch is removed before the device is released. The queue stays as it is, and Open
    // empties it when the port returns.
    if (m_watch) m_loop->Unwatch(m_watch);
    m_watch = 0;
    m_watchingRoom = false;
    m_device.reset();
    m_lost = true;
    Say("port lost (" + why + "); reopening when it comes back");
}

void SerialOutput::Stop() {
    if (m_watch) m_loop->Unwatch(m_watch);
    m_watch = 0;
    m_watchingRoom = false;
    if (m_device) {
        m_device->SetDtr(false);
        m_device->Purge();
    }
    m_device.reset();
    // Cleared so that OnTick no longer reopens the port.
    m_started = false;
    m_lost = false;
    m_queue.clear();
    m_queued = 0;
    m_frontSent = 0;
    m_joined = false;
    m_splitter = {};
}

void SerialOutput::Send(std::span<const std::uint8_t> chunk, Clock::time_point /*now*/) {
    // The frame starts are followed over every chunk, so that a reopened port joins at one.
    const auto start = m_starts.Next(chunk);
    if (!m_device) return;
    // After each open, the first piece starts at a frame start; a chunk without one is skipped
    // whole.
    if (!m_joined) {
        if (!start) return;
        chunk = chunk.subspan(*start);
        m_joined = true;
    }
    for (auto& piece : m_splitter.Add(chunk)) {
        m_queued += piece.size();
        m_queue.push_back(std::move(piece));
    }
    Flush();
    // What the line could not take: the oldest whole pieces go first; the front one, once
    // begun, is always finished.
    const std::size_t limit = QueueLimit();
    // Dropping stops at one piece left. With part of the front written, index 1 is the victim;
    // with nothing of it written, the front itself may go. m_queued leaves out the written part of
    // the front.
    while (m_queued > limit && m_queue.size() > 1) {
        const auto victim = m_queue.begin() + (m_frontSent > 0 ? 1 : 0);
        if (IsFrame(*victim)) ++m_droppedFrames;
        m_droppedBytes += victim->size();
        m_queued -= victim->size();
        m_queue.erase(victim);
    }
}

void SerialOutput::Flush() {
    while (m_device && !m_queue.empty()) {
        const std::string& front = m_queue.front();
        const ssize_t n =
            ::write(m_device->Fd(), front.data() + m_frontSent, front.size() - m_frontSent);
        if (n < 0) {
            // EAGAIN means the port takes no more now, and the rest waits for a writable event.
            // Any other error counts as a lost port; Lose has then removed the watch, so nothing
            // is left to change.
            if (errno == EAGAIN || errno == EINTR) break;
            Lose(std::strerror(errno));
            return;
        }
        m_frontSent += static_cast<std::size_t>(n);
        m_queued -= static_cast<std::size_t>(n);
        if (m_frontSent < front.size()) break;
        m_queue.pop_front();
        m_frontSent = 0;
    }
    // Writability is watched only while something waits, since an idle port is nearly always
    // writable and would keep waking the loop.
    if (m_device) WatchForRoom(!m_queue.empty());
}

void SerialOutput::WatchForRoom(bool want) {
    // ModifyWatch is called only when the wish changes.
    if (want == m_watchingRoom) return;
    m_watchingRoom = want;
    m_loop->ModifyWatch(m_watch, want ? unsigned(platform::EventLoop::kWritable) : 0u);
}

void SerialOutput::OnTick(Clock::time_point now) {
    if (m_device) {
        // An idle port that went away is found here; a busy one by its write.
        pollfd pfd{m_device->Fd(), 0, 0};
        if (::poll(&pfd, 1, 0) > 0 && (pfd.revents & (POLLHUP | POLLERR | POLLNVAL)))
            Lose("the port went away");
    } else if (m_started && m_lost) {
        Open();
    }
    // Drops are said once a minute while they go on.
    if (m_droppedBytes == m_droppedBytesSaid || now - m_lastSaid < std::chrono::minutes(1)) return;
    Say(std::to_string(m_droppedFrames - m_droppedSaid) + " frames (" +
        std::to_string(m_droppedBytes - m_droppedBytesSaid) +
        " bytes) dropped: the line is slower than the stream");
    m_droppedSaid = m_droppedFrames;
    m_droppedBytesSaid = m_droppedBytes;
    m_lastSaid = now;
}

}  // namespace serving
