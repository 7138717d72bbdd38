// Standard functions on arrays: Array, AAdd, ASize, ATail, AScan, AEval,
// AClone, ADel, AIns, AFill, ACopy, ASort.
//
// Arrays are shared: these change the caller's array in place. Callbacks
// given to AScan/AEval/ASort may change the array while they run, so the
// loops re-read its size at every step and ASort sorts a copy.
#include <algorithm>
#include <unordered_map>
#include <vector>

#include "expr/expr.h"
#include "expr/stdlib.h"
#include "runtime/compare.h"

namespace kor::expr::stdlib {

namespace {

// Builds dimension dim with a[dim] elements; when more dimensions follow, each element gets its
// own new nested array, otherwise it is nil. Array(2, 3) gives two separate arrays of three nils
// each.
Value makeArray(const Args& a, size_t dim) {
  size_t n = static_cast<size_t>(a[dim].integer());
  std::vector<Value> items(n);
  if (dim + 1 < a.size())
    for (auto& v : items) v = makeArray(a, dim + 1);
  return Value::array(std::move(items));
}

// All dimensions must be non-negative numbers. Their product is checked against maxArray before
// anything is allocated, so Array(1000, 1000, 1000) is refused up front.
Value arrayFn(Args& a) {
  if (a.size() == 0) return bad("ARRAY", a);
  double total = 1;
  for (size_t i = 0; i < a.size(); ++i) {
    if (!a[i].isNumber() || a[i].num() < 0) return bad("ARRAY", a);
    // A zero dimension counts as 1 in the product, so Array(0, 5) is still checked as 5.
    total *= std::max(1.0, a[i].num());
  }
  Value answer;
  if (!arrayFits(total, "ARRAY", &answer)) return answer;
  return makeArray(a, 0);
}

// The 0-based [first, end) range of Start/Count arguments at index i, i + 1.
void range(const Args& a, size_t i, size_t size, size_t& first, size_t& end) {
  // Start below 1 becomes 1, and a start past the end gives an empty range. Count defaults to the
  // rest of the array, and a negative count becomes 0. For size 5, start 4 and count 10: first =
  // 3, end = 5.
  long long st = a.has(i) ? a[i].integer() : 1;
  if (st < 1) st = 1;
  first = static_cast<size_t>(st - 1);
  if (first > size) first = size;
  long long count = a.has(i + 1) ? a[i + 1].integer() : static_cast<long long>(size - first);
  if (count < 0) count = 0;
  end = std::min(size, first + static_cast<size_t>(count));
}

Value ascan(Args& a) {
  if (!a[0].isArray()) return bad("ASCAN", a);
  Value arr = a[0];
  Value what = a[1];
  size_t first, end;
  range(a, 2, arr.size(), first, end);
  // The i < arr.size() test is re-evaluated each step because the callback may shrink the array.
  for (size_t i = first; i < end && i < arr.size(); ++i) {
    Value item = arr.at(i);
    bool hit;
    if (what.isBlock()) {
      // The block receives the element and its 1-based index, and the logical value of its result
      // decides the match.
      hit = evalBlock(what, Args{item, Value(static_cast<unsigned long long>(i + 1))}).log();
    } else {
      // Text compares with text, and other values only with values of the same type; a mismatched
      // type is skipped without a comparison, so no error is raised.
      bool comparable = (item.isText() && what.isText()) || item.type() == what.type();
      hit = comparable && rt::valuesEqual(item, what);
    }
    // Returns the 1-based position of the first match; 0 means none.
    if (hit) return Value(static_cast<unsigned long long>(i + 1));
  }
  return Value(0);
}

// Block results are ignored; the array itself is returned.
Value aeval(Args& a) {
  if (!a[0].isArray() || !a[1].isBlock()) return bad("AEVAL", a);
  Value arr = a[0];
  size_t first, end;
  range(a, 2, arr.size(), first, end);
  for (size_t i = first; i < end && i < arr.size(); ++i)
    evalBlock(a[1], Args{arr.at(i), Value(static_cast<unsigned long long>(i + 1))});
  return arr;
}

// Nested arrays are copied too. An array met twice is copied once, so
// shared parts stay shared in the copy and an array that contains itself
// gives a copy that contains the copy.
Value cloneArray(const Value& v, std::unordered_map<const ArrayRep*, Value>& done) {
  const ArrayRep* src = v.arrayRep();
  // Non-array values are returned dereferenced.
  if (!src) return v.deref();
  auto it = done.find(src);
  if (it != done.end()) return it->second;
  Value copy = Value::array();
  // The copy is registered before its items are cloned, so a nested reference back to src finds
  // this copy instead of recursing forever.
  done.emplace(src, copy);
  std::vector<Value> items;
  items.reserve(src->items.size());
  for (size_t i = 0; i < src->items.size(); ++i) items.push_back(cloneArray(src->items[i], done));
  copy.items() = std::move(items);
  return copy;
}

// Copies the Start/Count range of the source into the destination from 1-based position a[4].
// Copying stops at the destination's end, so the destination never grows; a position below 1
// copies nothing.
Value acopy(Args& a) {
  if (!a[0].isArray() || !a[1].isArray()) return bad("ACOPY", a);
  Value src = a[0], dst = a[1];
  size_t first, end;
  range(a, 2, src.size(), first, end);
  long long to = a.has(4) ? a[4].integer() : 1;
  if (to < 1) return dst;
  size_t j = static_cast<size_t>(to - 1);
  for (size_t i = first; i < end && i < src.size() && j < dst.size(); ++i, ++j) {
    Value item = src.at(i);
    dst.atRef(j) = item;
  }
  return dst;
}

// The order ASort uses without a callback: by type, then by value.
bool naturalLess(const Value& x, const Value& y) {
  // A comparison result from compareValues decides the order when there is one; otherwise the
  // values are ordered by their type letters.
  auto c = rt::compareValues(x, y, true);
  if (c) return *c < 0;
  return x.typeLetter() < y.typeLetter();
}

// Merge sort: well defined for any callback, even one that is not a
// consistent order.
template <typename Less>
void mergeSort(std::vector<Value>& v, std::vector<Value>& tmp, size_t lo, size_t hi, Less& less) {
  // Ranges of fewer than 2 items are already sorted.
  if (hi - lo < 2) return;
  size_t mid = lo + (hi - lo) / 2;
  mergeSort(v, tmp, lo, mid, less);
  mergeSort(v, tmp, mid, hi, less);
  size_t i = lo, j = mid, k = lo;
  while (i < mid && j < hi) tmp[k++] = less(v[j], v[i]) ? v[j++] : v[i++];
  while (i < mid) tmp[k++] = v[i++];
  while (j < hi) tmp[k++] = v[j++];
  for (size_t x = lo; x < hi; ++x) v[x] = std::move(tmp[x]);
}

Value asort(Args& a) {
  // The callback at index 3 is validated only when it is given.
  if (!a[0].isArray() || (a.has(3) && !a[3].isBlock())) return bad("ASORT", a);
  Value arr = a[0];
  size_t first, end;
  // For ASort, Start and Count sit at indexes 1 and 2.
  range(a, 1, arr.size(), first, end);
  // The range is sorted in a separate vector, so a callback that changes the array cannot disturb
  // the merge.
  std::vector<Value> part(arr.items().begin() + static_cast<long>(first), arr.items().begin() + static_cast<long>(end));
  std::vector<Value> tmp(part.size());
  Value block = a[3];
  auto less = [&block](const Value& x, const Value& y) {
    if (block.isBlock()) return evalBlock(block, Args{x, y}).log();
    return naturalLess(x, y);
  };
  mergeSort(part, tmp, 0, part.size(), less);
  auto& items = arr.items();
  // The results are written back only up to the array's current size, in case the callback shrank
  // it.
  for (size_t i = 0; i < part.size() && first + i < items.size(); ++i) items[first + i] = std::move(part[i]);
  return arr;
}

}  // namespace

void declareArray(rt::RoutineTable& t) {
  t.add("ARRAY", arrayFn, rt::kPure);
  t.add("AADD", [](Args& a) {
    if (!a[0].isArray()) return bad("AADD", a);
    Value arr = a[0];
    Value answer;
    // The size after the append is checked against the limit. AADD returns the added value, not
    // the array.
    if (!arrayFits(static_cast<double>(arr.size() + 1), "AADD", &answer)) return answer;
    arr.push(a[1]);
    return a[1];
  }, rt::kEffects);
  t.add("ASIZE", [](Args& a) {
    if (!a[0].isArray() || !a[1].isNumber()) return bad("ASIZE", a);
    Value arr = a[0];
    // A negative size becomes 0 and a fraction is truncated; slots added by growing are nil.
    double n = std::max(0.0, a[1].num());
    Value answer;
    if (!arrayFits(n, "ASIZE", &answer)) return answer;
    arr.items().resize(static_cast<size_t>(n));
    return arr;
  }, rt::kEffects);
  t.add("ATAIL", [](Args& a) {
    if (!a[0].isArray()) return bad("ATAIL", a);
    // An empty array gives nil.
    return a[0].size() ? a[0].at(a[0].size() - 1) : Value();
  }, rt::kPure);
  t.add("ASCAN", ascan, rt::kEffects);
  t.add("AEVAL", aeval, rt::kEffects);
  t.add("ACLONE", [](Args& a) {
    std::unordered_map<const ArrayRep*, Value> done;
    return a[0].isArray() ? cloneArray(a[0], done) : Value();
  }, rt::kPure);
  t.add("ADEL", [](Args& a) {
    if (!a[0].isArray() || !a[1].isNumber()) return bad("ADEL", a);
    Value arr = a[0];
    long long p = a[1].integer();
    auto& items = arr.items();
    if (p >= 1 && static_cast<size_t>(p) <= items.size()) {
      // ADEL keeps the length: it removes the item and appends nil at the end, so {1,2,3} with
      // position 2 becomes {1,3,nil}. Out-of-range positions change nothing.
      items.erase(items.begin() + (p - 1));
      items.emplace_back();
    }
    return arr;
  }, rt::kEffects);
  t.add("AINS", [](Args& a) {
    if (!a[0].isArray() || !a[1].isNumber()) return bad("AINS", a);
    Value arr = a[0];
    long long p = a[1].integer();
    auto& items = arr.items();
    if (p >= 1 && static_cast<size_t>(p) <= items.size()) {
      // AINS keeps the length: it drops the last item and inserts nil at p, so {1,2,3} with
      // position 2 becomes {1,nil,2}.
      items.pop_back();
      items.insert(items.begin() + (p - 1), Value());
    }
    return arr;
  }, rt::kEffects);
  t.add("AFILL", [](Args& a) {
    if (!a[0].isArray()) return bad("AFILL", a);
    Value arr = a[0];
    size_t first, end;
    // AFILL takes Start/Count at indexes 2 and 3; the same value is assigned to each slot in the
    // range.
    range(a, 2, arr.size(), first, end);
    for (size_t i = first; i < end; ++i) arr.atRef(i) = a[1];
    return arr;
  }, rt::kEffects);
  t.add("ACOPY", acopy, rt::kEffects);
  t.add("ASORT", asort, rt::kEffects);
}

}  // namespace kor::expr::stdlib
