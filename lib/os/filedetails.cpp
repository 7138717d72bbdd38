// The folder columns of a file from the platform's file facts, and the
// look-ups by header name that compare headers without accents, case and
// blanks.
#include "os/filedetails.h"

#include "host/files.h"
#include "host/paths.h"
#include "platform/platform.h"
#include "values/charset.h"
#include "values/convert.h"
#include "values/cp850.h"

namespace kor::os {

namespace {

// "Versão do produto" -> "VERSAODOPRODUTO".
std::string headerKey(std::string_view header) {
  // Accents are replaced before the 'a' to 'z' test, so that accented lower-case letters become
  // plain ones that can then be upper-cased; only the space character is dropped, and tabs stay in
  // the key.
  std::string plain = values::replaceAccents(header, 1), out;
  for (char c : plain) {
    if (c == ' ') continue;
    out += (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
  }
  return out;
}

// Each set bit adds one letter, always in the order R, H, S, D, A: for example, attributes 0x21
// give "RA"; a bit with no letter here (such as 8) adds nothing.
std::string attributesText(const plat::FileInfo& fi) {
  std::string a;
  if (fi.attributes & 1) a += 'R';
  if (fi.attributes & 2) a += 'H';
  if (fi.attributes & 4) a += 'S';
  if (fi.attributes & 16) a += 'D';
  if (fi.attributes & 32) a += 'A';
  return a;
}

void column(Value& details, int n, std::string_view header, Value value) {
  details.set(Value(n), Value::array({Value(std::string(header)), std::move(value)}));
}

}  // namespace

Value FGETFILEDETAIL(std::string_view file) {
  Value details = Value::hash();
  std::string path = _TRUENAME(file);
  plat::FileInfo fi = plat::statPath(path);
  if (!fi.exists) return details;
  column(details, 0, "Nome", Value(NOMEARQ(path)));
  // The size is rounded up to whole kilobytes: 1 byte and 1024 bytes both give "1 KB", 1025 gives
  // "2 KB" and an empty file gives "0 KB".
  column(details, 1, "Tamanho", Value(std::to_string((fi.size + 1023) / 1024) + " KB"));
  column(details, 2, "Tipo de item", Value(fi.isDir ? std::string("Pasta de arquivos") : "Arquivo " + EXTENSAOARQ(path)));
  column(details, 3, "Data de modificação"_cp, X_TO_C(DATEFILE(path)));
  column(details, 6, "Atributos", Value(attributesText(fi)));
  return details;
}

Value FGETFILEVERSION(std::string_view file) {
  static const char* kNames[] = {"VERSAODOPRODUTO", "PRODUCTVERSION", "VERSAOPRODUCTO", "VERSAODELPRODUCTO"};
  Value details = FGETFILEDETAIL(file);
  // Column 0 is skipped. None of the headers FGETFILEDETAIL fills here (columns 1, 2, 3 and 6)
  // turns into one of kNames, so this search returns nil with these details.
  for (int n = 1; n <= 349; ++n) {
    const Value* pair = details.find(Value(n));
    if (!pair) continue;
    std::string key = headerKey(pair->at(0).str());
    for (const char* want : kNames)
      if (key == want) return pair->at(1);
  }
  return Value();
}

Value FGETFILEINFONAME(std::string_view file, const std::vector<Value>& names) {
  Value details = FGETFILEDETAIL(file), found;
  // Every matching column overwrites found, so when several headers match, the one with the
  // highest number wins. Names that are not text are ignored.
  for (int n = 1; n <= 349; ++n) {
    const Value* pair = details.find(Value(n));
    if (!pair) continue;
    std::string key = headerKey(pair->at(0).str());
    for (const Value& name : names)
      if (name.isText() && headerKey(name.str()) == key) found = pair->at(1);
  }
  if (!found.isNil()) return found;
  // When no column matches, the first name is returned as given, even when it is not text; with no
  // names at all, the result is nil.
  return names.empty() ? Value() : names.front();
}

Value FGETFILEINFO(std::string_view file, int columnNumber) {
  Value details = FGETFILEDETAIL(file);
  const Value* pair = details.find(Value(columnNumber));
  return pair ? pair->at(1) : Value();
}

void declareFileDetailRoutines(rt::RoutineTable& t) {
  t.add("FGETFILEDETAIL", [](Args& a) { return FGETFILEDETAIL(a[0].str()); }, rt::kPure);
  t.add("FGETFILEVERSION", [](Args& a) { return FGETFILEVERSION(a[0].str()); }, rt::kPure);
  t.add("FGETFILEINFONAME", [](Args& a) {
    // The first argument is the file, so the names start at the second argument; each one is
    // dereferenced so that references passed by the caller compare by their values.
    std::vector<Value> names(a.raw().begin() + (a.size() ? 1 : 0), a.raw().end());
    for (Value& v : names) v = v.deref();
    return FGETFILEINFONAME(a[0].str(), names);
  }, rt::kPure);
  t.add("FGETFILEINFO", [](Args& a) { return FGETFILEINFO(a[0].str(), static_cast<int>(a[1].integer())); }, rt::kPure);
}

}  // namespace kor::os
