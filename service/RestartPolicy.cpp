#include "service/RestartPolicy.h"

#include <algorithm>

namespace service {

RestartPolicy::RestartPolicy(Duration initialDelay, Duration maxDelay, Duration healthyRun)
    : m_initialDelay(initialDelay),
      m_maxDelay(maxDelay),
      m_healthyRun(healthyRun),
      m_delay(initialDelay) {}

bool RestartPolicy::Check(Clock::time_point now, bool relaying) {
    if (relaying) {
        m_pending = false;
        if (!m_relaying) m_relayingSince = now;
        m_relaying = true;
        if (now - m_relayingSince >= m_healthyRun) m_delay = m_initialDelay;
        return false;
    }
    // A run that has just ended was healthy if it lasted; nobody need have asked meanwhile.
    if (m_relaying && now - m_relayingSince >= m_healthyRun) m_delay = m_initialDelay;
    m_relaying = false;
    if (!m_pending) {
        m_pending = true;
        m_deadline = now + m_delay;
        return false;
    }
    if (now < m_deadline) return false;
    // This restart is due; should the run fail again before it is healthy, wait longer.
    m_pending = false;
    m_delay = std::min(m_delay * 2, m_maxDelay);
    return true;
}

}  // namespace service
