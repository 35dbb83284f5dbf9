#pragma once

#include <QElapsedTimer>
#include <algorithm>
#include <vector>

namespace BenchTiming {

// The median of `runs` timed calls of work, in milliseconds; `after` runs between them, untimed.
template <typename Work, typename After>
double medianMilliseconds(int runs, Work work, After after) {
  std::vector<double> times(static_cast<size_t>(runs), 0.0);
  for (double& time : times) {
    QElapsedTimer timer;
    timer.start();
    work();
    time = double(timer.nsecsElapsed()) / 1e6;
    after();
  }
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

template <typename Work>
double medianMilliseconds(int runs, Work work) {
  return medianMilliseconds(runs, work, [] {});
}

}  // namespace BenchTiming
