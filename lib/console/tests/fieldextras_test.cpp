// The identifier checks with their alerts, the field helpers PADX and SN,
// the whole-screen images, and the date-time field edited as two
// sub-fields, all through the headless console.
#include "console/fieldtools.h"
#include "console/formdatetime.h"
#include "console/identifiers.h"

#include "console/boxes.h"
#include "console/form.h"
#include "console/routines.h"
#include "console/tests/fixture.h"
#include "expr/expr.h"
#include "values/cp850.h"
#include "values/routines.h"

namespace kor::con::test {
namespace {

class FieldExtras : public ConsoleTest {
 protected:
  void SetUp() override {
    ConsoleTest::SetUp();
    rt::installModules({&values::module(), &expr::module(), &module()});
    rt::publicVar("GETLIST", Value::array());
  }
  // Takes n characters of screen row r starting at column c; for example, shown(4, 10, 6) reads
  // columns 10 to 15 of row 4.
  std::string shown(int r, int c, int n) { return h->rowText(r).substr(static_cast<size_t>(c), static_cast<size_t>(n)); }
  // Runs `body` with a probe that saves the screen while it waits, then
  // answers the wait with Enter.
  std::string screenDuring(const std::function<void()>& body) {
    std::string seen;
    // The probe and the Enter are queued before body runs, so the first key wait inside body
    // records the whole screen and is then answered by that Enter.
    h->probe([&] { seen = h->text(); }).type({key::Enter});
    body();
    return seen;
  }
};

// CGC has four results here. A bad code with the message gives false, or the third argument if one
// is passed. Twelve digits give the two check digits as text. Non-digit text gives nil with its
// own message. The VERCGC variable can switch the check off.
TEST_F(FieldExtras, CgcMessagesAndResults) {
  Value r;
  std::string seen = screenDuring([&] { r = CGC(Value("11.222.333/0001-82")); });
  EXPECT_FALSE(r.log());
  EXPECT_NE(seen.find(std::string(" CNPJ inválido "_cp) + "\x13  [ENTER]=Continua"), std::string::npos);

  seen = screenDuring([&] { r = CGC(Value("11222333000180"), Value(), Value("X")); });
  EXPECT_EQ(r.string(), "X");  // the third argument after the message

  EXPECT_TRUE(CGC(Value("11.222.333/0001-81")).log());
  EXPECT_EQ(CGC(Value("112223330001")).string(), "81");
  EXPECT_FALSE(CGC(Value("11222333000182"), Value::logical(false)).log());  // no message, no wait
  // An empty code is accepted.
  EXPECT_TRUE(CGC(Value("")).log());

  seen = screenDuring([&] { r = CGC(Value("AB123")); });
  // Letters make a different case from a wrong check digit: nil instead of false, and an alert
  // that names the routine.
  EXPECT_TRUE(r.isNil());
  EXPECT_NE(seen.find("Cgc()"), std::string::npos);
  EXPECT_NE(seen.find("Codigo invalido !!"), std::string::npos);

  // With VERCGC false both codes pass without any wait. A zero count left in the script shows that
  // each queued Enter was taken by the earlier alerts.
  rt::publicVar("VERCGC", Value::logical(false));
  EXPECT_TRUE(CGC(Value("11222333000182")).log());
  EXPECT_TRUE(CGC(Value("AB123")).log());
  EXPECT_EQ(h->scriptLeft(), 0u);
}

// The valid number passes silently. One changed digit fails with an alert, and so does the same
// valid number written with dots and a dash.
TEST_F(FieldExtras, CpfAlertsWhenInvalid) {
  EXPECT_TRUE(_CPF(Value("52998224725")).log());
  Value r;
  std::string seen = screenDuring([&] { r = _CPF(Value("52998224726")); });
  EXPECT_FALSE(r.log());
  EXPECT_NE(seen.find("CPF Inválido !!!"_cp), std::string::npos);
  seen = screenDuring([&] { r = _CPF(Value("529.982.247-25")); });
  EXPECT_FALSE(r.log());
}

TEST_F(FieldExtras, PadxPadsTheActiveFieldAndNamedVariables) {
  rt::publicVar("CCOD", Value("12    "));
  // With only the variable name, "12    " is trimmed and padded on the left with zeros to its six
  // positions, giving "000012".
  EXPECT_TRUE(PADX(Value(), Value(), Value(), Value("CCOD")).log());
  EXPECT_EQ(rt::getVar("CCOD").string(), "000012");
  struct Case {
    const char* before;
    const char* pad;
    const char* side;
    int width;
    const char* after;
  } cases[] = {
      {"ab    ", "*", "D", -1, "ab****"},
      {"ab    ", "*", "C", -1, "**ab**"},
      {"ab    ", "0", "E", 4, "00ab  "},      // padded to 4, then blanks to the old length
      {"abcdef", "0", "E", 3, "abc   "},
  };
  for (const Case& c : cases) {
    rt::assignVar("CCOD", Value(c.before));
    // A negative width in the table stands for no width argument, so the variable's own length is
    // used.
    Value width = c.width < 0 ? Value() : Value(c.width);
    PADX(Value(), Value(c.pad), Value(c.side), Value("CCOD"), Value(), width);
    EXPECT_EQ(rt::getVar("CCOD").string(), c.after) << c.before << c.side;
  }
  rt::assignVar("CCOD", Value("      "));
  // A blank variable stays blank. The result is false unless the fifth argument is true.
  EXPECT_FALSE(PADX(Value::logical(false), {}, {}, Value("CCOD")).log());
  EXPECT_TRUE(PADX(Value::logical(false), {}, {}, Value("CCOD"), Value::logical(true)).log());
  EXPECT_EQ(rt::getVar("CCOD").string(), "      ");

  // As the validation of a field, on the field's own variable.
  rt::assignVar("CCOD", Value("      "));
  // Called with no arguments as the field's validation, PADX works on the field's own variable.
  // The typed "12" becomes "000012" both in the variable and on screen.
  addGet(4, 10, "CCOD", "", makeBlock([](Args&) { return PADX(); }));
  h->typeText("12").type({key::Enter});
  READ();
  EXPECT_EQ(rt::getVar("CCOD").string(), "000012");
  EXPECT_EQ(shown(4, 10, 6), "000012");
}

TEST_F(FieldExtras, SnEchoesTheAnswerBesideTheField) {
  rt::publicVar("CRESP", Value(" "));
  // The one-position field takes "!" as its picture, so the typed "s" is stored as "S". The
  // validation then writes "im" after it, and row 6 reads "Sim" from column 10.
  addGet(6, 10, "CRESP", "!", makeBlock([](Args&) { return SN(); }));
  h->typeText("x");  // refused: the user stays
  h->type({key::Home}).typeText("s");
  READ();
  EXPECT_EQ(rt::getVar("CRESP").string(), "S");
  EXPECT_EQ(shown(6, 10, 3), "Sim");
}

TEST_F(FieldExtras, GtAndRtSaveAndRestoreTheScreen) {
  writeAt(3, 3, "antes");
  Value image = rt::callRoutine("GT");
  clearScreen();
  writeAt(3, 3, "depois");
  rt::callRoutine("RT", Args({image}));
  // The sixth column is blank because nothing was there when GT took the image, so the extra "s"
  // of "depois" is gone.
  EXPECT_EQ(shown(3, 3, 6), "antes ");
  rt::callRoutine("RT", Args({Value("lixo")}));  // an image not made by GT harms nothing
}

// The time is in milliseconds since midnight; for example, 03:04:05 gives (3*60+4)*60+5 = 11045 s,
// that is 11045000 ms.
Value dateTime(int y, int mo, int d, int h, int mi, int s) {
  return Value::date(DateTime{julianFromYmd(y, mo, d), ((h * 60 + mi) * 60 + s) * 1000});
}

class DateTimeField : public FieldExtras {
 protected:
  // A date-time field edited by GETDATETIME, then a text field.
  void form(const char* var, Value init) {
    rt::publicVar(var, init);
    rt::publicVar("CDESC", Value("     "));
    // GETDATETIME is passed in the entry-condition position (the sixth argument), so it runs when
    // the field is entered and edits the date and the time as two parts. CDESC is there to receive
    // the keys once it is done.
    addGet(5, 10, var, "", Value(), makeBlock([](Args&) { return GETDATETIME(); }));
    addGet(6, 10, "CDESC");
  }
};

TEST_F(DateTimeField, BothSubFieldsAreTyped) {
  form("DQUANDO", dateTime(2021, 1, 2, 3, 4, 5));
  std::string during;
  // The probe runs at the first wait, before any digit is typed, so it sees the initial value
  // drawn as dd/mm/yy hh:mm:ss.
  h->probe([&] { during = shown(5, 10, 18); });
  h->typeText("091221");   // the date, typed to its end
  h->typeText("143005");   // the time, typed to its end
  h->typeText("ok").type({key::Enter});
  READ();
  EXPECT_EQ(during, "02/01/21 03:04:05 ");
  Value v = rt::getVar("DQUANDO");
  EXPECT_EQ(v.julian(), julianFromYmd(2021, 12, 9));
  EXPECT_EQ(v.dateTime().millis, (14 * 3600 + 30 * 60 + 5) * 1000);
  EXPECT_EQ(rt::getVar("CDESC").string(), "ok   ");
  // The read must not leave the Exit setting switched on after using the sub-fields.
  EXPECT_TRUE(rt::setting(rt::Set::Exit).isNil() || !rt::setting(rt::Set::Exit).log());
}

TEST_F(DateTimeField, ATimeStampTextKeepsItsForm) {
  // A 14-digit text is taken as year, month, day, hour, minute and second, and it is written back
  // as text in the same form.
  form("CSTAMP", Value("20211209143005"));
  h->type({key::Enter});     // the date as it is
  h->typeText("235959");
  h->type({key::Enter});
  READ();
  EXPECT_EQ(rt::getVar("CSTAMP").string(), "20211209235959");
}

TEST_F(DateTimeField, EscLeavesTheValueAsItWas) {
  form("DQUANDO", dateTime(2021, 1, 2, 3, 4, 5));
  h->typeText("0912");
  h->type({key::Esc});
  h->type({key::Enter});
  READ();
  // The four date digits typed before Esc are dropped; both the day and the time keep their
  // starting values.
  EXPECT_EQ(rt::getVar("DQUANDO").julian(), julianFromYmd(2021, 1, 2));
  EXPECT_EQ(rt::getVar("DQUANDO").dateTime().millis, (3 * 3600 + 4 * 60 + 5) * 1000);
}

TEST_F(DateTimeField, AnInvalidDateOrTimeKeepsTheUserInItsSubField) {
  form("DQUANDO", dateTime(2021, 1, 2, 3, 4, 5));
  h->typeText("310221");                     // 31 February: refused
  h->type({key::Home}).typeText("280221");
  h->typeText("256000");                     // hour 25: refused
  h->type({key::Home}).typeText("235900");
  h->type({key::Enter});
  READ();
  EXPECT_EQ(rt::getVar("DQUANDO").julian(), julianFromYmd(2021, 2, 28));
  EXPECT_EQ(rt::getVar("DQUANDO").dateTime().millis, (23 * 3600 + 59 * 60) * 1000);
}

TEST_F(DateTimeField, ShowGetDateTimeRedisplaysDateTimeFields) {
  // DQUANDO is a date-time and CDESC is text. After clearScreen only the date-time field is drawn
  // again, in 17 columns.
  rt::publicVar("DQUANDO", dateTime(2026, 12, 13, 10, 30, 0));
  rt::publicVar("CDESC", Value("abc"));
  addGet(5, 10, "DQUANDO");
  addGet(6, 10, "CDESC");
  clearScreen();
  SHOWGETDATETIME();
  EXPECT_EQ(shown(5, 10, 17), "13/12/26 10:30:00");
  EXPECT_EQ(shown(6, 10, 3), "   ");
}

}  // namespace
}  // namespace kor::con::test
