// Delimited text import: the normalised copy (TXTTRAN), the line table
// (_TXTDBF) and the import into a new table (_CSVDBF).
//
// The import streams: a first pass over the file finds the header, the
// widest value of each column and the file's code page; a second pass
// appends the records. The file is never held whole. A file the reader
// cannot take (no lines, a NUL byte, a line past the line width, a quote
// that never closes, more columns than a table holds) is refused with an
// alert that names the fault, and no table is left behind.
#include <algorithm>

#include "console/screen.h"
#include "console/color.h"
#include "host/paths.h"
#include "platform/platform.h"
#include "runtime/runtime.h"
#include "tables/csv.h"
#include "tables/engine/dbf.h"
#include "tables/layer.h"
#include "tables/tables.h"
#include "tables/tablesvc.h"
#include "values/charset.h"
#include "values/cp850.h"
#include "values/textform.h"

namespace kor::tables {

namespace {

constexpr char kSep = ';';
constexpr size_t kMaxFields = 2046;
constexpr uint32_t kBatch = 256;

// A file read from its start on each pass.
class Input {
 public:
  ~Input() {
    if (h_ != plat::kNoHandle) plat::closeFile(h_);
  }
  // 0, or the OS code of the failure (a folder is access denied, 5).
  int open(const std::string& path) {
    plat::FileInfo fi = plat::statPath(path);
    if (fi.exists && fi.isDir) return plat::kAccessDenied;
    plat::OpenResult r = plat::openFile(path, plat::Access::Read, plat::Share::DenyWrite, plat::Disposition::OpenExisting);
    if (!r.ok()) return r.error;
    h_ = r.handle;
    size_ = std::max<int64_t>(0, plat::fileSize(h_));
    return 0;
  }
  csv::LineReader reader(size_t maxLine) {
    off_ = 0;
    return csv::LineReader(
        [this](char* buf, int64_t n) -> int64_t {
          plat::IoResult io = plat::readAt(h_, off_, buf, n);
          if (!io.ok()) return -1;
          off_ += io.bytes;
          return io.bytes;
        },
        maxLine);
  }
  int64_t size() const { return size_; }

 private:
  plat::Handle h_ = plat::kNoHandle;
  int64_t off_ = 0;
  int64_t size_ = 0;
};

// Logical lines: a line whose quoted value does not close is joined with
// the next one (the line break read as a blank), as a spreadsheet writes a
// cell holding a line break.
class Records {
 public:
  Records(csv::LineReader r, size_t maxLine) : r_(std::move(r)), max_(maxLine) {}
  bool next(std::string& line, std::vector<std::string>& values) {
    if (!r_.next(line)) return false;
    start_ = r_.lineNo();
    std::string more;
    while (!csv::splitValues(line, kSep, values)) {
      if (!r_.next(more)) {
        if (r_.fault() == csv::Fault::None) fault_ = csv::Fault::UnclosedQuote;
        return false;
      }
      line += ' ';
      line += more;
      if (line.size() > max_) {
        fault_ = csv::Fault::LineTooLong;
        return false;
      }
    }
    return true;
  }
  csv::Fault fault() const { return fault_ != csv::Fault::None ? fault_ : r_.fault(); }
  uint64_t faultLine() const { return fault_ == csv::Fault::UnclosedQuote ? start_ : r_.lineNo(); }
  uint64_t consumed() const { return r_.consumed(); }

 private:
  csv::LineReader r_;
  size_t max_;
  csv::Fault fault_ = csv::Fault::None;
  uint64_t start_ = 0;
};

std::string str(uint64_t n) { return std::to_string(n); }

void tell(const std::string& message) { layer::alert(message, {"Ok"}); }

void tellOpenFailure(const std::string& name, int code) {
  tell(std::string("Não foi possível abrir o arquivo;"_cp) + name + ";dos error " + str(code));
}

void tellFault(const std::string& name, csv::Fault f, uint64_t line, size_t width) {
  switch (f) {
    case csv::Fault::NulByte:
      tell("O arquivo " + name + std::string(" não é um texto:;byte 0 na linha "_cp) + str(line));
      break;
    case csv::Fault::LineTooLong:
      tell("A linha " + str(line) + " do arquivo " + name + ";passa de " + str(width) + " caracteres");
      break;
    case csv::Fault::UnclosedQuote:
      tell("Aspas sem fechamento na linha " + str(line) + ";do arquivo " + name);
      break;
    case csv::Fault::ReadFailed:
      tell(std::string("Não foi possível ler o arquivo;"_cp) + name);
      break;
    case csv::Fault::None:
      break;
  }
}

enum class Charset { Oem, Ansi, Utf8 };

std::string toOem(std::string_view raw, Charset cs) {
  switch (cs) {
    case Charset::Utf8: return values::utf8ToOem(raw);
    case Charset::Ansi: return values::ansiToOem(raw);
    case Charset::Oem: break;
  }
  return std::string(raw);
}

// The accent mode, read against the file's own code page once its text is
// in code page 850: 4 and 7 (to plain letters) give plain letters; 3 and 8
// (to code page 850) keep the accented letters; the modes from code page
// 850 (1, 2, 5, 6) apply as they are.
std::string applyMode(std::string oem, int mode) {
  switch (mode) {
    case 4: case 7: return values::replaceAccents(oem, 1);
    case 1: case 2: case 5: case 6: return values::replaceAccents(oem, mode);
    default: return oem;
  }
}

// The bottom-row percentage of a long conversion.
class Progress {
 public:
  Progress(const char* label, int64_t total) : label_(label), total_(std::max<int64_t>(1, total)) {
    Value c = rt::getVar("CCORAVISO");
    attr_ = c.isText() ? con::firstAttr(c.str(), 0x07) : con::firstAttr("W/N", 0x07);
  }
  // `done` of the total in the half `half` (0 or 1) of the work.
  void show(int64_t done, int half) {
    int pct = static_cast<int>((half * 50) + std::min<int64_t>(50, done * 50 / total_));
    if (pct == last_) return;
    last_ = pct;
    std::string text = std::string(label_) + str(pct) + "%";
    text.resize(static_cast<size_t>(con::maxCol() + 1), ' ');
    con::writeAt(con::maxRow(), 0, text, attr_);
    con::refresh();
  }

 private:
  const char* label_;
  int64_t total_;
  uint8_t attr_;
  int last_ = -1;
};

bool validName(const std::string& n) {
  if (n.empty() || n.size() > 10 || !((n[0] >= 'A' && n[0] <= 'Z'))) return false;
  for (char c : n)
    if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_')) return false;
  return true;
}

// Field names from the header line (already in code page 850).
std::vector<std::string> headerNames(std::string h) {
  std::string kept;
  for (char ch : h) {
    unsigned char c = static_cast<unsigned char>(ch);
    if (c == '.' || c == '%' || c == 1 || c == 10 || c == 12 || c == 13 || (c >= 28 && c <= 31)) continue;
    kept.push_back(ch);
  }
  kept = values::replaceAccents(std::string(alltrim(kept)), 1);
  if (!kept.empty() && kept.back() == kSep) kept.pop_back();
  std::vector<std::string> parts;
  if (!csv::splitValues(kept, kSep, parts)) {
    // An unclosed quote in the header: its names are read plainly.
    parts.clear();
    size_t b = 0;
    for (size_t i = 0; i <= kept.size(); ++i)
      if (i == kept.size() || kept[i] == kSep) {
        parts.push_back(kept.substr(b, i - b));
        b = i + 1;
      }
  }
  std::vector<std::string> names;
  for (std::string p : parts) {
    std::string n;
    for (char c : p)
      if (c != '"' && c != '/') n.push_back(c);
    n = upper(alltrim(n));
    // Names the table cannot carry (empty, too long, with blanks or other
    // signs, not beginning with a letter, taken already) are numbered.
    bool taken = std::find(names.begin(), names.end(), n) != names.end();
    if (!validName(n) || taken) n = "CAMPO" + str(names.size());
    names.push_back(n);
  }
  return names;
}

// The column titles as the file gives them (for _CabecCSV).
Value titlesOf(const std::string& header) {
  Value list = Value::array();
  size_t b = 0;
  for (size_t i = 0; i <= header.size(); ++i)
    if (i == header.size() || header[i] == kSep) {
      std::string t;
      for (char c : header.substr(b, i - b))
        if (c != '"') t.push_back(c);
      list.push(Value(std::string(alltrim(t))));
      b = i + 1;
    }
  return list;
}

// What the first pass finds.
struct Survey {
  bool header = false;
  std::string headerRaw;
  size_t columns = 0;
  std::vector<size_t> widthRaw, widthUtf8;  // the widest value read as bytes / as UTF-8 in code page 850
  uint64_t dataLines = 0;
  Charset charset = Charset::Ansi;
};

bool survey(Input& in, size_t width, bool noHeader, Survey& s, const std::string& name, Progress& bar) {
  Records rec(in.reader(width), width);
  csv::CharsetProbe probe;
  std::string line;
  std::vector<std::string> vals;
  while (rec.next(line, vals)) {
    probe.see(line);
    bar.show(static_cast<int64_t>(rec.consumed()), 0);
    if (!noHeader && !s.header) {
      if (alltrim(line).empty()) continue;
      s.header = true;
      s.headerRaw = line;
      continue;
    }
    if (csv::onlySeparators(line, kSep)) continue;
    ++s.dataLines;
    if (vals.size() > s.widthRaw.size()) {
      s.widthRaw.resize(vals.size(), 0);
      s.widthUtf8.resize(vals.size(), 0);
    }
    s.columns = std::max(s.columns, vals.size());
    for (size_t i = 0; i < vals.size(); ++i) {
      const std::string& v = vals[i];
      s.widthRaw[i] = std::max(s.widthRaw[i], v.size());
      size_t u = v.size();
      for (unsigned char c : v)
        if (c >= 0x80) {
          u = values::isUtf8(v) ? values::utf8ToOem(v).size() : v.size();
          break;
        }
      s.widthUtf8[i] = std::max(s.widthUtf8[i], u);
    }
  }
  if (rec.fault() != csv::Fault::None) {
    tellFault(name, rec.fault(), rec.faultLine(), width);
    return false;
  }
  s.charset = probe.utf8() ? Charset::Utf8 : probe.oem() ? Charset::Oem : Charset::Ansi;
  return true;
}

// Removes the bytes a Windows-1252 header may carry that stand for nothing.
std::string dropStrayBytes(const std::string& raw) {
  std::string out;
  for (char ch : raw) {
    unsigned char c = static_cast<unsigned char>(ch);
    if (c == 129 || c == 141 || c == 143 || c == 144 || c == 157 || c == 160) continue;
    out.push_back(ch);
  }
  return out;
}

struct Target {
  std::string alias, file, result;
  int area = 0;
};

// Makes the new table (temporary, or named in the default folder).
bool makeTable(const std::vector<FieldDef>& defs, bool temp, const std::string& aliasArg, Target& t) {
  Value structure = Value::array();
  for (const FieldDef& d : defs)
    structure.push(Value::array({Value(d.name), Value(std::string(1, d.type)), Value(d.len), Value(d.dec)}));
  if (temp) {
    t.alias = DBCREATETEMP(structure, Value(), Value(), Value(), aliasArg.empty() ? Value() : Value(aliasArg));
    if (t.alias.empty()) return false;
    t.area = areaOf(t.alias);
    t.file = DBPATH(Value(t.alias));
    t.result = t.file;
    return t.area != 0;
  }
  std::string name = ARQTMP(Value("TM"));
  bool ok = false;
  rt::guard([&] { ok = createTable(name, defs); }, [](rt::ErrorRecord& e) { layer::logError(e); });
  if (!ok) return false;
  t.file = tablePath(name);
  OpenSpec s;
  s.file = name;
  s.alias = aliasArg.empty() ? upper(name) : aliasArg;
  s.shared = false;
  rt::guard([&] { t.area = openTable(s); }, [](rt::ErrorRecord& e) { layer::logError(e); });
  if (!t.area) {
    removeTableFiles(t.file);
    return false;
  }
  t.alias = area(t.area)->alias();
  t.result = upper(name);
  return true;
}

void dropTable(Target& t) {
  if (t.area) closeArea(t.area);
  t.area = 0;
  if (!t.file.empty()) removeTableFiles(t.file);
}

// The second pass: one record per data line.
bool load(Input& in, size_t width, bool noHeader, const Survey& s, int mode, Target& t, const std::string& name,
          Progress& bar) {
  WorkArea* w = area(t.area);
  if (!w) return false;
  const size_t fields = static_cast<size_t>(w->fieldCount());
  Records rec(in.reader(width), width);
  std::string line;
  std::vector<std::string> vals;
  std::vector<std::vector<std::string>> batch;
  batch.reserve(kBatch);
  bool headerSeen = noHeader;
  bool ok = true;
  auto flush = [&]() {
    if (batch.empty()) return true;
    bool appended = w->appendMany(static_cast<uint32_t>(batch.size()), [&](uint32_t i, uint32_t) {
      std::vector<std::pair<int, Value>> out;
      const auto& row = batch[i];
      for (size_t f = 0; f < row.size() && f < fields; ++f)
        if (!row[f].empty()) out.emplace_back(static_cast<int>(f + 1), Value(row[f]));
      return out;
    });
    batch.clear();
    return appended;
  };
  while (ok && rec.next(line, vals)) {
    bar.show(static_cast<int64_t>(rec.consumed()), 1);
    if (!headerSeen) {
      if (alltrim(line).empty()) continue;
      headerSeen = true;
      continue;
    }
    if (csv::onlySeparators(line, kSep)) continue;
    std::vector<std::string> row;
    row.reserve(std::min(vals.size(), fields));
    for (size_t i = 0; i < vals.size() && i < fields; ++i) row.push_back(applyMode(toOem(vals[i], s.charset), mode));
    batch.push_back(std::move(row));
    if (batch.size() == kBatch) ok = flush();
  }
  if (ok) ok = flush();
  if (ok && rec.fault() != csv::Fault::None) {
    tellFault(name, rec.fault(), rec.faultLine(), width);
    ok = false;
  }
  if (ok) ok = w->commit();
  return ok;
}

}  // namespace

std::string _CSVDBF(const Value& fileArg, const Value& widthArg, const Value& noHeaderArg, const Value& tempArg,
                    const Value& aliasArg, const Value& modeArg) {
  KOR_ROUTINE("_CSVDBF");
  std::string name = fileArg.isText() ? std::string(alltrim(fileArg.str())) : std::string();
  size_t width = 3900;
  if (widthArg.isNumber() && widthArg.num() >= 1)
    width = static_cast<size_t>(widthArg.num());
  else if (layer::globalIsNumber("_CSVWIDTH") && layer::globalNumber("_CSVWIDTH", 0) >= 1)
    width = static_cast<size_t>(layer::globalNumber("_CSVWIDTH", 3900));
  width = std::min<size_t>(width, 65534);
  bool noHeader = noHeaderArg.isLogical() && noHeaderArg.log();
  bool temp = !tempArg.isLogical() || tempArg.log();
  std::string alias = aliasArg.isText() ? upper(alltrim(aliasArg.str())) : std::string();
  int mode = modeArg.isNumber() ? static_cast<int>(modeArg.integer()) : 4;

  std::string screen = con::saveScreen();
  struct Restore {
    std::string& s;
    ~Restore() { con::restoreScreen(s); }
  } restore{screen};

  std::string path = plat::absolutePath(plat::nativePath(name));
  Input in;
  if (int code = in.open(path)) {
    tellOpenFailure(name, code);
    return "";
  }
  Progress bar("Convertendo ", in.size());
  Survey s;
  if (!survey(in, width, noHeader, s, name, bar)) return "";
  if ((!noHeader && !s.header) || (noHeader && s.dataLines == 0)) {
    // A file without a line that holds anything: no table is made.
    tell("O arquivo " + name + std::string(";não tem linhas com dados"_cp));
    return "";
  }
  std::vector<std::string> names;
  std::string headerOem;
  if (noHeader) {
    for (size_t i = 0; i < std::max<size_t>(1, s.columns); ++i) names.push_back("CAMPO" + str(i));
  } else {
    std::string raw = s.charset == Charset::Ansi ? dropStrayBytes(s.headerRaw) : s.headerRaw;
    headerOem = toOem(raw, s.charset);
    names = headerNames(headerOem);
    Value titles = rt::getVar("_CabecCSV");
    if (titles.isArray()) rt::assignVar("_CabecCSV", titlesOf(toOem(s.headerRaw, s.charset)));
  }
  if (names.size() > kMaxFields) {
    tell("O arquivo " + name + " tem " + str(names.size()) + std::string(" colunas;o máximo é 2046"_cp));
    return "";
  }
  std::vector<FieldDef> defs;
  uint64_t recLen = 1;
  for (size_t i = 0; i < names.size(); ++i) {
    const std::vector<size_t>& w = s.charset == Charset::Utf8 ? s.widthUtf8 : s.widthRaw;
    size_t len = i < w.size() ? w[i] : 0;
    if (len == 0) len = 10;
    defs.push_back(FieldDef{names[i], 'C', static_cast<int>(len), 0});
    recLen += len;
  }
  if (recLen > 65535) {
    tell("As colunas do arquivo " + name + " somam " + str(recLen - 1) + std::string(" caracteres;o máximo é 65534"_cp));
    return "";
  }
  int previous = currentArea();
  Target t;
  if (!makeTable(defs, temp, alias, t)) {
    dropTable(t);
    selectArea(previous);
    tell(std::string("Não foi possível criar a tabela para o arquivo;"_cp) + name);
    return "";
  }
  bool ok = false;
  rt::guard([&] { ok = load(in, width, noHeader, s, mode, t, name, bar); }, [](rt::ErrorRecord& e) { layer::logError(e); });
  if (!ok) {
    dropTable(t);
    selectArea(previous);
    return "";
  }
  if (temp) {
    selectArea(t.area);
    area(t.area)->goTop();
  } else {
    closeArea(t.area);
    selectArea(previous);
  }
  return t.result;
}

std::string TXTTRAN(const Value& fileArg) {
  KOR_ROUTINE("TXTTRAN");
  std::string name = fileArg.isText() ? std::string(alltrim(fileArg.str())) : std::string();
  int box = layer::openBox({"Tratando arquivo..."}, "", -1);
  struct Close {
    int id;
    ~Close() { layer::closeBox(id); }
  } close{box};
  std::string path = plat::absolutePath(plat::nativePath(name));
  Input in;
  if (int code = in.open(path)) {
    tellOpenFailure(name, code);
    return name;
  }
  std::string folder = os::folderOf(path, false, os::nativeStyle());
  std::string out = ARQTMP(Value(), Value(folder)) + ".TXT";
  plat::OpenResult o = plat::openFile(out, plat::Access::ReadWrite, plat::Share::Exclusive, plat::Disposition::CreateNew);
  if (!o.ok()) {
    tellOpenFailure(out, o.error);
    return name;
  }
  // Lines are copied with CR LF ends; a NUL byte or a failed read ends the
  // copy where it is, as a failed read always did.
  csv::LineReader r = in.reader(SIZE_MAX / 2);
  std::string line, chunk;
  int64_t at = 0;
  bool failed = false;
  auto write = [&](bool force) {
    if (chunk.size() < (1 << 16) && !force) return;
    plat::IoResult io = plat::writeAt(o.handle, at, chunk.data(), static_cast<int64_t>(chunk.size()));
    if (!io.ok()) failed = true;
    at += static_cast<int64_t>(chunk.size());
    chunk.clear();
  };
  while (!failed && r.next(line)) {
    chunk += line;
    chunk += "\r\n";
    write(false);
  }
  write(true);
  plat::closeFile(o.handle);
  if (failed) {
    plat::removeFile(out);
    tellOpenFailure(out, plat::kWriteFault);
    return name;
  }
  return out;
}

std::string _TXTDBF(const Value& fileArg, const Value& widthArg, const Value& blankFirst) {
  KOR_ROUTINE("_TXTDBF");
  std::string name = fileArg.isText() ? std::string(alltrim(fileArg.str())) : std::string();
  size_t width = widthArg.isNumber() && widthArg.num() >= 1 ? static_cast<size_t>(widthArg.num()) : 3900;
  width = std::min<size_t>(width, 65534);
  std::string path = plat::absolutePath(plat::nativePath(name));
  Input in;
  if (int code = in.open(path)) {
    tellOpenFailure(name, code);
    return "";
  }
  Value structure = Value::array({Value::array({Value("TEXTO"), Value("C"), Value(static_cast<int>(width)), Value(0)})});
  std::string alias = DBCREATETEMP(structure);
  if (alias.empty()) return "";
  WorkArea* w = area(areaOf(alias));
  std::string saved = con::saveScreen();
  bool ok = true;
  if (blankFirst.log()) ok = w->append();
  // Lines longer than the width are wrapped, at a blank where one is.
  csv::LineReader r = in.reader(64u << 20);
  std::string line;
  Progress bar("Lendo ", in.size());
  while (ok && r.next(line)) {
    bar.show(static_cast<int64_t>(r.consumed()) * 2, 0);
    std::string_view rest = line;
    for (;;) {
      size_t take = rest.size();
      bool atBlank = false;
      if (take > width) {
        size_t blank = rest.substr(0, width + 1).find_last_of(' ');
        atBlank = blank != std::string_view::npos && blank > 0;
        take = atBlank ? blank : width;
      }
      std::string piece(rest.substr(0, take));
      ok = w->append([&](uint32_t) { return std::vector<std::pair<int, Value>>{{1, Value(piece)}}; });
      rest.remove_prefix(take);
      if (atBlank) rest.remove_prefix(std::min(rest.size(), rest.find_first_not_of(' ')));
      if (!ok || rest.empty()) break;
    }
  }
  con::restoreScreen(saved);
  if (!ok || r.fault() != csv::Fault::None) {
    if (r.fault() != csv::Fault::None) tellFault(name, r.fault(), r.lineNo(), 64u << 20);
    std::string file = w->path();
    closeArea(areaOf(alias));
    removeTableFiles(file);
    return "";
  }
  w->goTop();
  return alias;
}

}  // namespace kor::tables
