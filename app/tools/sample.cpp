// The sample data the README's first command, the tests and the benchmark
// run clasupd on, written with the project's own table engine.
//
// In the root folder it makes:
//   VELTAR/RICLAS.DBF (+ .FPT, RICLAS.ntx)    the NCM classification table,
//                                             indexed by NCM
//   VELTAR/RICLA9.DBF (+ RICLA9.ntx)          earlier audit records, sealed,
//                                             indexed by NCM+DTOS(DATA)+HORA
//   GECEX269.DBF                              the tariff: changed, unchanged
//                                             and new codes, text fields
//   WINDOWS/KORVO.INI                         [VELTAR] CAMINHO=<folder>/VELTAR
// Everything is derived from the seed, so two runs give the same tables.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "expr/expr.h"
#include "app/tools/sample.h"
#include "host/paths.h"
#include "platform/crypto.h"
#include "platform/platform.h"
#include "runtime/runtime.h"
#include "tables/engine.h"
#include "tables/engine/indexes.h"
#include "values/textform.h"

namespace kor::app {

namespace {

using namespace kor;
using tables::FieldDef;

// A linear congruential generator over a 64-bit state. Every table's content comes from one
// instance seeded with `o.seed`, so the same seed and options give the same tables, and adding or
// reordering any draw shifts every value drawn after it.
struct Rng {
  uint64_t s;
  uint32_t next() {
    s = s * 6364136223846793005ull + 1442695040888963407ull;
    // The state wraps modulo 2^64 through unsigned overflow, and the top 31 bits are returned, so
    // results lie in 0..2^31-1.
    return static_cast<uint32_t>(s >> 33);
  }
  // n must be positive, because n = 0 divides by zero. For example, upTo(13) gives 0..12, which
  // matches the indexes of kRates.
  int upTo(int n) { return static_cast<int>(next() % static_cast<uint32_t>(n)); }
  // chance(0) is always false and chance(100) or more is always true.
  bool chance(int percent) { return upTo(100) < percent; }
};

const char* kWords[] = {"Cavalos", "reprodutores", "de raça pura", "Bovinos", "vivos", "Carnes", "frescas",
                        "refrigeradas", "Peixes", "Leite", "creme", "Café", "não torrado", "Chá", "Trigo",
                        "Milho", "Arroz", "Açúcar", "Cacau", "Máquinas", "Aparelhos", "Partes", "Outros",
                        "Outras", "de ferro", "de aço", "Ligas", "Tecidos", "algodão", "Calçados"};

std::string cp(const char* utf8) {
  // The sample's texts are written in UTF-8 here and stored in CP850.
  std::string out;
  for (size_t i = 0; utf8[i];) {
    unsigned char c = static_cast<unsigned char>(utf8[i]);
    char32_t u = c;
    // The lead byte gives the number of continuation bytes. For "ç" (0xC3 0xA7): extra=1, u = 0xC3
    // & 0x1F = 0x03, then (0x03<<6) | 0x27 = 0xE7.
    int extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
    if (extra) u = c & (0x3F >> extra);
    for (int k = 1; k <= extra; ++k) u = (u << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
    i += 1 + extra;
    // A negative result means the character has no CP850 byte, and it is stored as '?'.
    int b = cp850FromUnicode(u);
    out += static_cast<char>(b < 0 ? '?' : b);
  }
  return out;
}

std::string description(Rng& r) {
  std::string d;
  // Each description has 3 to 8 words separated by single spaces, and each word is converted to
  // CP850.
  int n = 3 + r.upTo(6);
  for (int i = 0; i < n; ++i) {
    if (!d.empty()) d += ' ';
    d += cp(kWords[r.upTo(static_cast<int>(sizeof kWords / sizeof *kWords))]);
  }
  return d;
}

std::string ncmCode(int i) {
  // Spread the codes over the chapters 01 to 97 in ascending order.
  int chapter = 1 + i * 96 / 1000000 % 97;
  char buf[16];
  // The multiplication is done in 64 bits because i*7919 exceeds the int range for large i.
  std::snprintf(buf, sizeof buf, "%02d%06d", chapter, static_cast<int>(static_cast<int64_t>(i) * 7919 % 1000000));
  return buf;
}

// Splits the first 8 characters with points: "01000000" becomes "0100.00.00".
std::string dotted(const std::string& code) { return code.substr(0, 4) + "." + code.substr(4, 2) + "." + code.substr(6, 2); }

std::string rate(Rng& r) {
  static const double kRates[] = {0, 2, 3.25, 5, 7.6, 9.65, 10, 12, 14, 16, 18, 20, 35};
  return numberText(kRates[r.upTo(13)], 2);
}

// Days are capped at 28, so every year 2015..2021 and month pair gives a valid date.
int32_t dayOf(Rng& r) { return julianFromYmd(2015 + r.upTo(7), 1 + r.upTo(12), 1 + r.upTo(28)); }

struct SampleFailure {
  std::string what;
};

// The throw unwinds to makeSample, the only place that catches SampleFailure.
[[noreturn]] void die(const std::string& what) { throw SampleFailure{what}; }

// Builds an index file over the area's records and keeps it attached.
void index(tables::WorkArea& a, const std::string& file, const std::string& key) {
  tables::IndexSpec ix;
  ix.file = file;
  ix.key = key;
  // The index is built before any record is appended. The appends that follow run with this order
  // attached to the area.
  auto order = tables::NtxOrder::create(a, ix);
  if (!order) die("cannot build " + file);
  a.attachOrder(std::move(order));
}

void put(tables::WorkArea& a, const char* field, const Value& v) {
  // A position of 0 means the name is not a field of the table. That case, like a refused write,
  // aborts the whole sample.
  int pos = a.fieldPos(field);
  if (pos == 0 || !a.putField(pos, v)) die(std::string("cannot write ") + field);
}

SampleSummary writeSample(const std::string& folder, const SampleOptions& o) {
  std::string root = plat::absolutePath(folder);
  const int codes = o.codes;
  const int tariff = o.tariff;
  const int audit = o.audit;
  Rng rng{o.seed};

  std::string product = os::dirFile(root, "VELTAR", os::nativeStyle());
  std::string windows = os::dirFile(root, "WINDOWS", os::nativeStyle());
  plat::makeDirs(product);
  plat::makeDirs(windows);
  // Installed before any table is created or opened.
  rt::install(expr::module());
  rt::install(tables::engineModule());

  // Each entry gives name, type, length and decimals. Fields that are never put, such as FIM_* and
  // INCLUSAO, stay blank.
  const std::vector<FieldDef> riclas = {
      {"NCM", 'C', 8, 0},        {"EX", 'C', 3, 0},         {"DESCRICAO", 'C', 200, 0}, {"UNIDADE", 'C', 4, 0},
      {"II", 'N', 6, 2},         {"IPI", 'N', 6, 2},        {"PIS", 'N', 6, 2},         {"COFINS", 'N', 6, 2},
      {"INICIO_II", 'D', 8, 0},  {"FIM_II", 'D', 8, 0},     {"INICIO_IPI", 'D', 8, 0},  {"FIM_IPI", 'D', 8, 0},
      {"INICIO_PIS", 'D', 8, 0}, {"FIM_PIS", 'D', 8, 0},    {"INICIO_COF", 'D', 8, 0},  {"FIM_COF", 'D', 8, 0},
      {"FIM", 'D', 8, 0},        {"INCLUSAO", 'D', 8, 0},   {"ALTERACAO", 'D', 8, 0},   {"ATUALIZADO", 'C', 8, 0},
      {"VIGENCIA", 'D', 8, 0},   {"ANTIDUMP", 'L', 1, 0},   {"QTDE_EST", 'N', 12, 3},   {"OBS", 'M', 10, 0},
  };
  const std::vector<FieldDef> ricla9 = {
      {"DATA", 'D', 8, 0},   {"HORA", 'C', 8, 0},   {"TERMINAL", 'C', 15, 0}, {"USUARIO", 'C', 20, 0},
      {"MODO", 'C', 1, 0},   {"NCM", 'C', 8, 0},    {"TABELA", 'C', 10, 0},   {"CAMPO", 'C', 10, 0},
      {"EX", 'C', 3, 0},     {"ANTES", 'C', 100, 0}, {"DEPOIS", 'C', 100, 0}, {"CHAVE", 'C', 32, 0},
  };
  // The tariff as delivered: every field is text.
  const std::vector<FieldDef> gecex = {
      {"NCM", 'C', 10, 0},       {"DESCRICAO", 'C', 200, 0}, {"UNIDADE", 'C', 4, 0},     {"II", 'C', 10, 0},
      {"IPI", 'C', 10, 0},       {"PIS", 'C', 10, 0},        {"COFINS", 'C', 10, 0},     {"INICIO_II", 'C', 10, 0},
      {"VIGENCIA", 'C', 10, 0},  {"ANTIDUMP", 'C', 5, 0},    {"QTDE_EST", 'C', 15, 0},   {"OBS", 'C', 120, 0},
      {"FONTE", 'C', 20, 0},
  };

  std::string riclasPath = os::dirFile(product, "RICLAS.DBF", os::nativeStyle());
  std::string ricla9Path = os::dirFile(product, "RICLA9.DBF", os::nativeStyle());
  std::string gecexPath = os::dirFile(root, "GECEX269.DBF", os::nativeStyle());
  if (!tables::createTable(riclasPath, riclas) || !tables::createTable(ricla9Path, ricla9) ||
      !tables::createTable(gecexPath, gecex))
    die("cannot create the tables");

  // RICLAS: `codes` records in code order.
  struct Row {
    std::string ncm, desc, unit, ii, ipi, pis, cofins;
    int32_t inicio, vigencia;
    bool antidump;
    double qtde;
    std::string obs;
  };
  // The generated rows are kept so that the audit records and the tariff reuse the same codes and
  // values.
  std::vector<Row> rows;
  tables::OpenSpec spec;
  spec.file = riclasPath;
  // Opened exclusively. The same spec is reused for RICLA9 and GECEX269, and only `file` changes.
  spec.shared = false;
  if (!tables::openTable(spec)) die("cannot open RICLAS");
  tables::WorkArea& ric = *tables::area();
  // The product's indexes: RICLAS by code, RICLA9 by code, date and time.
  index(ric, os::dirFile(product, "RICLAS.ntx", os::nativeStyle()), "NCM");
  for (int i = 0; i < codes; ++i) {
    // Codes are spaced evenly: with codes=1000 the step is 999, so i=0 gives ncmCode(1) and i=1
    // gives ncmCode(1000). Braced initialisers evaluate left to right, which fixes the order of
    // the rng draws.
    Row r{ncmCode(i * (1000000 / (codes + 1)) + 1), description(rng), rng.chance(50) ? "KG" : "UN",
          rate(rng), rate(rng), rate(rng), rate(rng), dayOf(rng), dayOf(rng), rng.chance(10),
          static_cast<double>(rng.upTo(100000)) / 1000.0, ""};
    if (rng.chance(30)) r.obs = cp("Observação ") + std::to_string(i) + "\r\n" + cp("segunda linha");
    rows.push_back(r);
    if (!ric.append()) die("append RICLAS");
    put(ric, "NCM", Value(r.ncm));
    // EX is drawn here and not kept in Row, so the tariff never carries it.
    put(ric, "EX", Value(rng.chance(10) ? "001" : ""));
    put(ric, "DESCRICAO", Value(r.desc));
    put(ric, "UNIDADE", Value(r.unit));
    put(ric, "II", valNumber(r.ii));
    put(ric, "IPI", valNumber(r.ipi));
    put(ric, "PIS", valNumber(r.pis));
    put(ric, "COFINS", valNumber(r.cofins));
    put(ric, "INICIO_II", Value::date(r.inicio));
    put(ric, "VIGENCIA", Value::date(r.vigencia));
    put(ric, "ANTIDUMP", Value::logical(r.antidump));
    put(ric, "QTDE_EST", Value::number(r.qtde, 3));
    put(ric, "ATUALIZADO", Value("01/06/21"));
    if (!r.obs.empty()) put(ric, "OBS", Value::memo(r.obs));
  }
  ric.commit();
  tables::closeArea();

  // RICLA9: earlier audit records, each sealed with its check key.
  spec.file = ricla9Path;
  if (!tables::openTable(spec)) die("cannot open RICLA9");
  tables::WorkArea& r9 = *tables::area();
  index(r9, os::dirFile(product, "RICLA9.ntx", os::nativeStyle()), "NCM+DTOS(DATA)+HORA");
  // The `!rows.empty()` guard matters when codes is 0: upTo(0) would then divide by zero, so no
  // audit record is written.
  for (int i = 0; i < audit && !rows.empty(); ++i) {
    const Row& r = rows[static_cast<size_t>(rng.upTo(static_cast<int>(rows.size())))];
    int32_t day = julianFromYmd(2021, 1 + rng.upTo(5), 1 + rng.upTo(28));
    // The hour falls between 08:00:00 and 16:59:59. (8*3600 + 32399)*1000 = 61199000 ms is the
    // largest value, which fits in an int.
    std::string hora = timeText((8 * 3600 + rng.upTo(9 * 3600)) * 1000);
    std::string terminal = "PC0" + std::to_string(1 + rng.upTo(4));
    std::string user = rng.chance(50) ? "ana" : "operador";
    std::string campo = rng.chance(50) ? "II" : "IPI";
    // Values 0..19 with two decimals. The loop below turns their decimal point into a comma.
    std::string antes = numberText(rng.upTo(20), 2), depois = numberText(rng.upTo(20), 2);
    for (auto* s : {&antes, &depois})
      for (char& c : *s)
        if (c == '.') c = ',';
    if (!r9.append()) die("append RICLA9");
    put(r9, "DATA", Value::date(day));
    put(r9, "HORA", Value(hora));
    put(r9, "TERMINAL", Value(terminal));
    put(r9, "USUARIO", Value(user));
    put(r9, "MODO", Value("6"));
    put(r9, "NCM", Value(r.ncm));
    put(r9, "TABELA", Value("RICLAS"));
    put(r9, "CAMPO", Value(campo));
    put(r9, "ANTES", Value(antes));
    put(r9, "DEPOIS", Value(depois));
    // The key covers the written values in this exact order plus the new record's number from
    // recNo(). Changing DEPOIS or CHAVE afterwards, as the verify test does, breaks the match for
    // that record.
    std::string sealed = dateToText(DateTime{day}, "dd/mm/yy") + hora + terminal + user + "6" + r.ncm + campo +
                         antes + depois + "VELTAR" + std::to_string(r9.recNo());
    put(r9, "CHAVE", Value(plat::md5Hex(sealed)));
  }
  r9.commit();
  tables::closeArea();

  // The tariff: most codes again (a part of them with changed fields), some
  // new codes, a few records without a code, the codes written with points.
  spec.file = gecexPath;
  if (!tables::openTable(spec)) die("cannot open GECEX269");
  tables::WorkArea& g = *tables::area();
  // New codes count down from ncmCode(999999) in steps of 37, so they do not follow the existing
  // codes.
  int newCodes = 0;
  for (int i = 0; i < tariff; ++i) {
    if (!g.append()) die("append GECEX269");
    // Records 13, 110, 207 and so on are appended but left blank and draw nothing from the rng.
    // rows[13] therefore never appears in the tariff.
    if (i % 97 == 13) continue;  // no code: counted by the progress bar, nothing changes
    // Short-circuit: past the end of rows a record is always new, and no chance is drawn. This
    // also keeps rows[i] below in range.
    bool isNew = i >= static_cast<int>(rows.size()) || rng.chance(o.newPercent);
    Row r;
    if (isNew) {
      r = Row{ncmCode(1000000 - 1 - newCodes * 37), description(rng), "UN", rate(rng), rate(rng), rate(rng),
              rate(rng), dayOf(rng), dayOf(rng), false, 0, ""};
      ++newCodes;
    } else {
      // The copy is changed and the stored rows are not, so RICLAS keeps the old values.
      r = rows[static_cast<size_t>(i)];
      // Each audited field changes with the given chance; the description
      // (written without audit) a third as often.
      if (rng.chance(o.changePercent)) r.ii = rate(rng);
      if (rng.chance(o.changePercent)) r.ipi = rate(rng);
      if (rng.chance(o.changePercent)) r.pis = rate(rng);
      if (rng.chance(o.changePercent)) r.cofins = rate(rng);
      // Integer division: changePercent 10 gives 3, and any value below 3 never changes the
      // description.
      if (rng.chance(o.changePercent / 3)) r.desc = description(rng);
      if (rng.chance(o.changePercent)) r.vigencia = dayOf(rng);
      if (rng.chance(o.changePercent)) r.antidump = !r.antidump;
      if (rng.chance(o.changePercent)) r.qtde = static_cast<double>(rng.upTo(100000)) / 1000.0;
    }
    auto comma = [](std::string s) {
      for (char& c : s)
        if (c == '.') c = ',';
      return s;
    };
    // About 70% of codes are written dotted, for example "0100.00.00", and the rest as eight
    // digits.
    put(g, "NCM", Value(rng.chance(70) ? dotted(r.ncm) : r.ncm));
    put(g, "DESCRICAO", Value(r.desc));
    put(g, "UNIDADE", Value(r.unit));
    put(g, "II", Value(comma(r.ii)));
    put(g, "IPI", Value(comma(r.ipi)));
    put(g, "PIS", Value(comma(r.pis)));
    put(g, "COFINS", Value(comma(r.cofins)));
    // The two date fields use different year widths, and ANTIDUMP mixes ".T." and "F", so the
    // tariff holds varied text forms.
    put(g, "INICIO_II", Value(dateToText(DateTime{r.inicio}, "dd/mm/yy")));
    put(g, "VIGENCIA", Value(dateToText(DateTime{r.vigencia}, "dd/mm/yyyy")));
    put(g, "ANTIDUMP", Value(r.antidump ? ".T." : "F"));
    put(g, "QTDE_EST", Value(comma(numberText(r.qtde, 3))));
    put(g, "FONTE", Value("GECEX 269/2021"));
  }
  g.commit();
  tables::closeArea();

  // The INI lines end in CRLF. CAMINHO holds the absolute product folder.
  std::string ini = "[VELTAR]\r\nCAMINHO=" + product + "\r\n";
  if (plat::writeWholeFile(os::dirFile(windows, "KORVO.INI", os::nativeStyle()), ini) != 0) die("cannot write KORVO.INI");
  SampleSummary sum;
  sum.root = root;
  sum.product = product;
  sum.windows = windows;
  sum.tariffFile = gecexPath;
  sum.codes = codes;
  sum.audit = audit;
  sum.tariff = tariff;
  sum.newCodes = newCodes;
  return sum;
}

}  // namespace

// Returns an empty string on success and fills `summary` only then; a null `summary` is allowed.
// On failure it returns the message, and exceptions other than SampleFailure propagate.
std::string makeSample(const std::string& folder, const SampleOptions& options, SampleSummary* summary) {
  try {
    SampleSummary s = writeSample(folder, options);
    if (summary) *summary = s;
    return "";
  } catch (const SampleFailure& f) {
    // Closes any area still open when die interrupted a table midway.
    tables::closeAll();
    return f.what;
  }
}

}  // namespace kor::app
