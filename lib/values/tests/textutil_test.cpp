/*
 * Tests fix the behaviour of text and collection helpers. They cover removing or replacing
 * characters, title case, joining trimmed pieces and loose text comparison. They also cover hash
 * lookups, adding to an array only when no match is there, and searching rows of arrays.
 */
#include "values/textutil.h"

#include <gtest/gtest.h>

#include "runtime/settings.h"
#include "values/cp850.h"

namespace kor {
namespace {

// TIRACHAR removes each listed character, or each listed string when given an array, putting the
// third argument in its place. A replacement containing the removed text is not rescanned: "aaa"
// with "aa" for "a" gives six a's.
TEST(TextUtil, Tirachar) {
  EXPECT_EQ(TIRACHAR(Value("a.b-c"), Value(".-")).string(), "abc");
  EXPECT_EQ(TIRACHAR(Value("a.b"), Value("."), Value(" ")).string(), "a b");
  EXPECT_EQ(TIRACHAR(Value("abcab"), Value::array({Value("ab"), Value("c")}), Value("x")).string(), "xxx");
  EXPECT_EQ(TIRACHAR(Value(""), Value("a")).string(), "");
  EXPECT_EQ(TIRACHAR(Value("aaa"), Value("a"), Value("aa")).string(), "aaaaaa");  // no endless loop
}

// PRIMMAIU capitalises each word, including after a dot, and moves leading blanks to the end, so
// the length stays the same.
TEST(TextUtil, Primmaiu) {
  EXPECT_EQ(PRIMMAIU(Value("  NOTA FISCAL")).string(), "Nota Fiscal  ");
  EXPECT_EQ(PRIMMAIU(Value("ind.com. ltda")).string(), "Ind.Com. Ltda");
  EXPECT_EQ(PRIMMAIU(Value("")).string(), "");
}

TEST(TextUtil, Strmerge) {
  EXPECT_EQ(STRMERGE(Args({Value("AB  "), Value("  CD")})).string(), "ABCD");
  EXPECT_EQ(STRMERGE(Args({Value("A"), Value("  C"), Value(" B")})).string(), "ABC");
}

// COMPARASTR ignores punctuation, spacing, case and accents. A true third argument also accepts
// the first text as a prefix of the second.
TEST(TextUtil, Comparastr) {
  EXPECT_TRUE(COMPARASTR(Value("Ind. & Com."), Value("IND COM")).log());
  EXPECT_TRUE(COMPARASTR(Value("Ação"_cp), Value("ACAO")).log());
  EXPECT_FALSE(COMPARASTR(Value("IND"), Value("IND COM")).log());
  EXPECT_TRUE(COMPARASTR(Value("IND"), Value("IND COM"), Value::logical(true)).log());
}

TEST(TextUtil, Hashes) {
  Value h = Value::hash();
  h.set(Value("Nome"), Value("Ana"));
  h.set(Value("Vazio"), Value());
  Value inner = Value::hash();
  inner.set(Value("b"), Value(1));
  h.set(Value("a"), inner);
  // With a false fifth argument "NOME" finds "Nome"; without it the default is returned. A key
  // holding nil gives nil unless the fourth argument is true. A non-hash gives the default.
  EXPECT_EQ(HGETVALUE(h, Value("NOME"), Value("-"), {}, Value::logical(false)).string(), "Ana");
  EXPECT_EQ(HGETVALUE(h, Value("NOME"), Value("-")).string(), "-");
  EXPECT_TRUE(HGETVALUE(h, Value("Vazio"), Value("-")).isNil());
  EXPECT_EQ(HGETVALUE(h, Value("Vazio"), Value("-"), Value::logical(true)).string(), "-");
  EXPECT_EQ(HGETVALUE(Value(3), Value("x"), Value(7)).integer(), 7);
  // HHASKEYS follows the keys as a path through nested hashes and skips an empty array argument.
  // With no keys or no hash it is false.
  EXPECT_TRUE(HHASKEYS(Args({h, Value("a"), Value("b")})).log());
  EXPECT_TRUE(HHASKEYS(Args({h, Value("a"), Value::array(), Value("b")})).log());
  EXPECT_FALSE(HHASKEYS(Args({h, Value("a"), Value("c")})).log());
  EXPECT_FALSE(HHASKEYS(Args({h, Value("Nome"), Value("x")})).log());
  EXPECT_FALSE(HHASKEYS(Args({h})).log());
  EXPECT_FALSE(HHASKEYS(Args({Value("x"), Value("a")})).log());
}

TEST(TextUtil, Aaddnew) {
  // String matching below depends on the exactness setting, so it is reset first.
  rt::resetSettings();
  Value a = Value::array({Value("ABC")});
  // Matching is inexact by default, so "AB" matches "ABC". A true third argument makes it exact.
  // Empty text is not added, and a true fourth argument lets 0 in.
  AADDNEW(a, Value("AB"));
  EXPECT_EQ(a.size(), 1u);  // "ABC" = "AB" inexactly
  AADDNEW(a, Value("AB"), Value::logical(true));
  EXPECT_EQ(a.size(), 2u);
  AADDNEW(a, Value("AB"), Value::logical(true));
  EXPECT_EQ(a.size(), 2u);
  AADDNEW(a, Value(""));
  EXPECT_EQ(a.size(), 2u);
  AADDNEW(a, Value(0), {}, Value::logical(true));
  EXPECT_EQ(a.size(), 3u);
}

TEST(TextUtil, Ascan2) {
  Value rows = Value::array({Value::array({Value("alfa "), Value(1)}), Value::array({Value("BETA"), Value(2)}),
                             Value(5)});
  // ASCAN2 returns the row whose first element matches, skipping non-array rows. By default a
  // shorter key does not match. With false, case and leading blanks are ignored and prefixes
  // match, so an empty key hits row 1. The third argument picks the column.
  EXPECT_EQ(ASCAN2(rows, Value("BETA")).integer(), 2);
  EXPECT_EQ(ASCAN2(rows, Value("BE")).integer(), 0);
  EXPECT_EQ(ASCAN2(rows, Value(" be"), {}, Value::logical(false)).integer(), 2);
  EXPECT_EQ(ASCAN2(rows, Value("AL"), {}, Value::logical(false)).integer(), 1);
  EXPECT_EQ(ASCAN2(rows, Value(""), {}, Value::logical(false)).integer(), 1);
  EXPECT_EQ(ASCAN2(rows, Value(2), Value(2)).integer(), 2);
  EXPECT_EQ(ASCAN2(rows, Value(9), Value(5)).integer(), 0);
}

}  // namespace
}  // namespace kor
