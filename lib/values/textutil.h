// Small shared operations on texts, lists and hashes: character removal,
// capitalisation of names, overlaying texts, loose text comparison,
// hash lookups by a chain of keys, adding to a list without repeats and
// searching a list of rows by a column.
#pragma once

#include "values/value.h"

namespace kor {

// TIRACHAR(text, characters, replacement): each listed character (every
// character of a text, or each text of a list) replaced, in the listed
// order, by the replacement (none: removed).
Value TIRACHAR(const Value& text, const Value& characters, const Value& replacement = {});
// PRIMMAIU(text): trimmed, lower case, the first letter and each letter
// after a blank or "." upper case, padded to the argument's length.
Value PRIMMAIU(const Value& text);
// STRMERGE(text, text, ...): each later text's non-blank characters laid
// over the result so far, position by position.
Value STRMERGE(const Args& texts);
// COMPARASTR(a, b, contained = false): both without " .,()&/-", in upper
// case and without accents; equal, or with `contained` a inside b.
Value COMPARASTR(const Value& a, const Value& b, const Value& contained = {});
// HGETVALUE(hash, key, default, default for nil = false, case-sensitive = true).
Value HGETVALUE(const Value& hash, const Value& key, const Value& fallback = {}, const Value& nilDefault = {},
                const Value& caseSensitive = {});
// HHASKEYS(hash, key, key, ...): whether the chain of keys exists.
Value HHASKEYS(const Args& a);
// AADDNEW(list, value, exact = false, add empty = false): the list, with the
// value appended when it is not there yet.
Value AADDNEW(const Value& list, const Value& value, const Value& exact = {}, const Value& addEmpty = {});
// ASCAN2(rows, value, column = 1, exact = true): the first row whose column
// matches, 0 when none.
Value ASCAN2(const Value& rows, const Value& value, const Value& column = {}, const Value& exact = {});

}  // namespace kor
