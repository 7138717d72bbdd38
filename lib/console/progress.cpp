// Progress indicators: the TPROGBAR object, PROGBAR and NTXPROGRESS, and
// the table probe the bars read positions through.
#include "console/progress.h"

#include <algorithm>
#include <cmath>

#include "console/alert.h"
#include "console/boxes.h"
#include "console/screen.h"
#include "platform/platform.h"
#include "runtime/runtime.h"
#include "values/picture.h"
#include "values/textform.h"

namespace kor::con {

namespace {

constexpr std::string_view kTrack = "░"_cp;
constexpr std::string_view kBar = "█"_cp;
constexpr std::string_view kLine = "─"_cp;

TableProbe& probe() {
  static TableProbe p;
  return p;
}

std::string currentAlias() { return probe().currentAlias ? probe().currentAlias() : std::string(); }

double ask(const std::function<double(const std::string&)>& fn, const std::string& alias) {
  return fn ? fn(alias) : 0.0;
}

bool hasOrder(const std::string& alias) { return probe().orderName && !probe().orderName(alias).empty(); }

// The text centred in `width` columns, padded with `fill` (the extra column
// on the right); a longer text is cut.
std::string padCentre(std::string_view text, int width, std::string_view fill) {
  // A text as long as width or longer is cut to width and gets no padding; a negative pad runs
  // neither loop.
  std::string_view t = text.substr(0, static_cast<size_t>(width));
  // Example: text "ab" in width 7 gives pad 5, so two fills go on the left and three on the right.
  int pad = width - static_cast<int>(t.size());
  std::string out;
  for (int i = 0; i < pad / 2; ++i) out += fill;
  out += t;
  for (int i = 0; i < pad - pad / 2; ++i) out += fill;
  return out;
}

// A count of zero or less gives an empty string.
std::string repeat(std::string_view s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

// "Tempo restante: " and the estimate in words.
std::string remainingText(double start, double done, double total) {
  // Stays empty when no TEMPOEST routine exists, so the line then carries only the label.
  std::string words;
  if (rt::routineExists("TEMPOEST"))
    words = rt::callRoutine("TEMPOEST", Args{Value::number(start, 2), Value::number(done), Value::number(total)})
                .string();
  return "Tempo restante: " + words;
}

// Example: 25 rows give maxRow 24 and 24 / 2 - 3 = 9; 50 rows give 21.5, which the cast cuts to
// 21; a result below zero becomes row 0.
int defaultTop() {
  // (last row / 2 - 3) rounded to one decimal, cut to an integer.
  return std::max(0, static_cast<int>(roundHalfAway(maxRow() / 2.0 - 3, 1)));
}

// The bar object: its visible fields are the object's fields; the hidden
// ones live here.
struct ProgBarRep : ObjectRep {
  // Order name captured when the bar is made; empty means INCREMENTA reads recNo, otherwise
  // keyPosition.
  std::string indice;
  // Set once the frame has been drawn, so close knows telaAnt holds cells to put back.
  bool criado = false;
  // The cells of rows LINHA..LINHA+4 and columns COLUNA..COLUNA+43, saved only the first time SHOW
  // finds this nil, and restored by every close.
  Value telaAnt;
  // Colour specs read from the CCORJAN, CCORSAY and CCORBARRA variables when the bar is made, with
  // the given defaults.
  std::string corJan, corSay, corBarra;
  // Whether INICIADO has been stamped; only the first INCREMENTA sets it.
  bool started = false;
  // True from creation and after each close; SHOW redraws the frame while it is set, and the
  // destructor skips restoring.
  bool closedSinceShow = true;

  ~ProgBarRep() override;
  // A name the object lacks gets one static Value that every missing name shares, so callers never
  // get a null reference.
  Value& f(std::string_view name) {
    Value* v = field(name);
    static Value none;
    return v ? *v : none;
  }
  void close();
};

void ProgBarRep::close() {
  // The title saved in TITULOJANELA goes back first, then the screen cells, but only if a frame
  // was drawn.
  if (f("LWINTITULO").log()) setTitle(f("TITULOJANELA").str());
  if (criado) {
    int top = static_cast<int>(f("LINHA").integer()), left = static_cast<int>(f("COLUNA").integer());
    // The same 5 by 44 region SHOW saved, placed at LINHA and COLUNA as they stand now.
    restoreRect(top, left, top + 4, left + 43, telaAnt.str());
  }
  // Set even when nothing was drawn, so the next SHOW draws the frame anew.
  closedSinceShow = true;
}

ProgBarRep::~ProgBarRep() {
  // A bar still on the screen gives the screen and the title back when the
  // last reference goes; one already closed is left alone, so that a later
  // screen is not overwritten with the cells the bar once covered.
  if (consoleAlive() && criado && !closedSinceShow) close();
}

// Null for a nil or non-object value and for any object whose rep is not a ProgBarRep; every
// TPROGBAR_ routine checks this before touching fields.
ProgBarRep* bar(const Value& v) {
  ObjectRep* o = v.objectRep();
  return o ? dynamic_cast<ProgBarRep*>(o) : nullptr;
}

std::shared_ptr<const ClassDef> progBarClass() {
  static std::shared_ptr<const ClassDef> cls = [] {
    auto c = std::make_shared<ClassDef>();
    c->name = "TPROGBAR";
    c->methods.emplace_back("INCREMENTA", [](Value& self, Args& a) {
      // a[0] is the step; the method answers the continue flag as a logical.
      return Value::logical(TPROGBAR_INCREMENTA(self, a[0]));
    });
    c->methods.emplace_back("SHOW", [](Value& self, Args&) {
      TPROGBAR_SHOW(self);
      return self;
    });
    c->methods.emplace_back("CLOSE", [](Value& self, Args&) {
      TPROGBAR_CLOSE(self);
      return self;
    });
    // As a method, self arrives apart from the arguments, so a[0]..a[5] are the six options; the
    // TPROGBAR_INIT routine instead takes the bar as a[0].
    auto init = [](Value& self, Args& a) { return TPROGBAR_INIT(self, a[0], a[1], a[2], a[3], a[4], a[5]); };
    c->methods.emplace_back("INIT", init);
    c->methods.emplace_back("NEW", init);
    return std::shared_ptr<const ClassDef>(std::move(c));
  }();
  return cls;
}

}  // namespace

// Replaces all six functions at once; any function left empty makes ask answer 0 for it.
void setTableProbe(TableProbe p) { probe() = std::move(p); }
// Only currentAlias is tested; the other functions may still be empty.
bool tableProbeSet() { return bool(probe().currentAlias); }

double secondsSinceMidnight() {
  plat::LocalTime t = plat::localTime(plat::nowMillis());
  // Example: 13:05:07.250 gives 13 * 3600 + 5 * 60 + 7 + 0.25 = 47107.25.
  return roundHalfAway(t.hour * 3600.0 + t.minute * 60.0 + t.second + t.millis / 1000.0, 2);
}

Value TPROGBAR() {
  auto* rep = new ProgBarRep();
  rep->cls = progBarClass();
  // The window title, the order and the colours are taken when the bar is
  // made, so that each bar gives back the title it found.
  std::string alias = currentAlias();
  // ALIAS keeps the table current at creation; INCREMENTA reads positions of that table even after
  // another becomes current.
  rep->fields = {
      {"TOTAL", Value(100)},
      {"CONTADOR", Value(0)},
      {"INICIADO", Value(0)},
      {"VISIVEL", Value::logical(true)},
      {"MENSAGEM", Value("Processando, aguarde...")},
      {"LINHA", Value(defaultTop())},
      {"COLUNA", Value(std::max(0, (maxCol() - 40) / 2))},
      {"PERCENTUAL", Value(0)},
      {"CPERCENTUAL", Value("0")},
      {"PERCENTUALANT", Value(0)},
      {"MSGANTERIOR", Value("")},
      {"TEMPORESTANTE", Value::logical(false)},
      {"CANCELAR", Value::logical(false)},
      {"ALIAS", Value(alias)},
      {"LWINTITULO", Value::logical(true)},
      {"TITULOJANELA", Value(title())},
      {"LSOMBRA", Value::logical(true)},
  };
  // Empty when no table is current or no orderName function is installed.
  rep->indice = alias.empty() || !probe().orderName ? std::string() : probe().orderName(alias);
  rep->corJan = textVar("CCORJAN", "N/W");
  rep->corSay = textVar("CCORSAY", "B/W");
  rep->corBarra = textVar("CCORBARRA", "W/N");
  return Value::fromRep(VType::Object, rep);
}

Value TPROGBAR_INIT(Value self, const Value& total, const Value& caption, const Value& remaining, const Value& top,
                    const Value& left, const Value& cancel) {
  KOR_ROUTINE("TPROGBAR_INIT");
  ProgBarRep* b = bar(self);
  if (!b) return self;
  if (total.isNumber()) {
    b->f("TOTAL") = total;
  } else {
    // Without a total, the current table's size; without a table the bar
    // has no total and shows 0% until one is set.
    std::string alias = currentAlias();
    // Asked now; a nil total is resolved again by INCREMENTA against whatever table is current
    // then.
    if (!alias.empty())
      b->f("TOTAL") = Value::number(hasOrder(alias) ? ask(probe().keyCount, alias) : ask(probe().recCount, alias));
    else
      b->f("TOTAL") = Value();
  }
  // A block caption is stored as is and evaluated on every SHOW, so its text can change from step
  // to step.
  if (caption.isText() || caption.isBlock()) b->f("MENSAGEM") = caption;
  if (remaining.isLogical()) b->f("TEMPORESTANTE") = remaining;
  // A fractional row or column is cut to its integer part.
  if (top.isNumber()) b->f("LINHA") = Value(static_cast<int>(top.integer()));
  if (left.isNumber()) b->f("COLUNA") = Value(static_cast<int>(left.integer()));
  if (cancel.isLogical()) b->f("CANCELAR") = cancel;
  return self;
}

bool TPROGBAR_INCREMENTA(Value& self, const Value& n) {
  KOR_ROUTINE("TPROGBAR_INCREMENTA");
  ProgBarRep* b = bar(self);
  if (!b) return true;
  Value& count = b->f("CONTADOR");
  std::string alias = b->f("ALIAS").string();
  // An explicit step adds n and keeps the larger decimal count (1.5 + 1 gives 2.5 with one
  // decimal); without a step, a captured table's position replaces the count rather than adding to
  // it; otherwise the count grows by 1.
  if (n.isNumber())
    count = Value::number(count.num() + n.num(), std::max(count.decimals(), n.decimals()));
  else if (!alias.empty())
    count = Value::number(b->indice.empty() ? ask(probe().recNo, alias) : ask(probe().keyPosition, alias));
  else
    count = Value::number(count.num() + 1, count.decimals());

  Value& total = b->f("TOTAL");
  std::string current = currentAlias();
  // Resolved from the table current now, which may differ from the bar's ALIAS.
  if (total.isNil() && !current.empty())
    total = Value::number(hasOrder(current) ? ask(probe().keyCount, current) : ask(probe().recCount, current));

  bool goOn = true;
  // Any pending key is consumed, so keys don't pile up between steps, but only Esc asks; goOn
  // turns false only when MSGALERTA answers 2, the second of its two buttons.
  if (b->f("CANCELAR").log()) {
    int k = nextKey();
    if (k != 0) inkey(Wait::none());
    if (k == key::Esc)
      goOn = MSGALERTA(Value("Atenção!;Deseja realmente cancelar este procedimento?"_cp),
                       Value::array({Value("Não"_cp), Value("Sim")})) != 2;
  }
  // INICIADO is stamped at the first step, not at creation, so the remaining time counts from when
  // the work starts.
  if (!b->started) {
    b->started = true;
    b->f("INICIADO") = Value::number(secondsSinceMidnight(), 2);
  }
  double t = total.num();
  // Example: 37 of 150 gives 24.666..., rounded to 24.67 and cut to 24; a nil, non-numeric or zero
  // total gives 0.
  int p = (total.isNumber() && t != 0) ? static_cast<int>(roundHalfAway(count.num() / t * 100.0, 2)) : 0;
  // From 102 percent up the bar shows 100 and MENSAGEM is replaced for the rest of the bar's life;
  // 101 passes through and the clamp below caps the cells at 40.
  if (p > 101) {
    p = 100;
    b->f("MENSAGEM") = Value("ERRO > ");
  }
  b->f("PERCENTUAL") = Value(p);
  b->f("CPERCENTUAL") = Value(std::to_string(p));
  // Drawn on every step even when the percentage is unchanged; the buffering in SHOW keeps
  // unchanged cells from the backend.
  TPROGBAR_SHOW(self);
  return goOn;
}

void TPROGBAR_SHOW(Value& self) {
  KOR_ROUTINE("TPROGBAR_SHOW");
  ProgBarRep* b = bar(self);
  if (!b) return;
  const Value& msg = b->f("MENSAGEM");
  // A block is evaluated on every draw; any other value is shown as its text.
  std::string caption = msg.isBlock() ? evalBlock(msg).string() : msg.string();
  caption += " " + b->f("CPERCENTUAL").string() + "%";
  // The whole drawing is buffered, the hidden cursor included: a bar
  // advanced once per record sends only the cells that changed.
  DispGuard buffered;
  // The cursor stays hidden while drawing, and its shape is put back at the end on both the
  // visible and the hidden path.
  int oldShape = setCursor(kCursorNone);
  if (b->f("VISIVEL").log()) {
    int top = static_cast<int>(b->f("LINHA").integer()), left = static_cast<int>(b->f("COLUNA").integer());
    // Saved once, at the first visible SHOW; later moves of LINHA or COLUNA don't refresh it.
    if (b->telaAnt.isNil()) b->telaAnt = Value(saveRect(top, left, top + 4, left + 43));
    // Kept and put back after drawing, so the drawing leaves the cursor where the program had it.
    int r = row(), c = col();
    uint8_t jan = firstAttr(b->corJan, 0x70), barra = firstAttr(b->corBarra, 0x07);
    {
      DispGuard buffered;
      // The frame is drawn only the first time or after a close; later steps rewrite only the
      // track, caption, bar and remaining time.
      if (!b->criado || b->closedSinceShow)
        DESJAN(top, left, top + 2, left + 41, false, {}, 13, b->corJan, b->f("LSOMBRA").log());
      b->criado = true;
      // The whole track goes down first and the bar over it, so a bar that shrinks loses its extra
      // cells; under buffering only the net change is sent.
      writeAt(top + 1, left + 1, repeat(kTrack, 40), jan);
      writeAt(top, left + 1, padCentre(caption, 39, kLine), jan);
      // Example: 37 percent gives 37 * 2 / 5 = 14 cells and 100 gives 40; the clamp keeps negative
      // or oversized values inside the track.
      int cells = std::clamp(static_cast<int>(b->f("PERCENTUAL").integer()) * 2 / 5, 0, 40);
      writeAt(top + 1, left + 1, repeat(kBar, cells), barra);
      if (b->f("TEMPORESTANTE").log()) {
        std::string est = remainingText(b->f("INICIADO").num(), b->f("CONTADOR").num(), b->f("TOTAL").num());
        writeAt(top + 2, left + 1, padCentre(est, 39, kLine), jan);
      }
      if (b->f("LWINTITULO").log())
        setTitle(b->f("TITULOJANELA").string() + " - " + b->f("CPERCENTUAL").string() + "%");
      setPos(r, c);
    }
    // The last caption drawn, percentage included.
    b->f("MSGANTERIOR") = Value(caption);
    b->closedSinceShow = false;
  } else {
    // A hidden bar closes and forgets its frame, so the next visible SHOW draws it anew; telaAnt
    // is kept.
    b->close();
    b->criado = false;
  }
  setCursor(oldShape);
}

void TPROGBAR_CLOSE(Value& self) {
  KOR_ROUTINE("TPROGBAR_CLOSE");
  if (ProgBarRep* b = bar(self)) b->close();
}

// --- PROGBAR ------------------------------------------------------------------------

bool PROGBAR(const Value& currentArg, const Value& totalArg, const Value& captionArg, const Value& topArg,
             const Value& leftArg, const Value& cancel, const Value& start) {
  KOR_ROUTINE("PROGBAR");
  int oldShape = setCursor(kCursorNone);
  // Puts the cursor shape back on every return: after a cancel, after a skipped step and after
  // drawing.
  struct ShapeBack {
    int s;
    ~ShapeBack() { setCursor(s); }
  } shapeBack{oldShape};
  // Esc is looked at only with a true cancel flag; the key is consumed before asking, and answer
  // 1, the first button, stops with false.
  if (cancel.isLogical() && cancel.log() && nextKey() == key::Esc) {
    inkey(Wait::none());
    if (alert("Atenção !;Cancela o procedimento ?"_cp, {"Sim", std::string("Não"_cp)}) == 1) return false;
  }
  std::string alias = currentAlias();
  // Without a count, the current table's key position if it has an order, otherwise its record
  // number; a probe without these functions gives 0.
  double current = currentArg.isNumber() ? currentArg.num()
                                         : (hasOrder(alias) ? ask(probe().keyPosition, alias) : ask(probe().recNo, alias));
  // The default total is always recCount, even when an order is current.
  double total = totalArg.isNumber() ? totalArg.num() : ask(probe().recCount, alias);
  double p = total != 0 ? roundHalfAway(current / total * 100.0, 2) : 0;
  double whole = std::floor(p);
  bool half = std::fabs(p - whole - 0.5) < 1e-9;
  // Draws only below 2 percent, from 99 up, on a whole percent or on an exact half; example: 37.25
  // returns true without drawing, while 37.5 and 38 draw.
  if (!(p < 2 || p >= 99 || p == whole || half)) return true;

  int top = topArg.isNumber() ? static_cast<int>(topArg.integer()) : defaultTop();
  // The default column 19 centres the 42-column frame on an 80-column screen.
  int left = leftArg.isNumber() ? static_cast<int>(leftArg.integer()) : 19;
  std::string corJan = textVar("CCORJAN", "N/W");
  uint8_t jan = firstAttr(corJan, 0x70), barra = firstAttr(textVar("CCORBARRA", "W/N"), 0x07);
  std::string remaining;
  if (start.isNumber()) remaining = remainingText(start.num(), current, total);
  std::string caption;
  if (captionArg.isText()) {
    caption = captionArg.string();
  } else if (!remaining.empty()) {
    caption = remaining;
    remaining.clear();
  } else {
    caption = "Processando, Aguarde...";
  }
  int pct = static_cast<int>(p);
  caption += strNumber(Value(pct), 3, 0) + "%";

  // Destroyed after the DispGuard below, so the buffered drawing is flushed before colour, cursor,
  // position and device go back.
  ScreenStateGuard state;
  DispGuard buffered;
  // The frame is drawn on every call and nothing is saved or restored, so the window stays on
  // screen after the last call.
  DESJAN(top, left, top + 2, left + 41, false, {}, 13, corJan);
  writeAt(top + 1, left + 1, repeat(kTrack, 40), jan);
  writeAt(top, left + 1, padCentre(caption, 39, kLine), jan);
  if (!remaining.empty()) writeAt(top + 2, left + 1, padCentre(remaining, 39, kLine), jan);
  writeAt(top + 1, left + 1, repeat(kBar, std::clamp(pct * 2 / 5, 0, 40)), barra);
  return true;
}

// --- NTXPROGRESS ------------------------------------------------------------------------

bool NTXPROGRESS() {
  KOR_ROUTINE("NTXPROGRESS");
  // The counter in NCOMPLETE advances on every call, before the percentage is worked out.
  double done = rt::getVar("NCOMPLETE").num() + 1;
  rt::assignVar("NCOMPLETE", Value::number(done));
  double records = rt::getVar("NCONTREG").num();
  // A zero NCONTREG gives 0 percent.
  double percent = records != 0 ? done / records * 100.0 : 0;
  // NPERCENT is updated only if the program has declared it.
  if (rt::varExists("NPERCENT")) rt::assignVar("NPERCENT", Value::number(percent, 2));
  Value step = rt::getVar("NPASSOPROGRESSO");
  // With a nonzero step, draws only on exact multiples; example: 1000 records and step 10 draw at
  // done 100 (10.00) and skip done 101 (10.10).
  if (step.isNumber() && step.num() != 0 && std::fmod(percent, step.num()) != 0) return true;
  uint8_t attr = firstAttr(configuredColours() ? textVar("CCORJAN", "N/W") : std::string("N/W"), 0x70);
  // Fixed position: the picture's six columns start at column 40 and the sign follows at 46.
  writeAt(12, 40, values::transform(Value::number(percent, 2), "999.99"), attr);
  writeAt(12, 46, "%", attr);
  return true;
}

}  // namespace kor::con
