// RELGERAL, the general list report: opening the extra tables, the printer
// prompt, the page frame, the detail lines and putting the caller's work
// area back as it was.
#include "printing/relgeral.h"

#include <cstdio>
#include <vector>

#include "console/boxes.h"
#include "expr/expr.h"
#include "printing/definitions.h"
#include "printing/html.h"
#include "printing/reportout.h"
#include "runtime/settings.h"
#include "runtime/vars.h"
#include "tables/engine.h"
#include "tables/engine/workarea.h"
#include "tables/tables.h"
#include "values/cp850.h"
#include "values/dates.h"
#include "values/textform.h"

namespace kor::printing {

namespace {

constexpr int kEsc = 27;

// Returns a reference to a static empty value when `list` is not an array or `i` is past its end,
// so optional entries of the control, format, heading and detail lists can be read without checks.
const Value& item(const Value& list, size_t i) {
  static const Value nil;
  return list.isArray() && i < list.items().size() ? list.items()[i] : nil;
}
std::string itemText(const Value& list, size_t i) { return std::string(item(list, i).str()); }
// A missing or non-numeric entry gives `otherwise`; a number is truncated to int.
int itemNumber(const Value& list, size_t i, int otherwise) {
  const Value& v = item(list, i);
  return v.isNumber() ? static_cast<int>(v.integer()) : otherwise;
}
bool blank(std::string_view s) { return alltrim(s).empty(); }

// The text a detail value prints as: logicals print as "T"/"F", and any type not listed prints as
// "NIL".
std::string printedText(const Value& v) {
  switch (v.type()) {
    case VType::Text: case VType::Memo: return v.string();
    case VType::Number: return strNumber(v);
    case VType::Date: return dtoc(v.dateTime());
    case VType::Logical: return v.log() ? "T" : "F";
    default: return "NIL";
  }
}

// Only <, > and & are replaced, which is enough to keep a detail text from being read as markup
// inside the page; quotes pass through unchanged.
std::string escapeHtml(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (char c : s) {
    if (c == '<') out += "&lt;";
    else if (c == '>') out += "&gt;";
    else if (c == '&') out += "&amp;";
    else out += c;
  }
  return out;
}

// One detail entry. It is literal text when its first item starts with '#' (the '#' dropped),
// otherwise a compiled expression. `col` is its column and `advance` the lines added after it.
// `repeat` is the number of times it is printed. `table` is the number nn of the NAREATMPnn area
// searched with `seekKey` before the value is evaluated.
struct DetailItem {
  bool literal = false;
  std::string text;
  expr::Compiled value, seekKey;
  int col = 0, advance = 0, repeat = 1, table = 0;
};

// The caller's work area as step 1 found it.
struct AreaState {
  int area = 0;
  uint32_t rec = 0;
  tables::Condition filter;
  bool has = false;
};

// `has` stays false when no area is open, and then restore only reselects the area number.
AreaState remember() {
  AreaState s;
  s.area = tables::currentArea();
  if (tables::WorkArea* a = tables::area()) s.rec = a->recNo(), s.filter = a->filter(), s.has = true;
  return s;
}

void restore(const AreaState& s) {
  tables::selectArea(s.area);
  // The filter is put back before the record, so the caller ends on the record it was on.
  if (tables::WorkArea* a = tables::area(); a && s.has) {
    a->setFilter(s.filter);
    a->goTo(s.rec);
  }
}

class ListReport {
 public:
  ListReport(const Value& control, const Value& format, const Value& heading, const Value& detail);
  // Runs the report on an open output; pages printed.
  int run(ReportOutput& out);

 private:
  void startPage();
  void printDetail();
  void say(int line, int col, std::string_view text, int times = 1);
  void footer(int line);

  ReportOutput* out_ = nullptr;
  std::string while_, skip_, start_, filter_;
  std::string title_, pageStart_, firstSep_, headingEnd_;
  int lines_ = 60, width_ = 80;
  std::vector<DetailItem> detail_;
  Value heading_;
  std::string comp_, decomp_, separator_, footer_, today_;
  int line_ = 0, page_ = 0;
};

// The control list is [while, skip, start, filter]. The format list is [title, lines, width, page
// start, first separator, heading end]. For example, a format of {"VENDAS", 0, 132} gives 60 lines
// and 132 columns.
ListReport::ListReport(const Value& control, const Value& format, const Value& heading, const Value& detail)
    : heading_(heading) {
  while_ = itemText(control, 0), skip_ = itemText(control, 1), start_ = itemText(control, 2);
  filter_ = itemText(control, 3);
  title_ = item(format, 0).isText() ? itemText(format, 0) : std::string("R E L A T O R I O");
  lines_ = itemNumber(format, 1, 60), width_ = itemNumber(format, 2, 80);
  if (lines_ <= 0) lines_ = 60;
  if (width_ <= 0) width_ = 80;
  pageStart_ = itemText(format, 3), firstSep_ = itemText(format, 4), headingEnd_ = itemText(format, 5);
  for (const Value& d : detail.items()) {
    DetailItem it;
    std::string text = itemText(d, 0);
    it.literal = !text.empty() && text[0] == '#';
    if (it.literal) it.text = text.substr(1);
    else it.value = expr::compile(text);
    it.col = itemNumber(d, 1, 0), it.advance = itemNumber(d, 2, 0), it.repeat = itemNumber(d, 3, 1);
    it.table = itemNumber(d, 4, 0);
    // A blank key leaves seekKey invalid, so the value is evaluated in the current area without a
    // search.
    if (std::string key = itemText(d, 5); !blank(key)) it.seekKey = expr::compile(key);
    detail_.push_back(std::move(it));
  }
  // These are the compressed-print sequences that prepareReportPrinter sets when the program has
  // not.
  comp_ = std::string(rt::getVar("CCOMP").str()), decomp_ = std::string(rt::getVar("CDESCOMP").str());
  separator_ = separatorLine(width_), footer_ = footerLine(width_);
  DateTime t = values::now();
  // The date is taken once, so every page of one run shows the same date.
  today_ = dtoc(DateTime{t.julian, -1});
}

void ListReport::say(int line, int col, std::string_view text, int times) {
  // An HTML page cannot print over a text: emphasis by repetition is left out.
  if (out_->html()) times = 1;
  // A repeat of zero or less still prints once.
  for (int i = 0; i < std::max(times, 1); ++i) out_->say(line, col, text);
}

void ListReport::footer(int line) { say(line, 0, comp_ + footer_ + decomp_); }

void ListReport::startPage() {
  if (page_ > 0) footer(line_);
  ++page_;
  out_->write(pageStart_);
  char pageNo[8];
  // The page number keeps three digits: page 1005 prints as "005".
  std::snprintf(pageNo, sizeof pageNo, "%03d", page_ % 1000);
  say(1, 0, companyHeading(), 2);
  say(1, width_ - 15, std::string("PAG..: ") + pageNo);
  std::string title(alltrim(title_));
  // The title is centred: width 80 with a 17-character title starts at column 31.
  say(2, std::max(0, (width_ - static_cast<int>(title.size())) / 2), title, 2);
  say(2, width_ - 15, "DATA.: " + today_ + comp_);
  say(3, 0, separator_);
  say(5, 0, separator_ + decomp_);
  say(5, 0, firstSep_);
  line_ = 6;
  for (const Value& h : heading_.items()) {
    say(line_, itemNumber(h, 1, 0), itemText(h, 0), itemNumber(h, 3, 1));
    line_ += itemNumber(h, 2, 0);
  }
  out_->write(comp_);
  // These lines follow wherever the output actually ended, since heading items may have moved it
  // further than line_.
  say(out_->line() + 1, 0, separator_ + decomp_);
  say(out_->line() + 1, 0, headingEnd_);
  line_ = out_->line() + 1;
}

void ListReport::printDetail() {
  for (const DetailItem& it : detail_) {
    std::string text;
    if (it.literal) {
      text = it.text;
    } else if (it.seekKey.valid() && it.table > 0) {
      Value key = it.seekKey.eval();
      char name[24];
      std::snprintf(name, sizeof name, "NAREATMP%02d", it.table);
      tables::AreaScope scope(static_cast<int>(rt::getVar(name).integer()));
      if (tables::WorkArea* a = tables::area()) a->seek(key, false, false);
      text = printedText(it.value.eval());
    } else {
      text = printedText(it.value.eval());
    }
    say(line_, it.col, out_->html() ? escapeHtml(text) : text, it.repeat);
    line_ += it.advance;
  }
}

int ListReport::run(ReportOutput& out) {
  out_ = &out;
  // Starting past the last line makes the first printed record open page 1.
  line_ = lines_ + 1, page_ = 0;
  tables::WorkArea* a = tables::area();
  // NRESP receives the start expression's result before any record is read.
  if (!start_.empty()) rt::publicVar("NRESP", expr::evalText(start_));
  // The filter is set and the area moved to the top before the loop, so filtered-out records are
  // never visited.
  if (a && !blank(filter_)) {
    a->setFilter(tables::Condition(Value(filter_)));
    a->goTop();
  }
  if (!a) return 0;
  tables::Condition whileCond(blank(while_) ? Value() : Value(while_));
  tables::Condition skipCond(blank(skip_) ? Value() : Value(skip_));
  while (!a->eof() && whileCond.test()) {
    // Records matching the skip condition are passed over without printing and without counting
    // toward the page.
    if (!skipCond.empty() && skipCond.test()) {
      a->skip(1);
      continue;
    }
    if (line_ > lines_) startPage();
    printDetail();
    a->skip(1);
  }
  if (page_ > 0) {
    // The last footer sits at the page's last line, or lower when the detail already ran past it.
    // Only text output is ejected.
    footer(line_ > lines_ ? line_ : lines_);
    if (!out.html()) out.eject();
  }
  return page_;
}

// Opens the listed tables; their areas, in order.
std::vector<int> openTables(const Value& tablesList) {
  std::vector<int> opened;
  int k = 0;
  for (const Value& t : tablesList.items()) {
    std::string spec(t.str());
    size_t bar = spec.find('|');
    Value indexes = bar == std::string::npos ? Value() : Value(spec.substr(bar + 1));
    int n = tables::ABREARQ(Value(spec.substr(0, bar)), indexes);
    char name[24];
    std::snprintf(name, sizeof name, "NAREATMP%02d", ++k);
    rt::publicVar(name, Value(n));
    if (n > 0) opened.push_back(n);
  }
  return opened;
}

void closeTables(const std::vector<int>& opened) {
  for (int n : opened) tables::closeArea(n);
}

// The printer's output, opened on the loaded definition's device; nullptr
// when it could not open (the error handler has told the user). A job the
// caller opened is used as it is.
ReportOutput* openOutput(bool& openedHere) {
  ReportOutput& out = currentOutput();
  // openedHere is true only when this call opens the job, so RELGERAL closes or finishes only what
  // it opened itself.
  openedHere = !out.isOpen();
  if (!openedHere) return &out;
  return out.open() ? &out : nullptr;
}

}  // namespace

std::string companyHeading() { return "KORVO INFORMATICA   "; }

std::string separatorLine(int width) { return std::string(width > 80 ? 230 : 136, '-'); }

// The dashes plus the 21-character label make the footer exactly as long as the separator: 136 −
// 21 = 115 dashes at width 80.
std::string footerLine(int width) {
  std::string label = " Korvo Informatica --";
  size_t n = separatorLine(width).size();
  return std::string(n > label.size() ? n - label.size() : 0, '-') + label;
}

void prepareReportPrinter() {
  if (!rt::varExists("DISPOSITIVO")) LERIMP();
  // A missing or non-text COMP_ON or COMP_OFF gives "", so CCOMP and CDESCOMP are always text.
  auto textOr = [](std::string_view name) {
    Value v = rt::varExists(name) ? rt::getVar(name) : Value();
    return v.isText() ? v : Value("");
  };
  if (!rt::varExists("CCOMP")) rt::publicVar("CCOMP", textOr("COMP_ON"));
  if (!rt::varExists("CDESCOMP")) rt::publicVar("CDESCOMP", textOr("COMP_OFF"));
}

void RELGERAL(const Value& tablesList, const Value& control, const Value& format, const Value& heading,
              const Value& detail) {
  AreaState caller = remember();
  std::vector<int> opened = openTables(tablesList);
  // Opening tables can change the current area, so the caller's area is selected again before the
  // prompt and the report.
  tables::selectArea(caller.area);
  if (con::MSGOPC(" Prepare a Impressora... [ENTER]=Continua  [Esc]=Cancela ") == kEsc) {
    closeTables(opened);
    tables::selectArea(caller.area);
    return;
  }
  ListReport report(control, format, heading, detail);
  bool openedHere = false;
  con::MSGEXP(" Imprimindo...");
  ReportOutput* out = openOutput(openedHere);
  if (out) {
    rt::set(rt::Set::Device, Value("PRINTER"));
    // The HTML page head is written only for a job opened here, and the counters are set to zero
    // after it.
    if (openedHere && out->html()) {
      INIHTML(item(format, 0));
      out->setCounters(0, 0);
    }
    report.run(*out);
    // An HTML job opened here is finished by FIMHTML; a text job opened here is only closed.
    if (openedHere && out->html())
      FIMHTML();
    else if (openedHere)
      out->close();
  }
  closeTables(opened);
  // The device goes back to SCREEN and the caller's area, record and filter are restored even when
  // the output could not open.
  rt::set(rt::Set::Device, Value("SCREEN"));
  restore(caller);
}

void declareRelgeralRoutines(rt::RoutineTable& t) {
  t.add("RELGERAL", [](Args& a) {
    RELGERAL(a[0], a[1], a[2], a[3], a[4]);
    return Value();
  }, rt::kEffects);
}

}  // namespace kor::printing
