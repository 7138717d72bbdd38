// JSON texts and the program's values: JSONTOHASH reads a JSON text into
// hashes and arrays (objects keep their key order, numbers the count of
// decimals they were written with); HASHTOJSON writes hashes and arrays in
// the library's own JSON layout.
#pragma once

#include <string>
#include <string_view>

#include "runtime/module.h"
#include "values/value.h"

namespace kor::os {

struct JsonResult {
  bool ok = false;
  Value value;          // the document (nil when !ok)
  size_t errorAt = 0;   // byte offset of the fault when !ok
  std::string message;  // what was wrong there
};

// Parses a JSON text with the library's string rules: \" \/ \{ \} \[ \]
// give the character itself, \n a CR LF, \b \f \r \t nothing, \\ one
// backslash, \uXXXX the character in code page 850 ("?" when it has none);
// an unknown escape stays as written. Other string bytes are kept as they
// stand. Objects become hashes (keys without regard to case at the top
// level when topIgnoreCase), arrays arrays, numbers numbers with the count
// of decimals of their text, true/false logicals, null nil. Never raises.
JsonResult parseJson(std::string_view text, bool topIgnoreCase = false);

// JSONTOHASH(text, caseSensitive = true): the parsed document; on a fault
// the text is saved to a temporary file, the error logged and shown, and
// the result is an empty array.
Value JSONTOHASH(std::string_view text, bool caseSensitive = true);

// HASHTOJSON(value, braces = true).
std::string HASHTOJSON(const Value& v, bool braces = true);

void declareJsonRoutines(rt::RoutineTable& t);

}  // namespace kor::os
