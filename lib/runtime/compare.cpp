// Comparison of values as the program compares them (exact and not).
#include "runtime/compare.h"

#include <cstring>

#include "runtime/settings.h"

namespace kor::rt {

namespace {

// Drops only spaces from the end, not tabs, so "AB  " compares as "AB" in exact mode.
std::string_view rtrimBlanks(std::string_view s) {
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return s;
}

// Compares the first n bytes and folds memcmp's result to -1, 0 or 1; with n zero it skips memcmp,
// so two empty views give 0.
int compareBytes(std::string_view a, std::string_view b, size_t n) {
  int c = n ? std::memcmp(a.data(), b.data(), n) : 0;
  return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

}  // namespace

// Trims trailing blanks only in exact mode; otherwise the shorter right text decides: "ABC"
// against "AB" gives 0, but "AB" against "ABC" gives -1.
int compareText(std::string_view left, std::string_view right, bool exactMode) {
  if (exactMode) {
    left = rtrimBlanks(left);
    right = rtrimBlanks(right);
  }
  size_t n = left.size() < right.size() ? left.size() : right.size();
  int c = compareBytes(left, right, n);
  if (c != 0) return c;
  if (left.size() == right.size()) return 0;
  if (left.size() > right.size()) {
    // Inexact: the left text begins with the right one, so they are equal.
    return exactMode ? 1 : 0;
  }
  return -1;
}

// Reads the exact setting at each call, so a change applies to the next comparison.
bool textEquals(std::string_view left, std::string_view right) { return compareText(left, right, exact()) == 0; }

std::optional<int> compareValues(const Value& a, const Value& b, bool exactEq) {
  if (a.isText() && b.isText()) {
    if (exactEq) {
      // Exact equality compares raw bytes with no trimming, and the longer text ranks higher once
      // the common prefix matches: "AB " against "AB" gives 1.
      int c = compareBytes(a.str(), b.str(), std::min(a.str().size(), b.str().size()));
      if (c != 0) return c;
      return a.str().size() == b.str().size() ? 0 : (a.str().size() < b.str().size() ? -1 : 1);
    }
    return compareText(a.str(), b.str(), exact());
  }
  // Two values of different types, unless both are text, have no ordering.
  if (a.type() != b.type()) return std::nullopt;
  switch (a.type()) {
    case VType::Number: {
      double x = a.num(), y = b.num();
      return x < y ? -1 : (x > y ? 1 : 0);
    }
    case VType::Date: {
      DateTime x = a.dateTime(), y = b.dateTime();
      if (x.julian != y.julian) return x.julian < y.julian ? -1 : 1;
      // A negative millisecond value ranks as 0, equal to a zero millisecond value on the same
      // julian day.
      int mx = x.millis < 0 ? 0 : x.millis, my = y.millis < 0 ? 0 : y.millis;
      return mx < my ? -1 : (mx > my ? 1 : 0);
    }
    // True ranks above false: the difference is 1, -1 or 0.
    case VType::Logical: return static_cast<int>(a.log()) - static_cast<int>(b.log());
    case VType::Nil: return 0;
    default: return std::nullopt;
  }
}

bool valuesEqual(const Value& a, const Value& b, bool exactEq) {
  // Nil equals only nil, whatever the mode.
  if (a.isNil() || b.isNil()) return a.isNil() && b.isNil();
  auto c = compareValues(a, b, exactEq);
  if (c) return *c == 0;
  // Types without an ordering fall back to sameAs.
  return a.sameAs(b);
}

}  // namespace kor::rt
