// The NCM and tax-rate writers the product calls while importing
// classifications.
#include "app/writers.h"

#include <array>

#include "console/alert.h"
#include "errors/activitylog.h"
#include "runtime/runtime.h"
#include "tables/engine.h"
#include "values/convert.h"
#include "values/picture.h"
#include "values/textform.h"

namespace kor::app {

namespace {

using tables::WorkArea;

constexpr std::string_view kCrLf = "\r\n";

// The area of a table by its alias, else the current one; raises when
// neither holds a table.
WorkArea& tableOf(std::string_view alias) {
  if (int n = tables::areaOf(alias)) return *tables::area(n);
  return *tables::requireArea(alias);
}

Value fieldOf(WorkArea& a, std::string_view name) {
  int pos = a.fieldPos(name);
  if (pos == 0) {
    rt::ErrorRecord e = rt::makeError(rt::kErrNoVar, "BASE", 1003, std::string(name));
    rt::raise(e);
    return Value();
  }
  return a.getField(pos);
}

// A program-wide or private variable the caller must have made.
Value requiredVar(std::string_view name) {
  if (!rt::varExists(name)) {
    rt::ErrorRecord e = rt::makeError(rt::kErrNoVar, "BASE", 1003, std::string(name));
    rt::raise(e);
    return Value();
  }
  return rt::getVar(name);
}

// The variable's text when it exists as text.
bool textVar(std::string_view name, std::string& out) {
  if (!rt::varExists(name)) return false;
  Value v = rt::getVar(name);
  if (!v.isText()) return false;
  out = v.string();
  return true;
}

// Text as long as or longer than width is cut to width. Otherwise the odd blank goes to the right:
// "Rotinas" (7) in 20 gives left = 13 / 2 = 6 fills and right = 20 - 7 - 6 = 7.
std::string centred(std::string_view text, size_t width, char fill) {
  if (text.size() >= width) return std::string(text.substr(0, width));
  size_t left = (width - text.size()) / 2;
  return std::string(left, fill) + std::string(text) + std::string(width - text.size() - left, fill);
}

// A CR LF, the title line "------Rotinas-------", then one line per calling frame, skipping `skip`
// levels.
std::string routinesBlock(int skip) {
  return std::string(kCrLf) + centred("Rotinas", 20, '-') + std::string(kCrLf) + callChainText(skip);
}

// A value in the rate log: numbers without blanks, the rest as X_TO_C.
std::string plainText(const Value& v) {
  // Numbers are formatted by strNumber and trimmed. Every other type goes through X_TO_C.
  if (v.isNumber()) return std::string(alltrim(strNumber(v)));
  return X_TO_C(v).string();
}

// Raises when C_PICTREG does not exist. When it exists but is not text, REGISTRO is transformed
// with an empty picture.
std::string registroText(WorkArea& a) {
  Value picture = requiredVar("C_PICTREG");
  return values::transform(fieldOf(a, "REGISTRO"), picture.isText() ? picture.str() : std::string_view());
}

}  // namespace

std::string ncmDisplay(const Value& code) { return values::transform(code, "@R 9999.99.99"); }

// Each frame adds "ROUTINE(line)" followed by CR LF, so an empty stack gives an empty string.
std::string callChainText(int skip) {
  std::string text;
  for (const rt::FrameInfo& f : rt::callStack(skip)) {
    text += f.routine + "(" + std::to_string(f.line) + ")";
    text += kCrLf;
  }
  return text;
}

bool GRV_NCM(const Value& code) {
  KOR_ROUTINE("GRV_NCM");
  WorkArea& item = tableOf("RIITEM");
  std::string registroVar, itemVar;
  bool hasRegistro = textVar("cRegistro", registroVar);
  bool hasItem = textVar("cItem", itemVar);
  // The cRegistro and cItem variables, when they exist as text, take the place of the REGISTRO and
  // ITEM fields, both in the log and in the RI_LOG call.
  Value key = hasRegistro ? Value(registroVar) : fieldOf(item, "REGISTRO");
  Value itemValue = hasItem ? Value(itemVar) : fieldOf(item, "ITEM");

  Value stored = fieldOf(item, "NCM");
  // A stored NCM that is not text counts as blank, so the write below is never logged.
  std::string old = stored.isText() ? stored.string() : std::string();
  std::string fresh = code.isText() ? code.string() : X_TO_C(code).string();
  // Only a replaced, non-blank code that differs from the new one is logged. A first assignment
  // onto a blank field is written silently.
  if (!alltrim(old).empty() && rt::compareText(old, fresh, false) != 0) {
    KOR_LINE();
    // C_PICTREG is required only on this path: an unchanged or first code never raises for its
    // absence.
    Value picture = requiredVar("C_PICTREG");
    std::string entry = "Alterado NCM, DE: " + ncmDisplay(Value(old)) + " PARA: " + ncmDisplay(Value(fresh)) + " " +
                        "Registro: " + values::transform(key, picture.isText() ? picture.str() : std::string_view()) + " " +
                        "Item: " + X_TO_C(itemValue).string();
    // cItem is reported only together with cRegistro.
    if (hasRegistro) {
      entry += std::string(kCrLf) + "Variaveis: cRegistro=" + registroVar;
      if (hasItem) entry += "   cItem=" + itemVar;
    }
    entry += routinesBlock(1);
    err::GRAVALOG("ALTNCM.LOG", Value(entry));
    // RI_LOG is called only when it exists and cItem was given as text. It receives the key and a
    // one-line summary.
    if (rt::routineExists("RI_LOG") && hasItem) {
      KOR_LINE();
      rt::callRoutine("RI_LOG", {key, Value("Item:" + itemVar + " NCM de:" + ncmDisplay(Value(old)) +
                                            " para: " + ncmDisplay(Value(fresh)))});
    }
  }
  KOR_LINE();
  // The write happens whether or not anything was logged. A missing NCM field has already raised
  // at the read above.
  item.putField(item.fieldPos("NCM"), Value(fresh));
  return true;
}

bool GRV_ALIQ(const Value& rate, const std::string& field) {
  KOR_ROUTINE("GRV_ALIQ");
  WorkArea& adic = tableOf("RIADIC");
  // The field name is trimmed and upper-cased, so " ipi " and "IPI" name the same field in the
  // read, the log and the write.
  std::string name = upper(alltrim(field));
  Value stored = fieldOf(adic, name);

  bool fromGeneration = false;
  // The whole stack from one level out is scanned. Any GERAADICAO frame suppresses the log but not
  // the write.
  for (const rt::FrameInfo& f : rt::callStack(1))
    if (f.routine == "GERAADICAO") fromGeneration = true;

  if (!fromGeneration && !rt::valuesEqual(stored, rate, false)) {
    KOR_LINE();
    std::string entry = "Alterado Aliquota de (" + name + ")" + std::string(kCrLf) + "Registro: " +
                        std::string(alltrim(registroText(adic))) + std::string(kCrLf) + "Adicao: " +
                        X_TO_C(fieldOf(adic, "ADICAO")).string() + " NCM: " + X_TO_C(fieldOf(adic, "NCM")).string() +
                        std::string(kCrLf) + "DE: " + plainText(stored) + " PARA: " + plainText(rate);
    std::string text;
    if (textVar("GREGTRIB", text)) entry += std::string(kCrLf) + "Regime de Trib.=" + text;
    if (textVar("CDISPLEG", text)) entry += std::string(kCrLf) + "Disp.Legal=" + text;
    if (textVar("GBENEFIPI", text)) entry += std::string(kCrLf) + "Beneficio IPI=" + text;
    if (rt::varExists("aAtoLegal")) {
      static constexpr std::array<const char*, 5> kRows = {"NCM", "NBM", "Benef.IPI", "Acordo", "Antidump"};
      Value acts = rt::getVar("aAtoLegal");
      if (acts.isArray()) {
        for (size_t i = 0; i < acts.size(); ++i) {
          const Value& row = acts.at(i);
          // Rows that are not lists, are empty or have an empty first element are left out.
          if (!row.isArray() || row.size() == 0 || row.at(0).empty()) continue;
          // The first five rows get the names above. Later rows use their 1-based number, so index
          // 5 is logged as "Ato Legal 6".
          std::string rowName = i < kRows.size() ? kRows[i] : std::to_string(i + 1);
          entry += std::string(kCrLf) + "Ato Legal " + rowName + " = ";
          for (const Value& e : row.items()) entry += X_TO_C(e).string() + " ";
        }
      }
    }
    std::string registroVar;
    if (textVar("cRegistro", registroVar)) {
      entry += std::string(kCrLf) + "Variaveis: cRegistro=" + registroVar;
      if (textVar("CADICAO", text)) entry += "   cADICAO=" + text;
    }
    entry += routinesBlock(1);
    err::GRAVALOG("ALTALIQ.LOG", Value(entry));
    Value alertVar = rt::varExists("ALERTALIQ") ? rt::getVar("ALERTALIQ") : Value();
    // The alert appears only when ALERTALIQ exists and is logical true.
    if (alertVar.isLogical() && alertVar.log()) {
      std::string shown;
      for (size_t p = 0; p < entry.size(); ++p) {
        // Each CR LF pair becomes one ';' for the alert, and ++p skips the LF: "A\r\nB" shows as
        // "A;B". A lone CR or LF is copied unchanged.
        if (entry.compare(p, 2, kCrLf) == 0) {
          shown += ';';
          ++p;
        } else {
          shown += entry[p];
        }
      }
      con::alert(shown, {"Ok"});
    }
  }
  KOR_LINE();
  // The rate is stored unchanged in type, whether or not it differed or was logged.
  adic.putField(adic.fieldPos(name), rate);
  return true;
}

void declareWriterRoutines(rt::RoutineTable& t) {
  t.add("GRV_NCM", [](Args& a) { return Value::logical(GRV_NCM(a[0])); }, rt::kEffects);
  t.add("GRV_ALIQ", [](Args& a) { return Value::logical(GRV_ALIQ(a[0], a[1].string())); }, rt::kEffects);
}

}  // namespace kor::app
