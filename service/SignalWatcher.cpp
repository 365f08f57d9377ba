/*
 * Turns SIGINT and SIGTERM into loop events. Block masks both signals, and the constructor opens a
 * non-blocking signalfd for the same set and registers it with the loop. Each readable wake-up
 * drains the fd and passes every queued signal number to the callback on the loop's thread.
 */
#include "service/SignalWatcher.h"

#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>

namespace service {

namespace {

sigset_t StopSignals() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    return set;
}

}  // namespace

bool SignalWatcher::Block() {
    const sigset_t set = StopSignals();
    return ::pthread_sigmask(SIG_BLOCK, &set, nullptr) == 0;
}

SignalWatcher::SignalWatcher(platform::EventLoop& loop, std::function<void(int)> onSignal)
    : m_loop(loop), m_onSignal(std::move(onSignal)) {
    const sigset_t set = StopSignals();
    m_fd.Reset(::signalfd(-1, &set, SFD_NONBLOCK | SFD_CLOEXEC));
    if (!m_fd.Valid()) {
        throw std::runtime_error(std::string("cannot watch signals: ") + std::strerror(errno));
    }
    m_watch = m_loop.Watch(m_fd.Get(), platform::EventLoop::kReadable,
                           [this](unsigned) { ReadSignals(); });
}

// Runs before the members are destroyed, so the loop stops watching the fd before UniqueFd closes
// it.
SignalWatcher::~SignalWatcher() {
    m_loop.Unwatch(m_watch);
}

void SignalWatcher::ReadSignals() {
    signalfd_siginfo info{};
    // The fd is non-blocking, so the loop ends once the queue is empty (a short or failed read).
    // Several signals pending at one wake-up each reach the callback.
    while (::read(m_fd.Get(), &info, sizeof info) == static_cast<ssize_t>(sizeof info)) {
        m_onSignal(static_cast<int>(info.ssi_signo));
    }
}

}  // namespace service
