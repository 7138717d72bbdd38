// Record locking with waits: BLOQREG, BLOQREGEX and ABREREG.
//
// The locks are the engine's (tables/engine.h): locking a record releases
// the area's other record locks, appending releases them and locks the new
// record. A waiting instance shows its notice again every 3 seconds; in
// between it waits in the OS for the record, so it takes the record the
// moment the holder lets go (a key press ends the wait sooner). Nothing is
// queued: of several waiting instances the OS wakes one.
#include <algorithm>

#include "console/screen.h"
#include "errors/activitylog.h"
#include "expr/expr.h"
#include "platform/platform.h"
#include "runtime/runtime.h"
#include "tables/layer.h"
#include "tables/lockwatch.h"
#include "tables/tables.h"
#include "values/textform.h"

namespace kor::tables {

namespace {

constexpr const char* kNoticeColour = "W+/N, N/W,,, N/BG";

std::string lockNotice(const WorkArea& w) {
  return std::string("Registro 'TRAVADO'. Aguarde Liberaçâo !!! ("_cp) + w.alias() + ")";
}

// The text of a key value for the lock log: texts as they are, numbers in
// their standard form, dates as yyyymmdd, logicals as T or F.
std::string keyText(const Value& v) {
  if (v.isText()) return v.string();
  if (v.isNumber()) return std::string(alltrim(strNumber(v)));
  if (v.isDate()) return dtos(v.dateTime());
  if (v.isLogical()) return v.log() ? "T" : "F";
  return {};
}

// With DBGLOCK on: "ALIAS key" into LOCK.LOG, the key being the current
// record's key in the controlling order.
void logWait(WorkArea& w) {
  if (!layer::globalLogical("DBGLOCK", false)) return;
  std::string line = w.alias() + " ";
  if (Order* o = w.order(w.controlling()); o && !o->keyExpr().empty()) {
    AreaScope here(w.number());
    if (auto c = expr::tryCompile(o->keyExpr())) line += keyText(c->eval());
  }
  err::GRAVALOG("LOCK.LOG", Value(line));
}

LockWaitWatcher& watcher() {
  static LockWaitWatcher w;
  return w;
}

// Tells the watcher, if any, that a round of a wait begins.
void watchRound(int areaNo, int64_t since) {
  WorkArea* w = area(areaNo);
  if (watcher() && w) watcher()(*w, plat::monotonicMillis() - since);
}

// How often a wait for a record looks at the keyboard.
constexpr int64_t kKeyCheckMillis = 100;

// Waits up to `seconds` for the current record of the area, in the OS, in
// slices between which the keyboard is looked at: a key ends the wait (and
// runs its binding). True once the record is locked.
bool waitForRecord(int areaNo, double seconds) {
  const int64_t deadline = plat::monotonicMillis() + static_cast<int64_t>(seconds * 1000.0 + 0.5);
  for (;;) {
    if (int k = con::inkey(con::Wait::none(), con::kEvKeyboard)) {
      if (con::hasBinding(k)) con::runBinding(k);
      return false;
    }
    WorkArea* w = area(areaNo);
    int64_t left = deadline - plat::monotonicMillis();
    if (!w || left <= 0) return false;
    if (w->lockRecord(0, true, std::min(left, kKeyCheckMillis))) return true;
  }
}

// Tries to lock the current record until it works, one notice box per
// failed attempt. The boxes opened are returned in `boxes`. False when the
// area lost its table meanwhile (a bound key may close it).
bool lockWaiting(int areaNo, std::vector<int>& boxes) {
  const int64_t since = plat::monotonicMillis();
  for (;;) {
    WorkArea* w = area(areaNo);
    if (!w) return false;
    if (w->lockRecord()) return true;
    watchRound(areaNo, since);
    boxes.push_back(layer::openBox({lockNotice(*w)}, kNoticeColour, -1));
    logWait(*w);
    if (waitForRecord(areaNo, 3)) return true;
  }
}

void closeBoxes(std::vector<int>& boxes) {
  for (auto it = boxes.rbegin(); it != boxes.rend(); ++it) layer::closeBox(*it);
  boxes.clear();
}

}  // namespace

void setLockWaitWatcher(LockWaitWatcher w) { watcher() = std::move(w); }

bool BLOQREG() {
  KOR_ROUTINE("BLOQREG");
  WorkArea* w = requireArea("BLOQREG");
  if (!w) return false;
  // The first try changes nothing on the screen when it succeeds.
  if (w->lockRecord()) return true;
  std::string screen = con::saveScreen();
  con::ScreenStateGuard state;
  std::vector<int> boxes;
  bool ok = lockWaiting(w->number(), boxes);
  closeBoxes(boxes);
  con::restoreScreen(screen);
  return ok;
}

bool BLOQREGEX() {
  KOR_ROUTINE("BLOQREGEX");
  WorkArea* w = requireArea("BLOQREGEX");
  if (!w) return false;
  if (w->lockRecord()) return true;
  std::vector<int> boxes;
  bool ok;
  std::string shown;
  {
    con::ScreenStateGuard state;
    ok = lockWaiting(w->number(), boxes);
    shown = con::saveScreen();
  }
  // The boxes stay on the screen for the caller to redraw; they are taken
  // off the box list so that no later close of "the last box" restores what
  // was under them.
  closeBoxes(boxes);
  con::restoreScreen(shown);
  return ok;
}

bool ABREREG(const Value& retries) { return ABREREG(retries, {}); }

namespace {

// Appends through `tryAppend` (run in the area), waiting with the notice
// while another program holds the append lock.
bool appendWaiting(const Value& retries, const std::function<bool(WorkArea&)>& tryAppend) {
  WorkArea* w = requireArea("ABREREG");
  if (!w) return false;
  long long limit = retries.isNumber() ? retries.integer() : 0;
  con::ScreenStateGuard state;
  int areaNo = w->number();
  if (tryAppend(*w)) return true;

  constexpr int top = 11, left = 15, bottom = 13, right = 63;
  std::string saved = con::saveRect(top, left, bottom, right);
  con::setColor("W+/N, N/W,,,N/BG");
  uint8_t attr = con::colorAttr();
  con::clearRect(top, left, bottom, right, attr);
  con::drawBox(top, left, bottom, right, "\xDA\xC4\xBF\xB3\xD9\xC4\xC0\xB3", attr);
  con::writeAt(12, 17, "   Arquivo 'TRAVADO'. Aguarde Liberacao !!!    ", attr);

  bool result = false;
  long long failed = 1;
  const int64_t since = plat::monotonicMillis();
  for (;;) {
    watchRound(areaNo, since);
    w = area(areaNo);
    if (!w) break;
    if (tryAppend(*w)) {
      result = true;
      break;
    }
    ++failed;
    if (limit > 0 && failed > limit) break;
    layer::pause(3);
  }
  con::restoreRect(top, left, bottom, right, saved);
  return result;
}

}  // namespace

bool ABREREG(const Value& retries, const std::function<std::vector<std::pair<int, Value>>(uint32_t rec)>& fill) {
  KOR_ROUTINE("ABREREG");
  return appendWaiting(retries, [&](WorkArea& w) { return w.append(fill); });
}

bool ABREREG(const Value& retries, uint32_t count,
             const std::function<std::vector<std::pair<int, Value>>(uint32_t i, uint32_t rec)>& fill) {
  KOR_ROUTINE("ABREREG");
  return appendWaiting(retries, [&](WorkArea& w) { return w.appendMany(count, fill); });
}

}  // namespace kor::tables
