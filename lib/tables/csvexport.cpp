// Delimited text export (_DBFCSV) and the small field helpers STRFIELD,
// GETFIELDS and SETFIELDS.
//
// The export writes Windows-1252 (the code page spreadsheets read a ";"
// file in), one record per line ended by CR LF. A value never carries a
// separator, a double quote or a line break (they become nothing, nothing
// and a blank), so every line has as many values as the header. The file is
// written under a scratch name beside it and takes its name when done: a
// failed export leaves an earlier file of that name as it was.
#include <algorithm>

#include "console/alert.h"
#include "console/screen.h"
#include "host/paths.h"
#include "platform/platform.h"
#include "runtime/runtime.h"
#include "tables/engine/dbf.h"
#include "tables/layer.h"
#include "tables/tables.h"
#include "tables/tablesvc.h"
#include "values/charset.h"
#include "values/convert.h"
#include "values/cp850.h"
#include "values/textform.h"

namespace kor::tables {

namespace {

// Buffered writing of the output file.
class Output {
 public:
  // Collects text in memory and writes it at a running file offset. put of a text flushes once
  // 65536 bytes (1 << 16) are held. put of one character only appends and waits for a later flush.
  explicit Output(plat::Handle h) : h_(h) {}
  void put(std::string_view s) {
    buf_ += s;
    if (buf_.size() >= (1u << 16)) flush();
  }
  void put(char c) { buf_.push_back(c); }
  bool flush() {
    // Once a write has failed, nothing more is written and every flush reports false. An empty
    // buffer reports the state without writing.
    if (buf_.empty() || failed_) return !failed_;
    plat::IoResult io = plat::writeAt(h_, at_, buf_.data(), static_cast<int64_t>(buf_.size()));
    if (!io.ok()) failed_ = true;
    // The offset moves past the whole buffer, so the next flush writes right after it.
    at_ += static_cast<int64_t>(buf_.size());
    buf_.clear();
    return !failed_;
  }
  bool failed() const { return failed_; }

 private:
  plat::Handle h_;
  std::string buf_;
  int64_t at_ = 0;
  bool failed_ = false;
};

// A value's text as the export writes it (code page 850 still).
std::string valueText(const dbf::FieldDesc& f, const Value& v) {
  std::string t;
  // Character fields keep their text. N and F numbers are formatted with the field's decimal
  // count, and a nil number gives an empty text. Any other type goes through X_TO_C.
  switch (f.type) {
    case 'C': t = v.string(); break;
    case 'N': case 'F': t = v.isNil() ? std::string() : values::numberWithComma(v.num(), f.dec); break;
    default: t = X_TO_C(v).string(); break;
  }
  return t;
}

// Drops separators and double quotes, turns CR and LF into blanks, then trims. With sep ';', the
// text a;b"c followed by CR LF becomes abc.
std::string cleaned(std::string_view t, char sep) {
  std::string out;
  out.reserve(t.size());
  for (char c : t) {
    if (c == sep || c == '"') continue;
    out.push_back(c == '\r' || c == '\n' ? ' ' : c);
  }
  return std::string(alltrim(out));
}

// Each item gives one text and a non-text item gives an empty string, so positions stay aligned
// with field numbers.
std::vector<std::string> textList(const Value& v) {
  std::vector<std::string> out;
  for (const Value& i : v.items()) out.push_back(i.isText() ? i.string() : std::string());
  return out;
}

// Names of 20 characters or more show as ... followed by their last 20 characters; a 25-character
// path keeps characters 6 to 25.
std::string shortName(const std::string& out) {
  if (out.size() >= 20) return "..." + out.substr(out.size() - 20);
  return out;
}

}  // namespace

void _DBFCSV(const Value& tableArg, const Value& outArg, const Value& sepArg, const Value& condArg,
             const Value& messageArg, const Value& noHeaderArg, const Value& headersArg, const Value& quoteArg,
             const Value& leaveOutArg) {
  KOR_ROUTINE("_DBFCSV");
  std::string table, index;
  // The table argument is either a name or an array of name and index. Any other shape leaves both
  // empty.
  if (tableArg.isArray()) {
    if (tableArg.size() >= 1 && tableArg.at(0).isText()) table = tableArg.at(0).string();
    if (tableArg.size() >= 2 && tableArg.at(1).isText()) index = tableArg.at(1).string();
  } else if (tableArg.isText()) {
    table = tableArg.string();
  }
  table = layer::withoutSuffix(std::string(alltrim(table)), ".dbf");
  std::string out = outArg.isText() && !alltrim(outArg.str()).empty() ? std::string(alltrim(outArg.str()))
                                                                       : table + ".CSV";
  // Only the first character of the separator argument counts. An empty or non-text argument gives
  // ';'.
  char sep = sepArg.isText() && !sepArg.str().empty() ? sepArg.str()[0] : ';';
  bool noHeader = noHeaderArg.log();
  bool quote = quoteArg.log();
  std::vector<std::string> headers = textList(headersArg);
  std::vector<std::string> leaveOut;
  // Names to leave out are trimmed and upper-cased before being compared with field names.
  for (const std::string& n : textList(leaveOutArg)) leaveOut.push_back(upper(alltrim(n)));

  int previous = currentArea();
  Value exact = rt::setting(rt::Set::Exact);
  Value console = rt::setting(rt::Set::Console);
  rt::set(rt::Set::Exact, Value::logical(true));
  rt::set(rt::Set::Console, Value::logical(false));
  // The destructor puts Exact, Console and the previous area back on every return path, the early
  // returns below included.
  struct Restore {
    int area;
    Value exact, console;
    ~Restore() {
      rt::set(rt::Set::Exact, exact);
      rt::set(rt::Set::Console, console);
      selectArea(area);
    }
  } restore{previous, exact, console};

  // opened tells finish whether to close the area afterwards. Otherwise finish returns the record
  // pointer to keepRec.
  bool opened = ARQCONS(Value(table), index.empty() ? Value() : Value(index), Value(), Value(), Value(), Value("DbfCsv"));
  WorkArea* w = area();
  if (!w) return;
  int n = currentArea();
  uint32_t keepRec = w->recNo();
  w->goTop();

  std::string message;
  if (messageArg.isText())
    message = messageArg.string();
  else if (messageArg.isLogical() && messageArg.log())
    message = "Gerando arquivo " + shortName(out) + ", aguarde ...";
  int box = message.empty() ? 0 : layer::openBox({message}, "", -1);

  Condition cond;
  if (condArg.isText() && !alltrim(condArg.str()).empty()) cond = Condition(condArg);

  std::string path = plat::absolutePath(plat::nativePath(out));
  // The text goes to path plus .$$$, created anew each time, so the file at path stays untouched
  // until the rename.
  std::string scratch = path + ".$$$";
  plat::OpenResult o = plat::openFile(scratch, plat::Access::ReadWrite, plat::Share::Exclusive,
                                      plat::Disposition::CreateAlways);
  auto finish = [&]() {
    if (box) layer::closeBox(box);
    if (opened) closeArea(n);
    else if (WorkArea* again = area(n)) again->goTo(keepRec);
  };
  if (!o.ok()) {
    finish();
    layer::alert(std::string("Não foi possível criar o arquivo;"_cp) + path + ";dos error " + std::to_string(o.error),
                 {"Ok"});
    return;
  }
  Output file(o.handle);

  const int count = w->fieldCount();
  // kept is indexed from 1 like field numbers; slot 0 is unused.
  std::vector<bool> kept(static_cast<size_t>(count) + 1, true);
  for (int i = 1; i <= count; ++i)
    kept[i] = std::find(leaveOut.begin(), leaveOut.end(), w->field(i)->name) == leaveOut.end();
  if (!noHeader) {
    for (int i = 1; i <= count; ++i) {
      if (kept[i]) {
        // Header i is the caller's i-th text when one is given, else the field name. Either is
        // converted with oemToAnsi like the values.
        std::string h = static_cast<size_t>(i - 1) < headers.size() ? headers[i - 1] : w->field(i)->name;
        file.put(values::oemToAnsi(h));
      }
      // A field left out writes no separator of its own.
      if (kept[i] && i < count) file.put(sep);
    }
    file.put("\r\n");
  }
  // total is at least 1 so the percentage never divides by zero. With 200 records, the 50th gives
  // 25%.
  uint32_t total = std::max<uint32_t>(1, w->recCount());
  uint32_t done = 0;
  int lastPct = -1;
  bool cancelled = false;
  while (!w->eof() && !file.failed()) {
    ++done;
    int pct = static_cast<int>(static_cast<uint64_t>(done) * 100 / total);
    // The box is reopened only when the whole-number percentage changes.
    if (box && pct != lastPct) {
      lastPct = pct;
      layer::closeBox(box);
      box = layer::openBox({message + " " + std::to_string(pct) + "%"}, "", -1);
    }
    // The keyboard is looked at only every 256 records. An Esc (27) is taken out of the queue and
    // the user is asked before stopping.
    if ((done & 0xFF) == 0 && con::nextKey(con::kEvKeyboard) == 27) {
      con::inkey(con::Wait::none(), con::kEvKeyboard);
      // Choosing the second button stops the loop. What was written so far is still flushed and
      // renamed below.
      if (con::alert(std::string("Deseja realmente cancelar este procedimento ?"_cp), {std::string("Não"_cp), "Sim"}) == 2) {
        con::writeAt(std::min(con::maxRow(), con::row() + 1), 0, "Cancelado pelo usuario");
        cancelled = true;
        break;
      }
    }
    // Records that fail the condition write nothing but still count toward the percentage.
    if (cond.empty() || cond.test()) {
      for (int i = 1; i <= count; ++i) {
        if (kept[i]) {
          const dbf::FieldDesc* f = w->field(i);
          std::string t = cleaned(valueText(*f, w->getField(i)), sep);
          // Only character and memo fields are enclosed in double quotes, and only when quote is
          // set. cleaned has already removed any quote inside.
          bool quoted = quote && (f->type == 'C' || f->type == 'M');
          if (quoted) file.put('"');
          file.put(values::oemToAnsi(t));
          if (quoted) file.put('"');
        }
        if (kept[i] && i < count) file.put(sep);
      }
      file.put("\r\n");
    }
    w->skip(1);
  }
  // The text on disk before the scratch file takes the target's place.
  bool ok = file.flush() && plat::syncFile(o.handle) == plat::kOk;
  plat::closeFile(o.handle);
  // finish runs after the handle is closed and before any alert, so the box is gone when an alert
  // shows.
  finish();
  if (!ok) {
    plat::removeFile(scratch);
    layer::alert(std::string("Não foi possível gravar o arquivo;"_cp) + path, {"Ok"});
    return;
  }
  // The target is removed first, then renameDurably moves the scratch file in. When it fails and
  // renamed is false, the scratch file is removed.
  if (plat::fileExists(path)) plat::removeFile(path);
  bool renamed = false;
  if (int rc = plat::renameDurably(scratch, path, &renamed)) {
    if (!renamed) plat::removeFile(scratch);
    layer::alert(std::string("Não foi possível gravar o arquivo;"_cp) + path + ";dos error " + std::to_string(rc),
                 {"Ok"});
  }
  (void)cancelled;
}

// Formats the passed value, or the field's current one when none is passed, with the field's
// decimals, right-aligned to the field's width. With a width of 8, 12.50 becomes three blanks and
// 12.50. A longer text gives width asterisks; an unknown field or no area gives an empty string.
std::string STRFIELD(const Value& fieldArg, const Value& valueArg) {
  KOR_ROUTINE("STRFIELD");
  WorkArea* w = area();
  if (!w || !fieldArg.isText()) return "";
  int pos = w->fieldPos(upper(alltrim(fieldArg.str())));
  if (!pos) return "";
  const dbf::FieldDesc* f = w->field(pos);
  Value v = valueArg.isNil() ? w->getField(pos) : valueArg;
  std::string t = numberText(v.num(), f->dec);
  if (t.size() > f->len) return std::string(f->len, '*');
  return std::string(f->len - t.size(), ' ') + t;
}

Value GETFIELDS(const Value& names) {
  KOR_ROUTINE("GETFIELDS");
  Value out = Value::array();
  WorkArea* w = area();
  if (!w) return out;
  // Each text name matching a field gives a pair of the name as passed and the field's value.
  // Other names are left out, so the result can be shorter than the list.
  for (const Value& n : names.items()) {
    if (!n.isText()) continue;
    int pos = w->fieldPos(upper(alltrim(n.str())));
    if (pos) out.push(Value::array({n, w->getField(pos)}));
  }
  return out;
}

Value SETFIELDS(const Value& pairs) {
  KOR_ROUTINE("SETFIELDS");
  WorkArea* w = area();
  if (w)
    for (const Value& p : pairs.items()) {
      if (!p.isArray() || p.size() < 2 || !p.at(0).isText()) continue;
      int pos = w->fieldPos(upper(alltrim(p.at(0).str())));
      if (pos) w->putField(pos, p.at(1));
    }
  return Value::array();
}

}  // namespace kor::tables
