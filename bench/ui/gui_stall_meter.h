#pragma once

// How long the GUI thread goes without getting to its events: a 5 ms timer
// notes the longest gap between two of its ticks, as wall time and as the
// thread's own CPU time (which leaves out the time a busy machine keeps the
// thread waiting).

#include <QElapsedTimer>
#include <QTimer>
#include <algorithm>
#include <time.h>

namespace rasterra::bench {

class GuiStallMeter {
 public:
  static constexpr int kTickMs = 5;

  GuiStallMeter() {
    m_heartbeat.setTimerType(Qt::PreciseTimer);
    QObject::connect(&m_heartbeat, &QTimer::timeout, [this] { Tick(); });
  }

  void Start() {
    m_clock.start();
    m_lastTick = 0;
    m_lastCpu = ThreadCpuMs();
    m_heartbeat.start(kTickMs);
  }
  /// Stops measuring; returns the milliseconds since Start.
  qint64 Stop() {
    m_heartbeat.stop();
    return m_clock.elapsed();
  }

  qint64 LongestWallMs() const { return m_longest; }
  qint64 LongestCpuMs() const { return m_longestCpu; }

 private:
  static qint64 ThreadCpuMs() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<qint64>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
  }

  void Tick() {
    const qint64 now = m_clock.elapsed();
    m_longest = std::max(m_longest, now - m_lastTick);
    m_lastTick = now;
    const qint64 cpu = ThreadCpuMs();
    m_longestCpu = std::max(m_longestCpu, cpu - m_lastCpu);
    m_lastCpu = cpu;
  }

  QTimer m_heartbeat;
  QElapsedTimer m_clock;
  qint64 m_lastTick = 0;
  qint64 m_longest = 0;
  qint64 m_lastCpu = 0;
  qint64 m_longestCpu = 0;
};

}  // namespace rasterra::bench
