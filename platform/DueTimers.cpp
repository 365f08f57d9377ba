/*
 * Keeps periodic timers in a map by id and runs those due at a time the caller passes in. Add sets
 * the first due time, RunDue moves each due timer's due time past 'now' before running it, and
 * Backstop gives the loop the earliest due-plus-slack.
 */
#include "platform/DueTimers.h"

#include <algorithm>
#include <vector>

namespace platform {

void DueTimers::Add(Id id, Clock::time_point now, std::chrono::milliseconds period,
                    std::chrono::milliseconds slack, std::function<void()> callback) {
    // The 1 ms floor keeps the division in RunDue from dividing by zero; an Add with an id already
    // present replaces that timer.
    period = std::max(period, std::chrono::milliseconds(1));
    m_timers[id] = Timer{now + period, period, std::max(slack, std::chrono::milliseconds(0)),
                         std::make_shared<std::function<void()>>(std::move(callback))};
}

bool DueTimers::Remove(Id id) {
    return m_timers.erase(id) != 0;
}

void DueTimers::RunDue(Clock::time_point now) {
    // The due ids are gathered first, so the callbacks may change the map during this round.
    std::vector<Id> due;
    for (const auto& [id, timer] : m_timers) {
        if (timer.due <= now) due.push_back(id);
    }
    for (const Id id : due) {
        // An earlier callback of this round may have removed or replaced it.
        auto it = m_timers.find(id);
        // A timer added again under the same id during this round has its due time in the future
        // and waits.
        if (it == m_timers.end() || it->second.due > now) continue;
        Timer& timer = it->second;
        // Example: due 100, period 30, now 165 gives missed 2, so due becomes 100 + 90 = 190, the
        // first due time after 'now'.
        const auto missed = (now - timer.due) / timer.period;
        timer.due += timer.period * (missed + 1);
        const auto callback = timer.callback;  // the callback may remove its own timer
        (*callback)();
    }
}

std::optional<DueTimers::Clock::time_point> DueTimers::Backstop() const {
    std::optional<Clock::time_point> earliest;
    for (const auto& [id, timer] : m_timers) {
        // The minimum is taken over due plus slack: a timer due at 1000 with slack 200 (1200)
        // loses to one due at 1100 with no slack.
        const Clock::time_point latest = timer.due + timer.slack;
        if (!earliest || latest < *earliest) earliest = latest;
    }
    return earliest;
}

}  // namespace platform
