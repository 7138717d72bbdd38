// EXTRAI_REG (an expression's values over the records of a table) and
// TAMMAXDBT (the memo file size watch with its log entry and desktop note).
#include "tables/collect.h"

#include <string>

#include "console/desktopnotes.h"
#include "errors/activitylog.h"
#include "expr/collect.h"
#include "platform/platform.h"
#include "runtime/frames.h"
#include "runtime/settings.h"
#include "tables/engine.h"
#include "tables/engine/workarea.h"
#include "tables/tables.h"
#include "values/textform.h"

namespace kor::tables {

namespace {

// A value counts as given when it is not nil and is not a text made only of blanks, so "" or "  "
// is treated as absent.
bool given(const Value& v) { return !v.isNil() && !(v.isText() && alltrim(v.str()).empty()); }

}  // namespace

Value EXTRAI_REG(const Value& expression, const Value& table, const Value& indexes, const Value& condition,
                 const Value& key, const Value& whileCondition, const Value& separator) {
  KOR_ROUTINE("EXTRAI_REG");
  // With the default "{}" the values are collected into an array. Any other text makes the result
  // one text, joined by that separator.
  std::string sep = separator.isText() ? separator.string() : "{}";
  Value result = sep == "{}" ? Value::array() : Value("");
  int remembered = currentArea();
  // The table is opened only when it is given, and only a successful ARQCONS sets opened, which
  // decides whether the area is closed at the end.
  bool opened = given(table) && ARQCONS(table, indexes);
  if (WorkArea* a = area()) {
    if (given(key)) a->seek(key.deref(), false, false);
    bool scanning = given(whileCondition);
    while (!a->eof()) {
      // The while-condition is checked before the filter condition, and the scan stops at its
      // first false result.
      if (scanning && !expr::conditionHolds(whileCondition)) break;
      if (expr::conditionHolds(condition)) expr::collectInto(result, expr::evalExpression(expression), sep);
      // Without a while-condition the loop ends after one record: the current one, or the one the
      // key sought.
      if (!scanning) break;
      a->skip(1);
    }
  }
  if (opened) closeArea();
  selectArea(remembered);
  return result;
}

Value TAMMAXDBT(const Value& table, const Value& notice) {
  KOR_ROUTINE("TAMMAXDBT");
  std::string name(alltrim(table.str()));
  if (name.empty()) return Value();
  // A relative name is resolved against the default folder.
  std::string base = plat::absolutePath(plat::nativePath(name), rt::defaultFolder());
  std::string extension = ".DBT";
  // The .DBT file is tried first; the .FPT file is tried only when there is no .DBT.
  plat::FileInfo memo = plat::statPath(plat::resolveCase(base + extension));
  if (!memo.exists) {
    extension = ".FPT";
    memo = plat::statPath(plat::resolveCase(base + extension));
  }
  if (!memo.exists || memo.isDir) return Value();
  // A size exactly equal to the limit is not reported, and it clears the table's note.
  if (memo.size <= kMemoWatchLimit) {
    con::removeDesktopNote(name);
    return Value();
  }
  size_t slash = name.find_last_of("\\/");
  // The log goes into the table's folder: "dados/clientes" gives "dados/TAMDBT.LOG". A name with
  // no folder gives just TAMDBT.LOG.
  std::string log = slash == std::string::npos ? "TAMDBT.LOG" : name.substr(0, slash + 1) + "TAMDBT.LOG";
  err::GRAVALOG(log, Value("Arquivo       : " + name + extension + "#;#Tamanho       : " + std::to_string(memo.size) +
                           "#;#Usuario foi alertado com uma mensagem na tela principal"));
  con::setDesktopNote(name, notice.str());
  return Value();
}

void declareCollectRoutines(rt::RoutineTable& t) {
  t.add("EXTRAI_REG", [](Args& a) { return EXTRAI_REG(a[0], a[1], a[2], a[3], a[4], a[5], a[6]); }, rt::kEffects);
  // The notice is the fourth argument; the second and third are not read.
  t.add("TAMMAXDBT", [](Args& a) { return TAMMAXDBT(a[0], a[3]); }, rt::kEffects);
}

}  // namespace kor::tables
