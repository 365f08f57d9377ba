/*
 * Keeps one Subject per listed name from look to look, and rebuilds the map from the names seen
 * this time. A down goes out after m_after of trouble, and an up only after m_after of health that
 * follows a sent down.
 */
#include "alerts/AlertTracker.h"

#include <algorithm>

namespace alerts {

std::vector<AlertEvent> AlertTracker::Look(const std::vector<Observation>& subjects,
                                           Clock::time_point now) {
    std::map<std::string, Subject> seen;
    std::vector<AlertEvent> events;
    for (const Observation& o : subjects) {
        const auto known = m_subjects.find(o.what);
        Subject s = known == m_subjects.end() ? Subject{} : known->second;
        if (!o.good) {
            if (!s.inOutage) {
                s.inOutage = true;
                s.downSent = false;
                s.outageStart = o.badSince ? std::min(*o.badSince, now) : now;
            }
            // With After at 30 s, trouble from t=0 gives a down at the first look at or past t=30.
            // Health from t=40 gives the up at t=70, and a bad look in between restarts the count
            // of health without a second down.
            if (!s.downSent && now - s.outageStart >= m_after) {
                s.downSent = true;
                events.push_back({true, o.what, o.text});
            }
        } else if (s.inOutage) {
            if (!s.good) s.goodSince = now;
            if (o.goodUntil.value_or(now) - s.goodSince >= m_after) {
                s.inOutage = false;
                if (s.downSent) events.push_back({false, o.what, o.text});
                s.downSent = false;
            }
        }
        s.good = o.good;
        seen.emplace(o.what, s);
    }
    m_subjects = std::move(seen);
    return events;
}

}  // namespace alerts
