#pragma once

#include <QtGlobal>
#include <limits>

// A count test that enables a command by its selection: true when the number of selected items
// lies between the minimum and the maximum (an absent selection counts none).
class ArrayCountTransformer {
 public:
  constexpr ArrayCountTransformer(quint64 minimum, quint64 maximum) : min_(minimum), max_(maximum) {}

  constexpr bool transformedValue(qsizetype count) const {
    const quint64 n = count < 0 ? 0 : quint64(count);
    return min_ <= n && n <= max_;
  }

 private:
  quint64 min_;
  quint64 max_;
};

// "ArrayCountIsOne": commands on exactly one card; "ArrayCountIsNotZero": on at least one.
inline constexpr ArrayCountTransformer kArrayCountIsOne{1, 1};
inline constexpr ArrayCountTransformer kArrayCountIsNotZero{1, std::numeric_limits<quint64>::max()};
