// The spreadsheet routines, over the automation calls.
#include "office/spreadsheet.h"

#include <algorithm>

#include "office/dialog.h"
#include "console/progress.h"
#include "errors/errorlog.h"
#include "host/paths.h"
#include "office/automation.h"
#include "office/excelapp.h"
#include "office/refs.h"
#include "os/automation.h"
#include "platform/clipboard.h"
#include "platform/platform.h"
#include "platform/processes.h"
#include "runtime/runtime.h"
#include "tables/engine.h"
#include "tables/engine/workarea.h"
#include "tables/tables.h"
#include "values/charset.h"
#include "values/convert.h"
#include "values/cp850.h"

namespace kor::office {

namespace {

// State shared by every routine below for the whole run; resetSpreadsheets clears it.
struct State {
  Value running;        // the application started in this run ("attached" again by EXCELNEW)
  std::string version;  // EXTENSAOPLAN's version, read once per run
  // Set before the query is made, so a query that fails is not repeated and the version stays
  // empty.
  bool versionRead = false;
};
// A function-local static, so all the routines here share one instance.
State& state() {
  static State s;
  return s;
}

std::string progId() {
  // The runtime variable EXCELAPPLICATION overrides the ProgID only when it is non-empty text.
  Value v = rt::getVar("EXCELAPPLICATION");
  return v.isText() && !v.str().empty() ? v.string() : "Excel.Application";
}

// Runs an automation step; a failure is logged and false returned.
bool attempt(const std::function<void()>& step, rt::ErrorRecord* failure = nullptr) {
  // The error handler logs the record and copies it into `failure` when the caller asked for it;
  // the result is rt::guard's.
  return rt::guard(step, [&](rt::ErrorRecord& e) {
    err::GRAVAERROLOG(e);
    if (failure) *failure = e;
  });
}

bool excelRunning() {
  // Names are uppercased before comparing, so any casing of EXCEL.EXE counts.
  for (const plat::ProcessInfo& p : plat::listProcesses()) {
    std::string n = p.name;
    for (char& c : n) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (n == "EXCEL.EXE") return true;
  }
  return false;
}

void endExcelProcesses() {
  for (const plat::ProcessInfo& p : plat::listProcesses()) {
    std::string n = p.name;
    for (char& c : n) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (n == "EXCEL.EXE") plat::terminateProcess(p.pid);
  }
  // The remembered application died with the processes, so EXCELNEW must create a new one instead
  // of returning it.
  state().running = Value();
}


// The text before the last slash or backslash: "C:\a\b.xls" gives "C:\a", and a bare name gives
// "".
std::string folderOfPath(const std::string& path) {
  size_t cut = path.find_last_of("/\\");
  return cut == std::string::npos ? std::string() : path.substr(0, cut);
}

std::string extensionOf(const std::string& path) {
  size_t dot = path.find_last_of('.'), cut = path.find_last_of("/\\");
  // A dot counts only after the last separator, so "dir.v\file" has no extension; the result keeps
  // its dot, as in ".xls".
  if (dot == std::string::npos || (cut != std::string::npos && dot < cut)) return "";
  return path.substr(dot);
}

// A range argument: a text as it is, {col1, row1, col2, row2} as its text.
std::string rangeText(const Value& r) {
  // Corners missing from the list are nil and repeat the first corner in XLSRANGE, which is not
  // absolute here.
  if (r.isArray()) return XLSRANGE(r.at(0), r.at(1), r.at(2), r.at(3));
  return r.string();
}


}  // namespace

// --- the application --------------------------------------------------------------

Value EXCELNEW(bool showMessage) {
  KOR_ROUTINE("EXCELNEW");
  std::optional<MessageScope> message;
  // The message is held in an optional, so it can be closed before the error dialog.
  if (showMessage) message.emplace("Iniciando MS-Excel..."_cp);
  // An application already created in this run is returned, so every routine shares one instance.
  if (state().running.isObject()) return state().running;
  std::string id = progId();
  Value app;
  std::string why;
  // A creation error is caught here rather than propagated, and its description is kept for the
  // message.
  rt::guard([&] { app = os::CRIAOBJETO(id, false); }, [&](rt::ErrorRecord& e) { why = e.description; });
  if (!app.isObject()) {
    message.reset();
    // When the guard reported nothing, the reason comes from os::lastCreateFailure.
    if (why.empty()) why = os::lastCreateFailure();
    ask(Value(std::string("Erro! Excel não disponível ["_cp) + why + "]"));
    return Value();
  }
  // The new application is remembered for later calls, until Quit, endExcelProcesses or
  // resetSpreadsheets.
  state().running = app;
  return app;
}

bool NOVAPLANILHA(Value& app, Value& book, Value& sheet) {
  KOR_ROUTINE("NOVAPLANILHA");
  // Loops only on "Tentar novamente"; every other answer returns false.
  for (;;) {
    app = EXCELNEW();
    if (!app.isObject()) return false;
    // Workbooks.Add creates the book, and its sheet is read from ActiveSheet.
    if (attempt([&] {
          book = autoGet(autoGet(app, "Workbooks"), "Add");
          sheet = autoGet(app, "ActiveSheet");
        }))
      return true;
    // The third button is offered only while an EXCEL.EXE process exists, so choice 3 is possible
    // only then.
    std::vector<std::string> buttons{"Tentar novamente", "Cancelar"};
    bool running = excelRunning();
    if (running) buttons.push_back(std::string("Forçar finalização do Excel"_cp));
    int choice = ask(Value("Erro!;Ao criar nova instancia do Microsoft Excel;Verifique se o Excel esta aberto"),
                                buttons);
    if (choice == 1) continue;
    // Processes are ended only after the second dialog is answered with "Confirma" (choice 1).
    if (choice == 3 &&
        ask(Value("Finalizar o Microsoft Excel;Ao forçar a finalização deste aplicativo voce pode perder que ainda não foram salvos"_cp),
                       {std::string("Confirma"), std::string("Desistir")}) == 1)
      endExcelProcesses();
    // Every path out of the dialog except a retry clears app and returns false, even after the
    // processes were ended.
    app = Value();
    return false;
  }
}

bool ABREPLANILHA(const std::string& file, Value& app, Value& book, Value& sheet, bool readOnly) {
  KOR_ROUTINE("ABREPLANILHA");
  MessageScope message("Abrindo planilha ...");
  std::string full = os::_TRUENAME(file);
  // Only choice 1 checks again; any other answer leaves the loop with the path unchanged.
  while (!plat::fileExists(full)) {
    int choice = ask(Value(std::string("Atenção!;Arquivo ;"_cp) + file + std::string("; não encontrado!"_cp)),
                                {std::string("Tentar novamente"), std::string("Cancelar")});
    if (choice != 1) break;
  }
  // The shared application and a new workbook are obtained first; book and sheet are then replaced
  // by the opened file.
  if (!NOVAPLANILHA(app, book, sheet)) return false;
  return attempt([&] {
    // The second Open argument is left nil, and the third passes the read-only flag.
    book = autoGet(autoGet(app, "Workbooks"), "Open", {Value(full), Value(), Value::logical(readOnly)});
    sheet = autoGet(app, "ActiveSheet");
  });
}

// The Part repeats without end while the application stays unavailable;
// here each failed start asks "Tentar novamente" or "Cancelar", and
// Cancelar (or Esc) ends with false.
bool ABREMODELOEXCEL(const std::string& templ, const std::string& destination, Value& app, Value& book, Value& sheet,
                     bool readOnly, bool old97) {
  KOR_ROUTINE("ABREMODELOEXCEL");
  MessageScope message("Abrindo planilha ...");
  std::string model = os::_TRUENAME(templ);
  std::string dest, destExt;
  // The destination is resolved once and its folder created before the loop, so retries reuse it.
  if (!destination.empty()) {
    dest = os::_TRUENAME(destination);
    plat::makeDirs(folderOfPath(dest));
    destExt = extensionOf(dest);
  }
  // "Tentar novamente" answers restart from this point with `continue`.
  for (;;) {
    while (!plat::fileExists(model)) {
      int choice = ask(Value(std::string("Atenção!;Arquivo modelo;"_cp) + templ + std::string("; não encontrado!"_cp)),
                                  {std::string("Tentar novamente"), std::string("Cancelar")});
      if (choice != 1) break;
    }
    app = EXCELNEW();
    if (!app.isObject()) {
      int choice = ask(Value("Erro!;Excel não disponível"_cp),
                                  {std::string("Tentar novamente"), std::string("Cancelar")});
      if (choice == 1) continue;
      return false;
    }
    if (!dest.empty()) {
      // A destination without an extension takes EXTENSAOPLAN's, which depends on the
      // application's version.
      if (destExt.empty()) dest += EXTENSAOPLAN(app);
      if (plat::fileExists(dest)) {
        // removeFile returns a nonzero code on failure; that code is shown in the message.
        if (int e = plat::removeFile(dest)) {
          int choice = ask(Value("Erro!;Erro do DOS " + std::to_string(e) + ";(" + dest + ")"),
                                      {std::string("Tentar novamente"), std::string("Cancelar")});
          if (choice == 1) continue;
          return false;
        }
      }
    }
    bool opened = attempt([&] {
      book = autoGet(autoGet(app, "Workbooks"), "Open", {Value(model), Value(), Value::logical(readOnly)});
    });
    // A failed Open, or one that gives no object, returns false without a dialog.
    if (!opened || !book.isObject()) return false;
    return attempt([&] {
      sheet = autoGet(app, "ActiveSheet");
      if (!dest.empty()) {
        // With old97 set, SaveAs receives 56 as its second argument.
        if (old97) autoGet(book, "SaveAs", {Value(dest), Value(56)});
        else autoGet(book, "SaveAs", {Value(dest)});
      }
    });
  }
}

bool XLSSALVARCOMO(const Value& book, const std::string& file, bool quit, bool old97) {
  KOR_ROUTINE("XLSSALVARCOMO");
  // The application is the book's Parent; Quit further down is tried only if that is an object.
  Value app = autoGetOr(book, "Parent");
  std::string full = os::_TRUENAME(file);
  plat::makeDirs(folderOfPath(full));
  // Without an extension, EXTENSAOPLAN supplies one, which is ".xls" when old97 is set.
  if (extensionOf(full).empty()) full += EXTENSAOPLAN(app, old97);
  // removeFile gives 0 on success, which ends the loop; on failure the user is asked.
  while (plat::fileExists(full)) {
    int e = plat::removeFile(full);
    if (!e) break;
    std::vector<std::string> buttons{"Tentar novamente", "Cancelar"};
    if (excelRunning()) buttons.push_back(std::string("Forçar finalização do Excel"_cp));
    int choice = ask(
        Value("Erro " + std::to_string(e) + "!;Ao substituir o arquivo;" + full +
              ";Verifique se esta planilha esta aberta neste ambiente ou em outro terminal e tente novamente."),
        buttons);
    // "Cancelar", or a dialog closed with choice 0, leaves the loop with the old file still
    // present, so SaveAs below is skipped.
    if (choice == 2 || choice == 0) break;
    if (choice == 3) {
      std::string name = autoGetOr(app, "Name").string();
      for (;;) {
        int c = ask(
            Value("Finalizar " + name + std::string(";Ao forçar a finalização deste aplicativo voce pode perder que ainda não foram salvos"_cp)),
            {std::string("Confirma"), std::string("Desistir")});
        // "Confirma" ends every EXCEL.EXE and returns false at once without saving.
        if (c == 1) {
          endExcelProcesses();
          return false;
        }
        // The inner loop runs only once. "Desistir" goes back to the outer loop, which tries the
        // removal and asks again.
        break;  // "Desistir": asked again from the top
      }
    }
  }
  // SaveAs runs only when no file of that name remains.
  if (!plat::fileExists(full))
    attempt([&] {
      if (old97) autoGet(book, "SaveAs", {Value(full), Value(56)});
      else autoGet(book, "SaveAs", {Value(full)});
    });
  // The result is whether a file exists at the path afterwards.
  bool saved = plat::fileExists(full);
  if (quit && app.isObject()) {
    // A half-second pause comes before Quit.
    plat::sleepMillis(500);
    attempt([&] { autoGet(app, "Quit"); });
    // Forgotten so the next EXCELNEW creates a new application instead of returning the closed
    // one.
    state().running = Value();
  }
  return saved;
}

std::string EXTENSAOPLAN(const Value& app, bool forceOld) {
  // A forced ".xls" skips the version query and leaves versionRead unset.
  if (forceOld) return ".xls";
  State& s = state();
  // The version is read once per run, from whichever application is passed first, until
  // resetSpreadsheets.
  if (!s.versionRead) {
    s.versionRead = true;
    Value v = autoGetOr(app, "Version");
    // Text is kept as is; a number is kept as its integer, so 16 gives "16".
    if (v.isText() || v.isNumber()) s.version = v.isText() ? v.string() : std::to_string(v.integer());
  }
  if (s.version.empty()) return ".xlsx";
  std::string major = s.version.substr(0, s.version.find('.'));
  bool digits = !major.empty() && major.find_first_not_of("0123456789") == std::string::npos;
  // The major part is the text before the first dot. "11.0" gives 11 < 12 and ".xls"; "16.0" gives
  // ".xlsx"; an empty or non-numeric major gives ".xlsx".
  return digits && std::stoi(major) < 12 ? ".xls" : ".xlsx";
}

// --- a worksheet into a temporary table ------------------------------------------

namespace {

// Upper bound on the columns an import reads.
constexpr int kMaxImportColumns = 512;
constexpr int kMaxFieldWidth = 254;  // a character field's width in the table
constexpr long long kBarStep = 256;  // rows of the library's own sheets read per drawing of _XLSDBF's bar

// The header text of a column made a field name, unique among `taken`.
std::string fieldName(const std::string& header, int column, const std::vector<std::string>& taken) {
  // replaceAccents is applied in mode 1 before any character is filtered.
  std::string s = values::replaceAccents(header, 1), name;
  for (char c : s) {
    // The listed punctuation is dropped, and a line feed becomes "_".
    if (std::string_view(" ()[]<>\\/$&*%#@.").find(c) != std::string_view::npos) continue;
    name += c == '\n' ? '_' : c;
  }
  // What a table cannot take in a field name (a comma, a quote, a name
  // that begins with a digit) is left out as well.
  std::string valid;
  // Only letters, digits and "_" survive, so the "_" from a line feed remains.
  for (char c : name)
    if (std::isalnum(static_cast<unsigned char>(c)) || c == '_') valid += c;
  name = valid;
  // An empty name, or one starting with a digit, becomes COLUNA plus the column: column 3 gives
  // "COLUNA3".
  if (name.empty() || std::isdigit(static_cast<unsigned char>(name[0]))) name = "COLUNA" + std::to_string(column);
  if (name.size() > 10) name.resize(10);
  auto upper = [](std::string t) {
    for (char& c : t) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return t;
  };
  // Comparison is case-insensitive against the names given so far.
  auto used = [&](const std::string& n) {
    std::string u = upper(n);
    return std::any_of(taken.begin(), taken.end(), [&](const std::string& t) { return upper(t) == u; });
  };
  std::string base = name;
  // The suffix replaces the tail so the name stays within 10 characters: a taken "VALORTOTAL"
  // gives "VALORTOTA1", then "VALORTOTA2"; suffix 10 keeps 8 characters.
  for (int n = 1; used(name); ++n) {
    std::string suffix = std::to_string(n);
    name = base.substr(0, std::min(base.size(), 10 - suffix.size())) + suffix;
  }
  return name;
}

bool ascii(std::string_view s) {
  for (char c : s)
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  return true;
}

// Whether LIMPASTRING would change an ASCII text (its control characters).
bool needsCleaning(std::string_view s) {
  // Only the ASCII bytes LIMPASTRING replaces (1 and 28 to 31) are checked; its other bytes are
  // 128 or above and are caught by ascii().
  for (char c : s)
    if (c == 1 || (c >= 28 && c <= 31)) return true;
  return false;
}

// A cell's text trimmed and cleaned. The library's own sheets hold
// Windows-1252 (`ansi`); texts through the system's automation arrive in
// code page 850 already (the bridge converts from UTF-16).
std::string cellTextFor(std::string text, bool ansi) {
  // Spaces are trimmed at both ends; an all-space text gives "".
  size_t b = text.find_first_not_of(' '), e = text.find_last_not_of(' ');
  if (b == std::string::npos) return std::string();
  text.resize(e + 1);
  text.erase(0, b);
  // Non-ASCII text from the library's own sheets is converted from ANSI to OEM before cleaning.
  if (!ascii(text)) return LIMPASTRING(ansi ? values::ansiToOem(text) : text);
  // Plain ASCII without control bytes is returned without a second pass.
  return needsCleaning(text) ? LIMPASTRING(text) : text;
}

// The sheet's cells as the import reads them: the automation's Text of
// each cell, or for the library's own sheets the same text straight from
// the workbook held in memory.
struct SheetReader {
  // The automation sheet. `own` and `book` are set only when sheetOf finds a library sheet, and
  // `book` supplies the cell formats.
  Value sheet;
  std::shared_ptr<Sheet> own;
  std::shared_ptr<Workbook> book;

  bool filled(int row, int col) {
    if (own) {
      const Cell* c = own->cell(row, col);
      // A cell counts only when its value is not empty, even if it holds a formula.
      return c && (!c->value.isNil() || (c->extra && !own->extraOf(*c)->formula.empty())) && !c->value.empty();
    }
    return !autoGet(autoGet(sheet, "Cells", {Value(row), Value(col)}), "Value").empty();
  }
  std::string text(int row, int col) {
    if (own) {
      const Cell* c = own->cell(row, col);
      if (!c) return "";
      // The display text uses the cell's number format, matching what the automation's Text gives.
      return displayText(c->value, book->formats[c->format].numberFormat);
    }
    return autoGet(autoGet(sheet, "Cells", {Value(row), Value(col)}), "Text").string();
  }
  int columnCount() {
    int count = static_cast<int>(autoPath(sheet, {"UsedRange", "Columns", "Count"}).integer());
    // UsedRange counts from its first used column, so each empty leading column of row 1 is added
    // back. With used columns C:E and A1, B1 empty, this gives 3 + 2 = 5, clamped to 1..512.
    for (int k = 1; k <= kMaxImportColumns && !filled(1, k); ++k) ++count;
    return std::clamp(count, 1, kMaxImportColumns);
  }
  long long rowCount(int columns) {
    // Library sheets report their last used row directly.
    if (own) return own->used().row2;
    long long most = 0;
    // For each column, End(-4162) is taken from row 65536 and its Row read; the highest is kept.
    // This total only sizes the progress bar.
    for (int c = 1; c <= columns; ++c)
      most = std::max(most, autoGet(autoGet(autoGet(sheet, "Cells", {Value(65536), Value(c)}), "End", {Value(-4162)}),
                                    "Row").integer());
    return most;
  }
};

}  // namespace

Value _XLSDBF(const std::string& file, const Value& create3, const Value& create4, Value* rows, long long firstRow,
              const Value& create7) {
  KOR_ROUTINE("_XLSDBF");
  // The shared application is reused; if none can be had, the result is nil.
  Value app = EXCELNEW();
  if (!app.isObject()) return Value();
  Value book;
  SheetReader reader;
  std::optional<MessageScope> status;
  status.emplace("Abrindo planilha...");
  // The workbook is opened, its active sheet taken, and its columns auto-fitted; any failure shows
  // a message and returns nil.
  if (!attempt([&] {
        book = autoGet(autoGet(app, "Workbooks"), "Open", {Value(os::_TRUENAME(file))});
        reader.sheet = autoGet(app, "ActiveSheet");
        autoGet(autoGet(reader.sheet, "Columns"), "AutoFit");
      })) {
    status.reset();
    ask(Value(std::string("Erro!;Não foi possível abrir a planilha;"_cp) + file));
    return Value();
  }
  // For a foreign application's sheet both pointers are null, and the reader goes through
  // automation calls.
  reader.own = sheetOf(reader.sheet);
  reader.book = workbookOf(reader.sheet);
  int columns = 1;
  long long total = 0;
  // If counting fails, columns stay 1 and total stays 0; the bar still gets at least 1.
  attempt([&] {
    columns = reader.columnCount();
    total = reader.rowCount(columns);
  });
  status.reset();
  status.emplace("Lendo planilha... ");
  Value bar = con::TPROGBAR_INIT(con::TPROGBAR(), Value(std::max(total, 1LL)), Value("Linha: "), Value(), Value(),
                                 Value(), Value::logical(true));
  std::vector<std::string> headers, names;
  std::vector<int> widths;
  std::vector<std::vector<std::string>> data;
  // Header texts, published later as _CABECCSV.
  Value cabec = Value::array();
  // Only the first 20 columns are probed. The first row with none of them filled ends the reading,
  // even if rows after it hold data.
  int probe = std::min(columns, 20);
  bool cancelled = false;
  // The bar shows the row being read. Rows of the library's own sheets come
  // from memory by the thousand per second, so there it is drawn every
  // kBarStep rows (and for the last one) instead of for each; a foreign
  // application's rows, a call each, still show one by one.
  const long long barStep = reader.own ? kBarStep : 1;
  // `pending` counts rows read but not yet added to the bar; `lastRow` is the row shown in its
  // message.
  long long pending = 0, lastRow = 0;
  auto advance = [&] {
    autoSet(bar, "MENSAGEM", Value("Linha: " + std::to_string(lastRow)));
    // A false result means the bar was cancelled.
    bool goOn = con::TPROGBAR_INCREMENTA(bar, Value(static_cast<int>(pending)));
    pending = 0;
    return goOn;
  };
  attempt([&] {
    // Reading starts at firstRow, or row 1 when firstRow is below 1.
    for (long long row = std::max(firstRow, 1LL); row <= kMaxRows; ++row) {
      int r = static_cast<int>(row);
      bool any = false;
      for (int c = 1; c <= probe && !any; ++c) any = reader.filled(r, c);
      if (!any) break;
      lastRow = row;
      ++pending;
      // The first row is always drawn; later rows are drawn every barStep rows. Cancelling leaves
      // the lambda at once.
      if ((row == std::max(firstRow, 1LL) || pending >= barStep) && !advance()) {
        cancelled = true;
        return;
      }
      // The first row read is the header: its texts go to cabec, field names are made unique
      // against the earlier ones, and widths start at 10. It is not stored as data.
      if (row == std::max(firstRow, 1LL)) {
        for (int c = 1; c <= columns; ++c) {
          std::string t = cellTextFor(reader.text(r, c), reader.own != nullptr);
          cabec.push(Value(t));
          names.push_back(fieldName(t, c, names));
          widths.push_back(10);
        }
        continue;
      }
      std::vector<std::string> record;
      record.reserve(static_cast<size_t>(columns));
      for (int c = 1; c <= columns; ++c) {
        std::string t = cellTextFor(reader.text(r, c), reader.own != nullptr);
        int& w = widths[static_cast<size_t>(c - 1)];
        // Widths grow to the longest text, capped at 254: a text of 300 bytes gives 254.
        w = std::max(w, static_cast<int>(std::min<size_t>(t.size(), kMaxFieldWidth)));
        record.push_back(std::move(t));
      }
      data.push_back(std::move(record));
    }
  });
  // Rows still pending after the loop are drawn once more, and that drawing can also cancel.
  if (!cancelled && pending && !advance()) cancelled = true;
  con::TPROGBAR_CLOSE(bar);
  status.reset();
  // A cancelled read returns "" before _CABECCSV is set and before the book is closed.
  if (cancelled) return Value("");
  // An existing _CABECCSV is overwritten; otherwise it is created as a public variable.
  if (rt::varExists("_CABECCSV")) rt::assignVar("_CABECCSV", cabec);
  else rt::publicVar("_CABECCSV", cabec);
  // The book is closed with false as Close's argument.
  attempt([&] { autoGet(book, "Close", {Value::logical(false)}); });
  // With `rows` given, the data goes back as a list of lists of texts, no table is made, and the
  // result is nil.
  if (rows) {
    Value list = Value::array();
    for (auto& rec : data) {
      Value row = Value::array();
      for (auto& t : rec) row.push(Value(t));
      list.push(row);
    }
    *rows = list;
    return Value();
  }
  // Every field is character type, of the widest text found, with 0 decimals.
  Value structure = Value::array();
  for (size_t i = 0; i < names.size(); ++i)
    structure.push(Value::array({Value(names[i]), Value("C"), Value(widths[i]), Value(0)}));
  // A sheet with no columns still gets one field, COLUNA1 of width 1.
  if (names.empty()) structure.push(Value::array({Value("COLUNA1"), Value("C"), Value(1), Value(0)}));
  // When the temporary table cannot be created, the result is "".
  std::string alias = tables::DBCREATETEMP(structure, create3, create4, create7);
  if (alias.empty()) return Value("");
  tables::WorkArea* area = tables::area();
  if (!area) return Value("");
  Value copyBar = con::TPROGBAR_INIT(con::TPROGBAR(), Value(static_cast<long long>(std::max<size_t>(data.size(), 1))),
                                     Value("Gravando tabela"), Value(), Value(), Value(), Value::logical(true));
  // Appended in batches so the bar can be cancelled between them.
  constexpr size_t kBatch = 4096;
  for (size_t at = 0; at < data.size(); at += kBatch) {
    size_t n = std::min(kBatch, data.size() - at);
    // The callback turns record i of this batch into 1-based field numbers and values.
    area->appendMany(static_cast<uint32_t>(n), [&](uint32_t i, uint32_t) {
      std::vector<std::pair<int, Value>> fields;
      const auto& rec = data[at + i];
      fields.reserve(rec.size());
      for (size_t c = 0; c < rec.size(); ++c) {
        // The text "Nil" is stored as empty; other texts are cut to the field width of 254.
        std::string_view t = rec[c] == "Nil" ? std::string_view() : std::string_view(rec[c]).substr(0, kMaxFieldWidth);
        fields.emplace_back(static_cast<int>(c + 1), Value(t));
      }
      return fields;
    });
    // Cancelling stops further batches; rows already appended stay, and the alias is still
    // returned.
    if (!con::TPROGBAR_INCREMENTA(copyBar, Value(static_cast<long long>(n)))) break;
  }
  con::TPROGBAR_CLOSE(copyBar);
  area->goTop();
  return Value(alias);
}

// --- writing and formatting --------------------------------------------------------

namespace {

// A text for a cell of `sheet`: the library's own sheets keep Windows-1252,
// so the accented letters are replaced by their Windows-1252 forms there;
// the system's automation takes code page 850 as it is (its bridge turns
// it into UTF-16).
Value cellValueFor(const Value& sheet, const Value& value) {
  // Non-text values are passed dereferenced.
  if (!value.isText()) return value.deref();
  // Foreign sheets, and ASCII texts for any sheet, take the text as is; only accented text for
  // library sheets goes through replaceAccents mode 2.
  if (!sheetOf(sheet) || ascii(value.str())) return Value(value.str());
  return Value(values::replaceAccents(value.str(), 2));
}

std::string commentFor(const Value& sheet, const std::string& comment) {
  // Library sheets get the comment converted from OEM to ANSI; foreign sheets get it unchanged.
  return sheetOf(sheet) ? values::oemToAnsi(comment) : comment;
}

}  // namespace

bool XLSPUT(const Value& sheetArgValue, const Value& column, long long row, const Value& value, const Value& comment) {
  KOR_ROUTINE("XLSPUT");
  // A text column uses only its first letter, uppercased: "c" gives 67 - 64 = 3, and "AB" gives 1.
  long long col = column.isText() && !column.str().empty()
                      ? std::toupper(static_cast<unsigned char>(column.str()[0])) - 64
                      : column.integer();
  rt::ErrorRecord failure;
  bool ok = attempt(
      [&] {
        Value sheet = sheetArgValue;
        // A text sheet argument is a sheet name: it is selected in the shared application and
        // ActiveSheet is used.
        if (sheet.isText()) {
          Value app = EXCELNEW(false);
          if (!app.isObject()) {
            // When no application can be had, the failure is reported through automationFailure
            // and nothing is written.
            automationFailure("Sheets", "Excel não disponível"_cp);
            return;
          }
          autoGet(autoGet(app, "Sheets", {sheet}), "Select");
          sheet = autoGet(app, "ActiveSheet");
        }
        // A nil value writes nothing and adds no comment, but the sheet selection above has
        // already happened.
        if (value.isNil()) return;
        Value v = cellValueFor(sheet, value);
        if (auto own = sheetOf(sheet)) {
          // The library's own sheet: the cell is written in place, with the
          // Value property's effect, without a range object per cell.
          if (row < 1 || row > kMaxRows || col < 1 || col > kMaxColumns)
            automationFailure("Cells", "Célula fora da planilha"_cp);
          // Library sheets are written through putCellValue, with rows and columns outside the
          // sheet reported before it.
          putCellValue(*own, *workbookOf(sheet), static_cast<int>(row), static_cast<int>(col), v);
        } else {
          autoSet(autoGet(sheet, "Cells", {Value(row), Value(col)}), "Value", v);
        }
        // The comment is added only for non-empty text, after the value.
        if (comment.isText() && !comment.empty())
          autoGet(autoGet(sheet, "Cells", {Value(row), Value(col)}), "AddComment",
                  {Value(commentFor(sheet, comment.string()))});
      },
      &failure);
  if (ok) return true;
  // The message names the value as text and the cell, as in "B7".
  int choice = ask(Value("Erro ao imputar " + X_TO_C(value).string() + " na celula " +
                                    columnLetters(col) + std::to_string(row)),
                              {std::string("Ok"), std::string("Encerrar")});
  // "Encerrar" closes every table and exits with code 1; "Ok" returns false.
  if (choice == 2) {
    tables::closeAll();
    rt::exitProgram(1);
  }
  return false;
}

namespace {

Value XLSFORMATARCELULA(const Value& sheet, const Value& range, const std::string& format, int decimals) {
  std::string name = format;
  for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  // Decimals are clamped to 0..30 and become that many zeros.
  std::string zeros(static_cast<size_t>(std::clamp(decimals, 0, 30)), '0');
  std::string f;
  // Format names are matched case-insensitively: NUMERO with 2 decimals gives "#.##0,00", and
  // PORCENTAGEM with 1 gives "0,0%". Any other name does nothing.
  if (name == "NUMEROINTEIRO") f = "#.##0";
  else if (name == "NUMERO") f = "#.##0," + zeros;
  else if (name == "PORCENTAGEM") f = "0," + zeros + "%";
  else if (name == "TEXTO") f = "@";
  else return Value();
  // Excel's number formats go through its clipboard: kept and put back. The
  // library's own application does not touch it.
  bool own = sheetOf(sheet) != nullptr;
  plat::ClipboardResult saved;
  // The clipboard is saved only for a foreign application.
  if (!own) saved = plat::clipboardText();
  attempt([&] { autoSet(autoGet(sheet, "Range", {Value(rangeText(range))}), "NumberFormat", Value(f)); });
  // It is restored only if the read succeeded.
  if (!own && saved.ok) plat::setClipboardText(saved.text);
  return Value();
}

Value XLSCOLORIR(const Value& sheet, const Value& range, const Value& colour, bool fill) {
  attempt([&] {
    // With fill set, the Interior is coloured; otherwise the Font.
    Value target = autoGet(autoGet(sheet, "Range", {Value(rangeText(range))}), fill ? "Interior" : "Font");
    if (fill) {
      // The pattern settings apply only to fills.
      autoSet(target, "Pattern", Value(1));
      autoSet(target, "PatternColorIndex", Value(-4105));
      autoSet(target, "PatternTintAndShade", Value(0));
    }
    autoSet(target, "Color", colour);
    autoSet(target, "TintAndShade", Value(0));
  });
  return Value();
}

bool PLANDRAWLINE(const Value& range, int index, int weight, int style, int colourIndex) {
  // The sheet comes from the runtime variable OAS, not from an argument.
  Value sheet = rt::getVar("OAS");
  attempt([&] {
    Value border = autoGet(autoGet(sheet, "Range", {Value(rangeText(range))}), "Borders", {Value(index)});
    autoSet(border, "Weight", Value(weight));
    autoSet(border, "LineStyle", Value(style));
    autoSet(border, "ColorIndex", Value(colourIndex));
  });
  // Returns true even when the drawing failed; the failure is only logged.
  return true;
}

// "A1:D5" -> its corners' columns and rows; false when a cell does not end
// in digits.
bool corners(const std::string& range, std::string& c1, int& r1, std::string& c2, int& r2) {
  size_t colon = range.find(':');
  // A range without a colon uses the same cell for both corners.
  std::string a = range.substr(0, colon), b = colon == std::string::npos ? a : range.substr(colon + 1);
  auto split = [](const std::string& cell, std::string& col, int& row) {
    size_t d = cell.find_first_of("0123456789");
    // A cell must be letters followed only by digits: "A1B" and "12" fail.
    if (d == std::string::npos || d == 0 || cell.find_first_not_of("0123456789", d) != std::string::npos) return false;
    col = cell.substr(0, d);
    // "$" marks are dropped, so "$A$1" gives "A" and row 1; a cell of only "$" before the digits
    // fails.
    col.erase(std::remove(col.begin(), col.end(), '$'), col.end());
    row = std::atoi(cell.c_str() + d);
    return !col.empty();
  };
  return split(a, c1, r1) && split(b, c2, r2);
}

bool PLANDRAWBOX(const std::string& range, int weight, bool inner, int innerWeight) {
  std::string c1, c2;
  int r1 = 0, r2 = 0;
  // An unreadable range draws nothing but still returns true.
  if (!corners(range, c1, r1, c2, r2)) return true;
  // The four edge indexes are drawn with line style 1 and colour index -4105.
  for (int edge : {8, 9, 7, 10}) PLANDRAWLINE(Value(range), edge, weight, 1, -4105);
  if (!inner) return true;
  Value sheet = rt::getVar("OAS");
  attempt([&] {
    Value r = autoGet(sheet, "Range", {Value(range)});
    auto draw = [&](int index) {
      Value b = autoGet(r, "Borders", {Value(index)});
      autoSet(b, "Weight", Value(innerWeight));
      autoSet(b, "LineStyle", Value(1));
      autoSet(b, "ColorIndex", Value(-4105));
    };
    // Index 12 is drawn only when the range spans more than one row, and index 11 only when it
    // spans more than one column.
    if (r1 != r2) draw(12);
    if (columnNumber(c1) != columnNumber(c2)) draw(11);
  });
  return true;
}

Value LINHASDEGRADE(const Value& sheet, const Value& range, int weight, int innerWeight) {
  attempt([&] {
    Value r = autoGet(sheet, "Range", {Value(rangeText(range))});
    // Indexes 5 and 6 get line style -4142 before the edges are drawn.
    for (int d : {5, 6}) autoSet(autoGet(r, "Borders", {Value(d)}), "LineStyle", Value(-4142));
    auto setter = [&](int index, int w, bool innerBorder) {
      Value b = autoGet(r, "Borders", {Value(index)});
      // An inner index with weight -4142 gets that value as its line style instead of a line.
      if (innerBorder && w == -4142) {
        autoSet(b, "LineStyle", Value(-4142));
        return;
      }
      autoSet(b, "LineStyle", Value(1));
      autoSet(b, "ColorIndex", Value(0));
      autoSet(b, "TintAndShade", Value(0));
      autoSet(b, "Weight", Value(w));
    };
    // Indexes 7 to 10 take the outer weight, and 11 and 12 the inner weight.
    for (int e : {7, 8, 9, 10}) setter(e, weight, false);
    for (int i : {11, 12}) setter(i, innerWeight, true);
  });
  return Value();
}

// Text is used as is; a number is turned into column letters.
std::string colText(const Value& c) { return c.isText() ? c.string() : columnLetters(c.integer()); }

Value AJUSTARTAMANHO(const Value& sheet, const Value& row1, const Value& col1, const Value& row2, const Value& col2,
                     const Value& size, bool rowsToo) {
  attempt([&] {
    bool rows = !row1.isNil(), cols = !col1.isNil();
    // With no rows, no columns and no size, every column is auto-fitted, and every row too when
    // rowsToo is set.
    if (!rows && !cols && size.isNil()) {
      autoGet(autoGet(autoGet(sheet, "Cells"), "EntireColumn"), "AutoFit");
      if (rowsToo) autoGet(autoGet(autoGet(sheet, "Cells"), "EntireRow"), "AutoFit");
    } else if (cols && !rows) {
      // Columns only: 1 to 3 give "A:C". A nil size auto-fits; otherwise ColumnWidth is set.
      std::string spec = colText(col1) + (col2.isNil() ? "" : ":" + colText(col2));
      Value c = autoGet(sheet, "Columns", {Value(spec)});
      if (size.isNil()) autoGet(autoGet(c, "EntireColumn"), "AutoFit");
      else autoSet(c, "ColumnWidth", size);
    } else if (rows && !cols) {
      // Rows only: 2 to 5 give "2:5", and a nil row2 gives "2:2". When both rows and columns are
      // given, or only a size, nothing is changed.
      std::string spec = std::to_string(row1.integer()) + ":" + std::to_string((row2.isNil() ? row1 : row2).integer());
      Value r = autoGet(sheet, "Rows", {Value(spec)});
      if (size.isNil()) autoGet(autoGet(r, "EntireRow"), "AutoFit");
      else autoSet(r, "RowHeight", size);
    }
  });
  return Value();
}

Value ORDENARANGE(const Value& sheet, const Value& range, const std::string& keys) {
  attempt([&] {
    Value sort = autoGet(sheet, "Sort");
    Value fields = autoGet(sort, "SortFields");
    autoGet(fields, "Clear");
    size_t start = 0;
    // At most three keys, separated by ";".
    for (int k = 0; k < 3 && start <= keys.size(); ++k) {
      size_t semi = keys.find(';', start);
      std::string key = keys.substr(start, semi == std::string::npos ? std::string::npos : semi - start);
      if (!key.empty())
        autoGet(fields, "Add", {autoGet(sheet, "Range", {Value(key + std::to_string(range.at(1).integer()))})});
      if (semi == std::string::npos) break;
      start = semi + 1;
    }
    autoGet(sort, "SetRange", {autoGet(sheet, "Range", {Value(rangeText(range))})});
    // Header is set to 2 before Apply.
    autoSet(sort, "Header", Value(2));
    autoGet(sort, "Apply");
  });
  return Value();
}

Value XLSAPLICAESTILO(const Value& sheet, const Value& range, const std::string& style) {
  attempt([&] {
    Value lists = autoGet(sheet, "ListObjects");  // the receiver first, then the arguments
    // The list is added with 1, the range, nil and 1 as arguments.
    Value list = autoGet(lists, "Add", {Value(1), autoGet(sheet, "Range", {Value(rangeText(range))}), Value(), Value(1)});
    // The list is named "Dados1", and the style is set on it through that name.
    autoSet(list, "Name", Value("Dados1"));
    autoSet(autoGet(sheet, "ListObjects", {Value("Dados1")}), "TableStyle", Value(style));
  });
  return Value();
}

long long usedCount(const Value& sheet, const char* what) {
  long long n = 0;
  // Failure leaves the count at 0.
  attempt([&] { n = autoPath(sheet, {"UsedRange", what, "Count"}).integer(); });
  return n;
}

// A non-number gives the fallback, so a nil weight becomes 2.
int intArg(const Value& v, int fallback) { return v.isNumber() ? static_cast<int>(v.integer()) : fallback; }

}  // namespace

// Forgets the application and the cached version, so the next EXCELNEW creates a new application
// and EXTENSAOPLAN reads the version again.
void resetSpreadsheets() { state() = State{}; }

void declareSpreadsheetRoutines(rt::RoutineTable& t) {
  // The message is shown unless the argument is logical false.
  t.add("EXCELNEW", [](Args& a) { return EXCELNEW(!(a[0].isLogical() && !a[0].log())); }, rt::kEffects);
  t.add("NOVAPLANILHA", [](Args& a) {
    // The arguments are passed by reference: copies go in, and a.set writes the results back to
    // the caller's variables.
    Value app = a[0], book = a[1], sheet = a[2];
    bool ok = NOVAPLANILHA(app, book, sheet);
    a.set(0, app);
    a.set(1, book);
    a.set(2, sheet);
    return Value::logical(ok);
  }, rt::kEffects);
  t.add("ABREPLANILHA", [](Args& a) {
    Value app = a[1], book = a[2], sheet = a[3];
    bool ok = ABREPLANILHA(a[0].string(), app, book, sheet, a[4].log());
    a.set(1, app);
    a.set(2, book);
    a.set(3, sheet);
    return Value::logical(ok);
  }, rt::kEffects);
  t.add("ABREMODELOEXCEL", [](Args& a) {
    Value app = a[2], book = a[3], sheet = a[4];
    bool ok = ABREMODELOEXCEL(a[0].string(), a[1].string(), app, book, sheet, a[5].log(), a[6].log());
    a.set(2, app);
    a.set(3, book);
    a.set(4, sheet);
    return Value::logical(ok);
  }, rt::kEffects);
  t.add("XLSSALVARCOMO", [](Args& a) {
    return Value::logical(XLSSALVARCOMO(a[0], a[1].string(), a[2].log(), a[3].log()));
  }, rt::kEffects);
  t.add("EXTENSAOPLAN", [](Args& a) { return Value(EXTENSAOPLAN(a[0], a[1].log())); }, rt::kEffects);
  t.add("_XLSDBF", [](Args& a) {
    // A fifth argument switches to list mode, returned through a[4]. a[1] is never read, and the
    // first row defaults to 1.
    if (a.has(4)) {
      Value rows;
      _XLSDBF(a[0].string(), a[2], a[3], &rows, a.has(5) ? a[5].integer() : 1, a[6]);
      a.set(4, rows);
      return Value();
    }
    return _XLSDBF(a[0].string(), a[2], a[3], nullptr, a.has(5) ? a[5].integer() : 1, a[6]);
  }, rt::kEffects);
  t.add("XLSPUT", [](Args& a) { return Value::logical(XLSPUT(a[0], a[1], a[2].integer(), a[3], a[4])); },
        rt::kEffects);
  t.add("XLSFORMATARCELULA", [](Args& a) {
    // Decimals default to 2.
    return XLSFORMATARCELULA(a[0], a[1], a[2].string(), intArg(a[3], 2));
  }, rt::kEffects);
  t.add("XLSCOLORIR", [](Args& a) { return XLSCOLORIR(a[0], a[1], a[2], a[3].log()); }, rt::kEffects);
  t.add("PLANDRAWLINE", [](Args& a) {
    // The defaults are index 7, weight 2, style 1 and colour index -4105.
    return Value::logical(PLANDRAWLINE(a[0], intArg(a[1], 7), intArg(a[2], 2), intArg(a[3], 1), intArg(a[4], -4105)));
  }, rt::kEffects);
  t.add("PLANDRAWBOX", [](Args& a) {
    int w = intArg(a[1], 2);
    // Inner lines are drawn unless a[2] is logical false, and the inner weight defaults to the
    // outer one.
    return Value::logical(PLANDRAWBOX(a[0].string(), w, !(a[2].isLogical() && !a[2].log()), intArg(a[3], w)));
  }, rt::kEffects);
  t.add("LINHASDEGRADE", [](Args& a) {
    int w = intArg(a[2], 2);
    return LINHASDEGRADE(a[0], a[1], w, intArg(a[3], w));
  }, rt::kEffects);
  t.add("AJUSTARTAMANHO", [](Args& a) {
    return AJUSTARTAMANHO(a[0], a[1], a[2], a[3], a[4], a[5], a[6].log());
  }, rt::kEffects);
  t.add("ORDENARANGE", [](Args& a) { return ORDENARANGE(a[0], a[1], a[2].string()); }, rt::kEffects);
  t.add("XLSAPLICAESTILO", [](Args& a) {
    // Without a style argument, TableStyleMedium2 is applied.
    return XLSAPLICAESTILO(a[0], a[1], a.has(2) ? a[2].string() : std::string("TableStyleMedium2"));
  }, rt::kEffects);
  // UsedRange counts; 0 when the query fails.
  t.add("TOTALCOLUNAS", [](Args& a) { return Value(usedCount(a[0], "Columns")); }, rt::kEffects);
  t.add("TOTALLINHAS", [](Args& a) { return Value(usedCount(a[0], "Rows")); }, rt::kEffects);
}

}  // namespace kor::office
