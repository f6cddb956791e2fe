// TimeHistogram: the distribution of durations in milliseconds, in a fixed amount of memory.
//
// The frame statistics are kept for the whole session, hours of play among them, so they are counted into
// bins rather than kept one by one: 10 µs wide up to 100 ms, 1 ms wide from there to 10 s, and one bin for
// all that is longer. A percentile is the lower edge of its bin (a whole number of milliseconds is exact);
// the largest value is kept as it was. About 80 KiB, however long it runs.
//
// Plain value; one thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace app {

class TimeHistogram {
 public:
  TimeHistogram();

  void add(double ms);

  std::size_t count() const { return count_; }
  double max() const { return max_; }
  // The value below which a share q (0 to 1) of the values lies (nearest rank); 0 without values.
  double percentile(double q) const;
  // How many values are larger than `ms`, to the bin's resolution.
  std::size_t count_above(double ms) const;

 private:
  static std::size_t bin_of(double ms);
  static double lower_edge(std::size_t bin);

  std::vector<std::uint32_t> bins_;
  std::size_t count_ = 0;
  double max_ = 0;
};

}  // namespace app
