/*
 * Table-driven tests pin down the value conversion routines. X_TO_C renders any value as text, and
 * CTOX, CTOA and the number readers parse text back; the remaining routines cover fixed-width
 * numbers, date layouts, trimming, truncation and small helpers. Each table row pairs inputs with
 * the exact expected result, and a loop feeds every row to the routine. The Convert fixture resets
 * settings, variables and console hooks before and after each test, because some tests switch the
 * century flag, set public variables or capture console output. expectSame compares by type, so
 * decimal counts and date milliseconds count as well as the value.
 */
#include "values/convert.h"

#include <gtest/gtest.h>

#include <vector>

#include "runtime/registry.h"
#include "runtime/settings.h"
#include "runtime/vars.h"
#include "values/cp850.h"
#include "values/hooks.h"
#include "values/routines.h"
#include "values/textform.h"

namespace kor {
namespace {

// Builds a number that carries its decimal count and an optional display width. The width defaults
// to 0, and X_TO_C rows show the width does not pad the text: num(12, 0, 8) prints "12".
Value num(double n, int dec, int width = 0) { return Value::number(n, dec, width); }
Value text(std::string_view s) { return Value(s); }

class Convert : public ::testing::Test {
 protected:
  // Each test starts from default settings, reset variables and default console hooks, so a
  // century flag or a DEBUGX_TO_C variable set by an earlier test cannot change the expected text.
  void SetUp() override {
    rt::resetSettings();
    rt::resetVars();
    values::resetConsoleHooks();
  }
  // Resets again afterwards so later tests also start from the defaults.
  void TearDown() override {
    rt::resetSettings();
    rt::resetVars();
    values::resetConsoleHooks();
  }
};

// Compares two values the way the audit does: same type, same number and
// decimals, same date, same text.
void expectSame(const Value& got, const Value& want, const std::string& what) {
  // The type letters must match before any per-type check runs. ASSERT stops here, so a mismatch
  // never goes on to read, say, num() from a date.
  ASSERT_EQ(got.typeLetter(), want.typeLetter()) << what;
  switch (want.type()) {
    case VType::Number:
      // Numbers must match in value and in decimal count, so num(1.5, 1) and num(1.5, 2) count as
      // different.
      EXPECT_DOUBLE_EQ(got.num(), want.num()) << what;
      EXPECT_EQ(got.decimals(), want.decimals()) << what;
      break;
    case VType::Date:
      // Dates compare the day number and the time of day in milliseconds, so a date with a time is
      // not equal to the same bare day.
      EXPECT_EQ(got.julian(), want.julian()) << what;
      EXPECT_EQ(got.dateTime().millis, want.dateTime().millis) << what;
      break;
    case VType::Logical: EXPECT_EQ(got.log(), want.log()) << what; break;
    case VType::Array:
      ASSERT_EQ(got.size(), want.size()) << what;
      // Nested arrays recurse and append the index to the label, so a failure names the element.
      for (size_t i = 0; i < want.size(); ++i) expectSame(got.at(i), want.at(i), what + "[" + std::to_string(i) + "]");
      break;
    // Every other type, text and memo included, is compared by its string.
    default: EXPECT_EQ(got.string(), want.string()) << what;
  }
}

// Each value type goes through X_TO_C. Numbers use a comma as the decimal mark and round half away
// from zero: 2.345 at two places gives "2,35". Dates follow the century setting, and logicals
// print as Portuguese words unless asked otherwise. Arrays and hashes join their items, and memos
// are quoted.
TEST_F(Convert, XtoCTable) {
  Value hash = Value::hash();
  hash.set(Value("x"), Value(1));
  Value hash2 = Value::hash();
  hash2.set(Value("a"), Value::array({Value(1), Value(2)}));
  hash2.set(Value(2), Value::logical(true));
  // Objects render as their class name, so only the name is set.
  auto cls = std::make_shared<ClassDef>();
  cls->name = "TPROGBAR";
  // Per the rows, args are: separator; true for English logical words; true to trim text; decimal
  // count. The fourth is not passed to array elements, and the second does not reach a logical
  // inside a hash, which still prints "Verdadeiro".
  struct Case {
    Value v;
    std::vector<Value> args;
    std::string out;
  } cases[] = {
      {num(1.5, 2, 6), {}, "1,50"},
      {num(12, 0, 8), {}, "12"},
      {num(-3.25, 2), {}, "-3,25"},
      {num(0.5, 2), {}, "0,50"},
      {num(1234.5, 2, 10), {}, "1234,50"},
      {num(2.345, 2), {}, "2,35"},   // half away from zero
      {num(-2.345, 2), {}, "-2,35"},
      {num(-0.001, 2), {}, "0,00"},  // no minus on zero
      {num(1.5, 1), {Value(), Value(), Value(), Value(3)}, "1,500"},
      {num(1.256, 3), {Value(), Value(), Value(), Value(2)}, "1,26"},
      {num(12345678, 0, 8), {Value(), Value(), Value(), Value(2)}, "12345678,00"},  // wider than the field
      {num(1e15, 0), {}, "1000000000000000"},
      {Value::ymd(2021, 12, 25), {}, "25/12/21"},
      {Value::emptyDate(), {}, "  /  /  "},
      {Value::date(DateTime{julianFromYmd(2021, 12, 9), (14 * 3600 + 5 * 60 + 7) * 1000}), {}, "09/12/21 14:05:07"},
      {Value::date(DateTime{julianFromYmd(2021, 12, 9), 50 * 1000 + 250}), {}, "09/12/21 00:00:50:25"},
      {Value::logical(true), {}, "Verdadeiro"},
      {Value::logical(false), {}, "Falso"},
      {Value::logical(true), {Value(), Value::logical(true)}, "True"},
      {Value::logical(false), {Value(), Value::logical(true)}, "False"},
      {Value(), {}, "Nil"},
      {Value::array({Value(1), Value("a")}), {}, "1, a"},
      {Value::array({Value("a"), Value(""), Value("b")}), {}, "a, b"},
      {Value::array({Value(1), Value(0), Value(2)}), {}, "1, 0, 2"},
      {Value::array({}), {}, ""},
      {Value::array({Value::array({Value(1), Value(2)}), Value::array({Value(3)})}), {Value(";")}, "1;2;3"},
      {Value::array({Value::logical(true), num(1.5, 1)}), {Value("|"), Value::logical(true)}, "True|1,5"},
      {Value::array({num(1.256, 3)}), {Value(), Value(), Value(), Value(1)}, "1,256"},  // decimals not passed on
      {Value::array({Value(" a ")}), {Value(), Value(), Value::logical(true)}, "a"},
      {hash, {}, "x => 1"},
      {hash2, {Value(" / "), Value::logical(true)}, "a => 1, 2 / 2 => Verdadeiro"},
      {Value::hash(), {}, ""},
      {Value::memo("ab\r\ncd"), {}, "\"ab\ncd\""},
      {Value::memo("ab\x8D\ncd"), {}, "\"ab\ncd\""},
      {Value::memo("say \"\"hi\"\""), {}, "\"say \"hi\"\""},
      {Value::memo(""), {}, "\"\""},
      {Value::memo("x"), {}, "\"x\""},
      {Value("  ab "), {}, "  ab "},
      {Value("  ab "), {Value(), Value(), Value::logical(true)}, "ab"},
      {Value(std::string(200, 'x')), {}, std::string(200, 'x')},
      {makeObject(cls), {}, "TPROGBAR"},
      {makeBlock([](Args&) { return Value(); }, "{|| 1 }"), {}, "{|| 1 }"},
      {Value::pointer(nullptr), {}, ""},
  };
  // Rows may list fewer than four arguments. resize(4) pads the rest with nil, so every call
  // passes exactly four, with nil meaning "use the default".
  for (auto& c : cases) {
    c.args.resize(4);
    Value out = X_TO_C(c.v, c.args[0], c.args[1], c.args[2], c.args[3]);
    // Every type must come back as text, nil and null pointers included.
    EXPECT_TRUE(out.isText());
    EXPECT_EQ(out.string(), c.out) << c.out;
  }
  // With the century on, years print with four digits and the empty date widens to match ("  /  /
  // "). The 250 ms row above shows that a time with milliseconds adds hundredths: 50 s 250 ms
  // prints as 00:00:50:25.
  rt::setCentury(true);
  EXPECT_EQ(X_TO_C(Value::ymd(2021, 12, 25)).string(), "25/12/2021");
  EXPECT_EQ(X_TO_C(Value::emptyDate()).string(), "  /  /    ");
}

// When the public variable DEBUGX_TO_C holds any logical, true or false, each X_TO_C call also
// writes the value and its type letter through the console hook. A value of any other type leaves
// the output off.
TEST_F(Convert, DebugSwitchWritesTheValueAndItsType) {
  std::vector<std::string> lines;
  // Captures console lines instead of printing them; TearDown restores the default hook.
  values::consoleHooks().writeLine = [&](std::string_view l) { lines.emplace_back(l); };
  X_TO_C(Value(12));
  EXPECT_TRUE(lines.empty());
  rt::publicVar("DEBUGX_TO_C", Value("yes"));  // not a logical: off
  X_TO_C(Value(12));
  EXPECT_TRUE(lines.empty());
  rt::publicVar("DEBUGX_TO_C", Value::logical(false));  // a logical, even false: on
  X_TO_C(Value(12));
  X_TO_C(Value("ab"));
  X_TO_C(Value::logical(true));
  X_TO_C(Value());
  X_TO_C(Value::ymd(2021, 12, 25));
  // A number is printed right-aligned in ten characters (eight spaces then 12), a true logical as
  // .T. and nil as NIL with type U.
  EXPECT_EQ(lines, (std::vector<std::string>{"        12 N", "ab C", ".T. L", "NIL U", "25/12/21 D"}));
}

// CTOX reads text as the type named by its second argument. In numbers a comma is the decimal mark
// and dots group thousands, yet "1.234" reads as 1.234 with three decimals. Trailing junk is
// ignored and unreadable text reads as 0. Logicals accept only forms of true, blanks trimmed.
// Two-digit years 00 to 39 become 20xx and 40 to 99 become 19xx. Impossible dates or times give
// the empty date. Types C and M, unknown letters and non-text input come back unchanged.
TEST_F(Convert, CtoxTable) {
  struct Case {
    Value in;
    const char* type;
    Value out;
  } cases[] = {
      {text("1.234,56"), "N", num(1234.56, 2)},
      {text("1,5"), "N", num(1.5, 1)},
      {text("1,234.56"), "N", num(1, 0)},
      {text("1.234"), "N", num(1.234, 3)},
      {text("1.234.567,89"), "N", num(1234567.89, 2)},
      {text("  -3,25  "), "N", num(-3.25, 2)},
      {text("-12"), "N", num(-12, 0)},
      {text("1234,50"), "N", num(1234.5, 2)},
      {text("abc"), "N", num(0, 0)},
      {text(""), "N", num(0, 0)},
      {Value(), "N", num(0, 0)},
      {text("12abc"), "N", num(12, 0)},
      {text("1,2,3"), "N", num(1.2, 1)},
      {text(",5"), "N", num(0.5, 1)},
      {text("0,00"), "N", num(0, 2)},
      {text("T"), "L", Value::logical(true)},
      {text(".t."), "L", Value::logical(true)},
      {text("true"), "L", Value::logical(true)},
      {text(" TRUE "), "L", Value::logical(true)},
      {text("Verdadeiro"), "L", Value::logical(false)},  // X_TO_C's own word is not read back
      {text("Falso"), "L", Value::logical(false)},
      {text("S"), "L", Value::logical(false)},
      {text("Y"), "L", Value::logical(false)},
      {text("TRUEX"), "L", Value::logical(false)},
      {Value(), "L", Value::logical(false)},
      {text("25/12/21"), "D", Value::ymd(2021, 12, 25)},
      {text("31/12/39"), "D", Value::ymd(2039, 12, 31)},
      {text("31/12/40"), "D", Value::ymd(1940, 12, 31)},
      {text("01/01/00"), "D", Value::ymd(2000, 1, 1)},
      {text("31/12/99"), "D", Value::ymd(1999, 12, 31)},
      {text("31/12/2045"), "D", Value::ymd(2045, 12, 31)},
      {text("  /  /  "), "D", Value::emptyDate()},
      {text(""), "D", Value::emptyDate()},
      {text("30/02/21"), "D", Value::emptyDate()},
      {text("xx/yy/zz"), "D", Value::emptyDate()},
      {text("09/12/21 14:05:07"), "D", Value::date(DateTime{julianFromYmd(2021, 12, 9), 50707000})},
      {text("09/12/21 25:00:00"), "D", Value::emptyDate()},
      {text("2.5E3"), "E", num(2500, 0)},
      {text("1,5E-2"), "E", num(0.015, 3)},
      {text("1.5e2"), "E", num(150, 0)},
      {text("12,5"), "E", num(12.5, 1)},
      {text("1E999"), "E", num(0, 0)},
      {text("  ab "), "C", text("  ab ")},
      {text("  ab "), "M", text("  ab ")},
      {Value(), "C", Value()},
      {num(5, 0), "X", num(5, 0)},
      {num(5, 2), "N", num(5, 2)},  // already a number
      {Value::logical(true), "C", Value::logical(true)},
      {num(1.5, 1), "n", num(1.5, 1)},
  };
  // The label joins the input text and the type letter, so a failing row can be found.
  for (auto& c : cases) expectSame(CTOX(c.in, Value(c.type)), c.out, std::string(c.in.str()) + " as " + c.type);
}

// The update run compares fields through X_TO_C and back through CTOX.
TEST_F(Convert, RoundTripsOfEveryFieldValue) {
  // Each number carries a width and decimal count as a field value would. The dates 1940-01-01 and
  // 2039-12-31 sit at both ends of the two-digit year window.
  std::vector<std::pair<Value, const char*>> values = {
      {num(1234.5, 2, 10), "N"}, {num(-1234.5, 2, 10), "N"}, {num(0, 2, 10), "N"},
      {num(12, 0, 8), "N"},      {num(-7, 0, 3), "N"},       {num(0.001, 3, 6), "N"},
      {num(99999999.99, 2, 11), "N"}, {num(123456789012345.0, 0, 15), "N"},
      {Value::logical(true), "L"},    {Value::logical(false), "L"},
      {Value::ymd(2021, 12, 25), "D"}, {Value::ymd(1940, 1, 1), "D"}, {Value::ymd(2039, 12, 31), "D"},
      {Value::ymd(2000, 2, 29), "D"},  {Value::emptyDate(), "D"},
      {Value("ABC       "), "C"},      {Value("  a\xA0\x87 "), "C"}, {Value(""), "C"},
      {Value::memo("linha 1\r\nlinha 2"), "M"},
  };
  // Every number a field N(8,2) can hold, read as the engine reads it.
  for (int i = -9999; i <= 9999; i += 37) values.push_back({valNumber(numberText(i / 7.0, 2)).withWidth(8), "N"});
  // The loop above adds 541 numbers, i from -9999 to 9999 in steps of 37, each divided by 7. Every
  // value goes to text through X_TO_C and back through CTOX with its own type letter. The checks
  // differ by type because not every type survives the trip.
  for (auto& [v, type] : values) {
    Value text = X_TO_C(v);
    Value back = CTOX(text, Value(type));
    std::string what = text.string() + " as " + type;
    // A number survives only because X_TO_C writes all its decimals: -1234.5 with two decimals
    // prints "-1234,50", which CTOX reads back with two decimals.
    if (v.isNumber()) {
      EXPECT_DOUBLE_EQ(back.num(), v.num()) << what;
      EXPECT_EQ(back.decimals(), v.decimals()) << what;
    } else if (v.isMemo()) {
      EXPECT_EQ(back.string(), text.string()) << what;  // memos keep the text
    } else if (v.isLogical()) {
      // "Verdadeiro" and "Falso" both read false: a logical does not survive
      // its text, which is why the audit keeps a logical value as it is.
      EXPECT_TRUE(back.isLogical()) << what;
      EXPECT_FALSE(back.log()) << what;
    } else {
      // Dates and text must match exactly, including the empty date, the leap day 2000-02-29 and
      // trailing blanks.
      expectSame(back, v, what);
    }
  }
  // Without the century a 2045 date would print "45" and read back as 1945. Four-digit years keep
  // it intact.
  rt::setCentury(true);
  Value d = Value::ymd(2045, 6, 1);
  EXPECT_EQ(CTOX(X_TO_C(d), Value("D")).julian(), d.julian());
  Value dt = Value::date(DateTime{julianFromYmd(2021, 12, 9), 50707000});
  // The time survives the text too: 50707000 ms is 14:05:07.
  EXPECT_EQ(CTOX(X_TO_C(dt), Value("D")).dateTime().millis, 50707000);
}

// CTOA splits text on ";" by default or on a given separator. It drops pieces that are empty or
// only blanks and keeps leading but not trailing spaces, so " c " becomes " c". With a kind letter
// each piece is converted; with N, "1,5" gives 1 (unlike CTOX) and "x" gives 0. An unknown kind
// gives an empty array.
TEST_F(Convert, CtoaTable) {
  struct Case {
    const char* in;
    Value sep, kind;
    Value out;
  } cases[] = {
      {"a;;b; c ", Value(), Value(), Value::array({text("a"), text("b"), text(" c")})},
      {"a b;c", Value(), Value(), Value::array({text("a b"), text("c")})},
      {";a;", Value(), Value(), Value::array({text("a")})},
      {"", Value(), Value(), Value::array()},
      {"a;  ;b", Value(), Value(), Value::array({text("a"), text("b")})},
      {"1,5;2.5;x", Value(), Value("N"), Value::array({num(1, 0), num(2.5, 1), num(0, 0)})},
      {"a||b", Value("||"), Value(), Value::array({text("a"), text("b")})},
      {"a,b", Value(","), Value("C"), Value::array({text("a"), text("b")})},
      {"a;b", Value(), Value("X"), Value::array()},
  };
  for (auto& c : cases) expectSame(CTOA(Value(c.in), c.sep, c.kind), c.out, c.in);
}

// The three readers differ. CTOV accepts both mark layouts, skips a currency prefix and inner
// blanks, and keeps two decimals for "R$ 1.234,56". CONVERTEVALOR accepts both layouts but gives 0
// when text comes first. VALTRIM reads one number with either mark as the decimal, so both
// "1.234,56" and "1,234.56" give 1.234. A trailing minus is ignored by all three.
TEST_F(Convert, NumberReadersTable) {
  struct Case {
    const char* in;
    double ctov, convertevalor, valtrim;
  } cases[] = {
      {"1.234,56", 1234.56, 1234.56, 1.234},
      {"1,234.56", 1234.56, 1234.56, 1.234},
      {"1,5", 1.5, 1.5, 1.5},
      {"1.5", 1.5, 1.5, 1.5},
      {"R$ 1.234,56", 1234.56, 0, 0},
      {"-5", -5, -5, -5},  // CTOV keeps a leading minus
      {"R$ -5,00", -5, 0, 0},
      {"5-", 5, 5, 5},
      {"abc", 0, 0, 0},
      {"", 0, 0, 0},
      {"12 34", 1234, 12, 12},
  };
  for (auto& c : cases) {
    EXPECT_DOUBLE_EQ(CTOV(Value(c.in)).num(), c.ctov) << c.in;
    EXPECT_DOUBLE_EQ(CONVERTEVALOR(Value(c.in)).num(), c.convertevalor) << c.in;
    EXPECT_DOUBLE_EQ(VALTRIM(Value(c.in)).num(), c.valtrim) << c.in;
  }
  EXPECT_EQ(CTOV(Value("R$ 1.234,56")).decimals(), 2);
  // Non-text input passes through CONVERTEVALOR unchanged, and a number keeps its decimals.
  expectSame(CONVERTEVALOR(Value::ymd(2021, 1, 1)), Value::ymd(2021, 1, 1), "not text");
  expectSame(CONVERTEVALOR(num(3, 1)), num(3, 1), "number");
}

// CONVNUM writes a number at a fixed width and decimal count. With no mark the point is dropped
// and zeros pad the field: 12.5 at width 6, two places, gives "001250". A mark is written beyond
// the width, so "  12,50" has seven characters. Layout 1 pads with spaces on the left, 3 pads on
// the right, and other layouts with a mark do not pad. Width defaults to 15. A minus replaces a
// leading zero. Too many digits fill the field with asterisks in every layout.
TEST_F(Convert, ConvnumTable) {
  struct Case {
    Value n;
    Value width, dec, mark, layout;
    const char* out;
  } cases[] = {
      {num(12.5, 1), Value(6), Value(2), Value(), Value(), "001250"},
      {num(12.5, 1), Value(6), Value(2), Value(","), Value("1"), "  12,50"},
      {num(12.5, 1), Value(6), Value(2), Value(","), Value("3"), "12,50  "},
      {num(12.5, 1), Value(6), Value(2), Value("."), Value("X"), "12.50"},
      {Value(42), Value(), Value(), Value(), Value(), "000000000000042"},
      {Value(42), Value(5), Value(), Value(), Value(1), "   42"},
      {Value(-42), Value(5), Value(), Value(), Value(), "-0042"},
      {Value(1234567), Value(5), Value(), Value(), Value(), "*****"},
      {Value(1234567), Value(5), Value(), Value(), Value("1"), "*****"},
      {Value(1234567), Value(5), Value(), Value(), Value("9"), "*****"},
      {num(2.345, 3), Value(4), Value(2), Value(), Value(), "0235"},
  };
  for (auto& c : cases) EXPECT_EQ(CONVNUM(c.n, c.width, c.dec, c.mark, c.layout).string(), c.out) << c.out;
}

// CONVDATA lays a date out by format number, 1 by default, and unknown numbers fall back to
// dd/mm/yyyy. A given separator replaces "/" and an empty one removes it. Formats 13 and 14 use
// Portuguese month abbreviations. The third argument only acts on empty dates: 1 or true gives
// blanks, false or nil keeps the format's own empty text, 3 gives zeros and 4 an empty string.
TEST_F(Convert, ConvdataTable) {
  Value d = Value::ymd(2021, 3, 5);
  Value e = Value::emptyDate();
  struct Case {
    Value date;
    Value format, rule, sep;
    std::string out;
  } cases[] = {
      {d, Value(), Value(), Value(), "20210305"},
      {d, Value(1), Value(), Value(), "20210305"},
      {d, Value(2), Value(), Value(), "05032021"},
      {d, Value(3), Value(), Value(), "050321"},
      {d, Value(4), Value(), Value(), "210305"},
      {d, Value(5), Value(), Value(), "05/03/21"},
      {d, Value(6), Value(), Value(), "05/03/2021"},
      {d, Value(7), Value(), Value(), "0321"},
      {d, Value(8), Value(), Value(), "2103"},
      {d, Value(9), Value(), Value("-"), "2021-03-05"},
      {d, Value(10), Value(), Value(), "2021/05/03"},
      {d, Value(11), Value(), Value(), "03/05/2021"},
      {d, Value(12), Value(), Value(), "21/03/05"},
      {d, Value(13), Value(), Value(), "05Mar2021"},
      {Value::ymd(2021, 12, 25), Value(13), Value(), Value(), "25Dez2021"},
      {Value::ymd(2021, 12, 25), Value(14), Value(), Value(), "25/dez"},
      {d, Value(14), Value(), Value("-"), "05-mar"},
      {d, Value(99), Value(), Value(), "05/03/2021"},
      {d, Value(5), Value(), Value(""), "050321"},
      // The century is the date's own (1985 is not 2085).
      {Value::ymd(1985, 1, 1), Value(1), Value(), Value(), "19850101"},
      {Value::ymd(1995, 1, 1), Value(10), Value(), Value(), "1995/01/01"},
      // The empty date: blanks where the text is cut from the date text,
      // zeros where it is built from numbers.
      {e, Value(1), Value(), Value(), "        "},
      {e, Value(2), Value(), Value(), "00000000"},
      {e, Value(3), Value(), Value(), "      "},
      {e, Value(5), Value(), Value(), "  /  /  "},
      {e, Value(6), Value(), Value(), "00/00/0000"},
      {e, Value(9), Value(), Value(), "0000/00/00"},
      {e, Value(10), Value(), Value(), "    /  /  "},
      {e, Value(13), Value(), Value(), "000000"},
      {e, Value(5), Value(1), Value(), "        "},
      {e, Value(5), Value::logical(true), Value(), "        "},
      {e, Value(5), Value::logical(false), Value(), "  /  /  "},
      {e, Value(5), Value(3), Value("-"), "00-00-00"},
      {e, Value(1), Value(3), Value(), "00000000"},
      {e, Value(5), Value(4), Value(), ""},
      {d, Value(5), Value(4), Value(), "05/03/21"},  // the rule is for empty dates only
  };
  for (auto& c : cases) EXPECT_EQ(CONVDATA(c.date, c.format, c.rule, c.sep).string(), c.out) << c.out;
  // The program's date format is left as it was.
  rt::setCentury(true);
  CONVDATA(d, Value(3));
  EXPECT_EQ(rt::dateFormat(), "dd/mm/yyyy");
}

TEST_F(Convert, ConvcharStrtrimLenx) {
  // With type N a number is zero-padded to the width with its fraction cut, not rounded: 12.5
  // gives "00012" and -3.5 gives "-0003". A number too wide gives asterisks.
  EXPECT_EQ(CONVCHAR(num(12.5, 1), Value(5), Value("N")).string(), "00012");
  // Text is padded or cut to the width and left as is without one; a logical is cut from its word.
  EXPECT_EQ(CONVCHAR(Value("abc"), Value(5)).string(), "abc  ");
  EXPECT_EQ(CONVCHAR(Value("abcdef"), Value(3)).string(), "abc");
  EXPECT_EQ(CONVCHAR(Value("abc")).string(), "abc");
  EXPECT_EQ(CONVCHAR(Value::logical(true), Value(3)).string(), "Ver");
  EXPECT_EQ(CONVCHAR(num(-3.5, 1), Value(5), Value("N")).string(), "-0003");
  EXPECT_EQ(CONVCHAR(Value(123456), Value(3), Value("N")).string(), "***");

  // STRTRIM writes with a dot and no padding. A decimals argument overrides the number's own and
  // rounds: 12.345 at two gives "12.35". A true fourth argument drops decimals only when they are
  // all zero. Too small a width gives "*****", even at width 3.
  struct S {
    Value n, w, d, drop;
    const char* out;
  } strtrims[] = {
      {num(1.5, 1), Value(), Value(), Value(), "1.5"},
      {num(51234.56, 2), Value(), Value(3), Value(), "51234.560"},
      {num(12.345, 3), Value(6), Value(2), Value(), "12.35"},
      {num(5, 2), Value(), Value(), Value::logical(true), "5"},
      {num(5, 2), Value(), Value(), Value(), "5.00"},
      {num(5.5, 2), Value(), Value(), Value::logical(true), "5.50"},
      {num(5, 2), Value(4), Value(2), Value::logical(true), "5"},
      {num(-1234.5, 1), Value(), Value(), Value(), "-1234.5"},
      {num(12345.678, 3), Value(3), Value(2), Value(), "*****"},
  };
  for (auto& c : strtrims) EXPECT_EQ(STRTRIM(c.n, c.w, c.d, c.drop).string(), c.out) << c.out;

  // LENX returns {width, decimals}. A number keeps its own width, or gets 12 when it has decimals
  // and 10 when it has none. Text gives its length, a date 8, a memo 65, and a logical or nil
  // zero.
  struct L {
    Value v;
    int w, d;
  } lenxs[] = {{num(1.5, 1), 12, 1},        {num(1234.5, 2, 10), 10, 2}, {Value(12), 10, 0},
               {Value("abc"), 3, 0},        {Value::ymd(2021, 1, 1), 8, 0}, {Value::memo("x"), 65, 0},
               {Value::logical(true), 0, 0}, {Value(), 0, 0}};
  for (auto& c : lenxs) {
    Value r = LENX(c.v);
    ASSERT_EQ(r.size(), 2u);
    EXPECT_EQ(r.at(0).integer(), c.w) << c.v.typeLetter();
    EXPECT_EQ(r.at(1).integer(), c.d) << c.v.typeLetter();
  }
}

// TRANSFTRIM applies the picture and trims the result: @E writes "1.234,50", @R inserts the
// literals, @! upper-cases, and an empty picture falls back to the default text.
TEST_F(Convert, TransftrimUsesThePictures) {
  struct Case {
    Value v;
    const char* picture;
    std::string out;
  } cases[] = {
      {num(1234.5, 2), "@E 999,999.99", "1.234,50"},
      {num(12.5, 2), "@E 999.99", "12,50"},
      {Value("01012100"), "@R 9999.99.99", "0101.21.00"},
      {Value("  abc"), "@!", "ABC"},
      {Value(12), "", "12"},
      {Value::ymd(2021, 12, 25), "", "25/12/21"},
      {Value::logical(true), "Y", "S"},
  };
  for (auto& c : cases) EXPECT_EQ(TRANSFTRIM(c.v, Value(c.picture)).string(), c.out) << c.picture;
}

// MTOC joins memo lines into one. Each line is trimmed and joined with a space, so a blank line
// leaves two spaces, and the whole result is trimmed. With a width, a line that fills it joins the
// next with no space: "abc def" at width 3 gives "abcdef". Accented letters become plain ones.
TEST_F(Convert, MtocTable) {
  struct Case {
    Value memo, width;
    std::string out;
  } cases[] = {
      {Value::memo("linha um\r\nlinha dois"), Value(), "linha um linha dois"},
      {Value::memo("a\x8D\nb"), Value(), "a b"},
      {Value::memo("abc def"), Value(3), "abcdef"},  // a line that fills the width joins the next
      {Value::memo("ab cd"), Value(3), "ab cd"},
      {Value::memo("abcdefgh"), Value(3), "abcdefgh"},
      {Value::memo("  Ação  \r\n\r\n  média "_cp), Value(), "Acao  media"},
      {Value::memo(""), Value(), ""},
      {Value::memo("\r\n\r\n"), Value(), ""},
  };
  for (auto& c : cases) EXPECT_EQ(MTOC(c.memo, c.width).string(), c.out) << c.out;
}

// XTOT reads 14-, 12- or 8-digit stamps, ISO text with an offset and the dd/mm/yy form. The offset
// does not move the time: 14:30-03:00 stays 14:30. An invalid month or hour, unreadable text or
// non-text gives nil. A date passes through.
TEST_F(Convert, XtotTable) {
  int32_t jd = julianFromYmd(2021, 12, 25);
  struct Case {
    Value in;
    int32_t julian;
    int millis;  // -2: nil expected
  } cases[] = {
      {Value("20211225143000"), jd, (14 * 3600 + 30 * 60) * 1000},
      {Value("202112251430"), jd, (14 * 3600 + 30 * 60) * 1000},
      {Value("20211225"), jd, 0},
      {Value("2021-12-25T14:30:00-03:00"), jd, (14 * 3600 + 30 * 60) * 1000},
      {Value("25/12/21 14:30:00"), jd, (14 * 3600 + 30 * 60) * 1000},
      {Value("25/12/21"), jd, 0},
      {Value("20211325143000"), 0, -2},
      {Value("20211225250000"), 0, -2},
      {Value("abc"), 0, -2},
      {Value(""), 0, -2},
      {Value(5), 0, -2},
      {Value(), 0, -2},
  };
  for (auto& c : cases) {
    Value r = XTOT(c.in);
    if (c.millis == -2) {
      EXPECT_TRUE(r.isNil()) << c.in.str();
    } else {
      ASSERT_TRUE(r.isDate()) << c.in.str();
      EXPECT_EQ(r.julian(), c.julian) << c.in.str();
      EXPECT_EQ(r.dateTime().millis, c.millis) << c.in.str();
    }
  }
  Value d = Value::ymd(2021, 1, 1);
  EXPECT_EQ(XTOT(d).julian(), d.julian());
}

TEST_F(Convert, SmallHelpers) {
  // SODIGITO keeps the number with its marks and drops the text around it; with false it keeps
  // only the digits.
  EXPECT_EQ(SODIGITO(Value("R$ 1.234,56-x")).string(), "1.234,56");
  EXPECT_EQ(SODIGITO(Value("R$ 1.234,56"), Value::logical(false)).string(), "123456");
  EXPECT_EQ(SODIGITO(Value("")).string(), "");

  // VARVAZIA counts nil, blank text, zero, the empty date, false and empty arrays, hashes or memos
  // as empty. An array holding nil and 0.001 are not empty.
  struct V {
    Value v;
    bool empty;
  } vazias[] = {{Value(), true},           {Value(""), true},          {Value(" \t\r\n"), true},
                {Value(" a"), false},      {Value(0), true},           {num(0.001, 3), false},
                {Value::emptyDate(), true}, {Value::ymd(2021, 1, 1), false}, {Value::logical(false), true},
                {Value::logical(true), false}, {Value::array(), true}, {Value::array({Value()}), false},
                {Value::hash(), true},     {Value::memo(""), true}};
  for (auto& c : vazias) EXPECT_EQ(VARVAZIA(c.v).log(), c.empty) << c.v.typeLetter();

  // CASADEC and TRUNCAVAL cut toward zero and never round: 2.567 at two places is 2.56 and -2.567
  // is -2.56. INTEIRO drops the fraction: -1.5 gives -1 and 0.999 gives 0.
  struct T {
    Value n, arg;
    double casadec, truncaval, inteiro;
  } truncs[] = {
      {num(2.567, 3), Value(2), 2.56, 2.56, 2},
      {num(-2.567, 3), Value(2), -2.56, -2.56, -2},
      {Value(12), Value(2), 12, 12, 12},
      {num(-1.5, 1), Value(0), -1, -1, -1},
      {num(0.999, 3), Value(1), 0.9, 0.9, 0},
      {num(-0.5, 1), Value(0), 0, 0, 0},
  };
  for (auto& c : truncs) {
    EXPECT_DOUBLE_EQ(CASADEC(c.n, c.arg).num(), c.casadec) << c.n.num();
    EXPECT_DOUBLE_EQ(TRUNCAVAL(c.n, c.arg).num(), c.truncaval) << c.n.num();
    EXPECT_DOUBLE_EQ(INTEIRO(c.n).num(), c.inteiro) << c.n.num();
  }
  // Without a places argument CASADEC cuts to two decimals and TRUNCAVAL to none.
  EXPECT_DOUBLE_EQ(CASADEC(num(2.567, 3)).num(), 2.56);  // two decimals by default
  EXPECT_EQ(CASADEC(num(2.567, 3)).decimals(), 2);
  EXPECT_DOUBLE_EQ(TRUNCAVAL(num(2.567, 3)).num(), 2);
  // Digits beyond the number's own decimals are never seen.
  EXPECT_DOUBLE_EQ(CASADEC(num(2.567, 1), Value(2)).num(), 2.6);
  // With true, INTEIRO leaves fractions alone and strips trailing decimals from whole numbers: 3
  // with two decimals becomes 3 with zero.
  EXPECT_DOUBLE_EQ(INTEIRO(num(1.5, 1), Value::logical(true)).num(), 1.5);
  EXPECT_DOUBLE_EQ(INTEIRO(num(3, 2), Value::logical(true)).num(), 3);
  EXPECT_EQ(INTEIRO(num(3, 2), Value::logical(true)).decimals(), 0);

  // PORCENTO takes the second argument as a percent of the first: 12.5% of 200 is 25, with two
  // decimals by default. The third argument sets the places and rounds half away from zero: 5% of
  // 1 is 0.05, giving 0.1, and 5% of -1 gives -0.1.
  EXPECT_DOUBLE_EQ(PORCENTO(Value(200), num(12.5, 1)).num(), 25);
  EXPECT_EQ(PORCENTO(Value(200), num(12.5, 1)).decimals(), 2);
  EXPECT_DOUBLE_EQ(PORCENTO(Value(1), Value(5), Value(1)).num(), 0.1);  // 0.05 rounds up
  EXPECT_DOUBLE_EQ(PORCENTO(Value(-1), Value(5), Value(1)).num(), -0.1);
  EXPECT_DOUBLE_EQ(PORCENTO(num(0.5, 1), Value(1), Value(2)).num(), 0.01);

  // BYTESTOX divides by 1024 per unit and drops the fraction: 1536 is 1 KB and 15.5 MB is 15 MB.
  // It stops at YB, so 1e30 bytes gives 827180.
  struct B {
    double bytes;
    double count;
    const char* unit;
  } bytes[] = {{0, 0, "Bytes"},         {1023, 1023, "Bytes"}, {1024, 1, "KB"}, {1536, 1, "KB"},
               {15.5 * 1048576, 15, "MB"}, {1099511627776.0, 1, "TB"}, {1e30, 827180, "YB"}};
  for (auto& c : bytes) {
    Value unit;
    // The unit name comes back through the pointer argument.
    Value n = BYTESTOX(Value::number(c.bytes, 0), &unit);
    EXPECT_DOUBLE_EQ(n.num(), c.count) << c.bytes;
    EXPECT_EQ(unit.string(), c.unit) << c.bytes;
  }

  // CONCATCHAR wraps a value in "(" and ")" by default. A true second argument trims it. A
  // two-character third sets the pair, a one-character third is used on both sides and an empty
  // one adds nothing. Numbers use the comma format.
  EXPECT_EQ(CONCATCHAR(Value(5)).string(), "(5)");
  EXPECT_EQ(CONCATCHAR(Value(" a "), Value::logical(true), Value("[]")).string(), "[a]");
  EXPECT_EQ(CONCATCHAR(Value(" a ")).string(), "( a )");
  EXPECT_EQ(CONCATCHAR(num(1.5, 1), Value(), Value("|")).string(), "|1,5|");
  EXPECT_EQ(CONCATCHAR(Value("a"), Value(), Value("")).string(), "a");
}

// Installing twice must not fail or duplicate routines. Lookup accepts "ctox" in lower case, and a
// variable reference lets BYTESTOX store the unit in CUNIDADE.
TEST_F(Convert, RegisteredByName) {
  rt::install(values::module());
  rt::install(values::module());  // once only
  EXPECT_EQ(rt::callRoutine("X_TO_C", {num(1.5, 2)}).string(), "1,50");
  EXPECT_DOUBLE_EQ(rt::callRoutine("ctox", {Value("1,5"), Value("N")}).num(), 1.5);
  rt::publicVar("CUNIDADE", Value());
  Value n = rt::callRoutine("BYTESTOX", {Value(1536), rt::varRef("CUNIDADE")});
  EXPECT_DOUBLE_EQ(n.num(), 1);
  EXPECT_EQ(rt::getVar("CUNIDADE").string(), "KB");
  // Each listed name must be registered after install.
  for (const char* name : {"CTOA", "CTOV", "CONVERTEVALOR", "VALTRIM", "CONVNUM", "CONVDATA", "CONVCHAR",
                           "STRTRIM", "LENX", "TRANSFTRIM", "MTOC", "XTOT", "SODIGITO", "VARVAZIA", "CASADEC",
                           "INTEIRO", "TRUNCAVAL", "PORCENTO", "CONCATCHAR", "DATAHORA", "TEMPOEXTENSO",
                           "TEMPOEST", "PERIODOEXTENSO", "FORMATADATAHORA", "CONVDTUTC", "SAYDATAHORA",
                           "TROCAACENTO", "TROCAASSENTO", "IGNORAVOGAIS", "UTF8_TO_OEM", "OEM_TO_UTF8",
                           "ANSI_TO_OEM", "OEM_TO_ANSI", "OEM_TO_HTML", "MEMOTOHTML", "ISU8", "ISOEM", "ISANSI",
                           "IDCHARSET", "XTOOEM", "HTMLTOCARAC", "STRURL", "IGUALOUCONTIDO"})
    EXPECT_TRUE(rt::routineExists(name)) << name;
}

}  // namespace
}  // namespace kor
