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

// Work timed beside its reference in `runs` turns, each timing the reference and then the work,
// so that both meet the machine in the same state: the medians of the two times and of the
// turns' ratios (work over reference), which a shared machine's changing speed disturbs least.
struct Paired {
  double reference = 0;
  double work = 0;
  double ratio = 0;
};
template <typename Reference, typename Work>
Paired pairedMedians(int runs, Reference reference, Work work) {
  std::vector<double> references, works, ratios;
  for (int run = 0; run < runs; ++run) {
    references.push_back(medianMilliseconds(1, reference));
    works.push_back(medianMilliseconds(1, work));
    ratios.push_back(works.back() / references.back());
  }
  const auto median = [](std::vector<double>& values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
  };
  return {median(references), median(works), median(ratios)};
}

}  // namespace BenchTiming
