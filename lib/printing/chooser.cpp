// The printer chooser and its key handler (see chooser.h).
#include "printing/chooser.h"

#include "config/store.h"
#include "console/boxes.h"
#include "console/keys.h"
#include "console/menu.h"
#include "console/screen.h"
#include "console/screenstate.h"
#include "errors/activitylog.h"
#include "errors/concat.h"
#include "platform/platform.h"
#include "printing/capture.h"
#include "printing/definitions.h"
#include "printing/editform.h"
#include "runtime/runtime.h"
#include "tables/engine.h"
#include "tables/engine/workarea.h"
#include "tables/tables.h"
#include "tables/tablesvc.h"
#include "values/cp850.h"
#include "values/textform.h"

namespace kor::printing {

namespace {

// Set when the user leaves the chooser's browse with Esc (or the console
// asks to close); other ways out of the browse show it again.
bool& leftChooser() {
  // A function-local static lets IMPRES set the flag on Esc while browseRound resets it before
  // each browse and reads it afterwards, without any file-level global.
  static bool left = false;
  return left;
}

// Returns "" when there is no current area, when the pointer is at end of file, or when the table
// has no CI_IMPRES field; otherwise it returns the trimmed name of the current record.
std::string currentName() {
  tables::WorkArea* a = tables::area();
  if (!a || a->eof()) return "";
  int pos = a->fieldPos("CI_IMPRES");
  return pos > 0 ? std::string(alltrim(a->getField(pos).str())) : "";
}

// The records of the current area whose trimmed name is `name`.
tables::Scope sameName(const std::string& name) {
  tables::Scope s;
  // The name is captured by value. currentName() is evaluated on each record as the copy visits
  // it, so the test compares the scanned record's name with the name that was current when the
  // scope was built.
  s.forCond = tables::Condition(makeBlock([name](Args&) {
    return Value::logical(currentName() == name);
  }));
  return s;
}

// Writes the built-in definition: PADRAO on LPT1 with 60 lines. Each sequence field gets its
// expression text, such as "Chr( 15 )", rather than the bytes. Any field the table lacks is
// skipped by put.
void fillDefault(tables::WorkArea& a) {
  auto put = [&](const char* f, Value v) {
    int pos = a.fieldPos(f);
    if (pos > 0) a.putField(pos, v);
  };
  put("CI_IMPRES", Value("PADRAO"));
  put("CI_DISPOS", Value("LPT1"));
  for (const Sequence& s : kSequences) put(s.field, Value(s.expression));
  put("CI_MAX_LIN", Value::number(60, 0));
}

std::string askFile(const std::string& title) {
  Value v = con::GET_WINDOW(Args({Value(title), Value(std::string(28, ' '))}));
  // Anything but a text result gives "", and the callers treat that as a cancelled prompt.
  return v.isText() ? std::string(alltrim(v.str())) : "";
}

void addHtml() {
  tables::WorkArea* a = tables::area();
  // A failed append changes nothing. On success the record is filled as HTML, then committed
  // before it is unlocked.
  if (a && a->append()) {
    fillHtmlDefinition();
    a->commit();
    a->unlock();
  }
}

// The pop-up menu of Alt+M: Duplicar, Exportar, Importar, HTML.
void chooserMenu() {
  Value menu = Value::array({Value::array({Value("Duplicar"), Value::logical(true), Value::number(1, 0)}),
                             Value::array({Value("Exportar"), Value::logical(true), Value::number(1, 0)}),
                             Value::array({Value("Importar"), Value::logical(true), Value::number(1, 0)}),
                             Value::array({Value("HTML"), Value::logical(true), Value::number(4, 0)})});
  // The switch maps results 1 to 4 to the entries in their listed order. Any other result does
  // nothing.
  switch (con::POPMENU(menu, Value::number(12, 0), Value::number(35, 0))) {
    case 1: duplicateDefinition(); break;
    case 2: {
      std::string f = askFile("Informe o arquivo de destino");
      if (!f.empty()) exportDefinition(f);
      break;
    }
    case 3: {
      std::string f = askFile("Informe o arquivo de origem");
      if (!f.empty()) importDefinitions(f);
      break;
    }
    case 4: addHtml(); break;
    default: break;
  }
}

bool deleteCurrent() {
  int a = con::MSGALERTA(Value("Atenção !;Voce tem certeza que deseja excluir esta impressora ?"_cp),
                         Value::array({Value("Não"_cp), Value("Sim")}));
  // Only the second button, "Sim", goes on. The log line is written before the deletion so that
  // currentName() still reads the record being removed.
  if (a != 2) return false;
  err::GRAVALOG("CONFIMP.LOG", Value(std::string("Ação : Impressora excluida ("_cp) + currentName() + ")"));
  tables::WorkArea* w = tables::area();
  // The record is deleted only when BLOQREG gets the lock. True is returned either way, so the
  // browse ends and is rebuilt.
  if (tables::BLOQREG()) {
    w->deleteRecord();
    w->unlock(w->recNo());
    w->commit();
  }
  return true;
}

bool appendAndEdit() {
  int a = con::MSGALERTA(Value("Deseja incluir nova configuraçâo ?"_cp), Value::array({Value(" Sim "), Value(" Näo "_cp)}));
  // Only the first button, " Sim ", goes on. The blank record is committed and unlocked before
  // EDITAR opens the form on it. The result is false when the user declines or the append fails.
  if (a != 1) return false;
  tables::WorkArea* w = tables::area();
  if (!w->append()) return false;
  w->commit();
  w->unlock();
  EDITAR();
  return true;
}

// The window and browse of one round of the chooser's loop; true when the
// user left the chooser.
bool browseRound() {
  tables::WorkArea* a = tables::area();
  con::MSGEXP("[ESC]=Sai, [ENTER]=Altera, [\x19\x18]=Movimenta");
  // The window grows with the table, capped near the screen's foot. With 3 records the bottom is
  // 14 and the browse uses rows 8 to 13. With maxRow() 24 and 20 records the cap of 21 applies.
  int bottom = std::min(11 + static_cast<int>(a->recCount()), con::maxRow() - 3);
  std::string title = "[" + currentName() + "]";
  con::DESJAN(7, 24, bottom, 38, false, title);
  con::Browse b(8, 25, bottom - 1, 37);
  con::BrowseColumn c;
  c.heading = "Impressoras";
  c.fn = [] {
    tables::WorkArea* w = tables::area();
    int pos = w ? w->fieldPos("CI_IMPRES") : 0;
    return pos > 0 ? w->getField(pos) : Value("");
  };
  b.addColumn(c);
  b.setAppendRow(false);
  // Cleared before each browse so that an earlier Esc does not end this round.
  leftChooser() = false;
  con::runBrowse(b, [](int mode, con::Browse& br) { return IMPRES(mode, br); });
  // Only Esc or a close request leaves the chooser. Ends from the menu, Del or Alt+F8 loop back to
  // rebuild the window with the new record count and title.
  return leftChooser() || con::lastKey() == con::key::Close;
}

}  // namespace

bool preparePrinterTable() {
  // Existence is read before CRIACAMPO, which may create the file. This way the default record
  // goes only into a table made by this call.
  const bool existed = plat::fileExists("CONFIMP.DBF");
  if (!tables::CRIACAMPO(Value(kPrinterTable), printerTableStructure(), {}, Value::logical(true))) return false;
  if (existed) return true;
  int previous = tables::currentArea();
  int area = openPrinterTable();
  if (!area) return false;
  tables::WorkArea* a = tables::area(area);
  // The default is added only if the new table is still empty. The previous area is selected again
  // afterwards.
  if (a->recCount() == 0 && a->append()) {
    fillDefault(*a);
    a->commit();
    a->unlock();
  }
  tables::closeArea(area);
  tables::selectArea(previous);
  return true;
}

void duplicateDefinition() {
  tables::WorkArea* a = tables::area();
  if (!a) return;
  uint32_t rec = a->recNo();
  const std::string tmp = "ConfImp.tmp";
  // Every record with the current name goes to the temporary table and is appended back, so all
  // same-named records are doubled. For example, two "HP" records become four. The temporary files
  // are then removed and the record position is restored.
  tables::copyTo(*a, tmp, {}, sameName(currentName()));
  tables::appendFrom(*a, tmp, {}, {});
  tables::removeTableFiles(plat::absolutePath(tmp));
  plat::removeFile(tmp);
  a->goTo(rec);
}

bool exportDefinition(const std::string& file) {
  tables::WorkArea* a = tables::area();
  if (!a) return false;
  uint32_t rec = a->recNo();
  uint32_t n = tables::copyTo(*a, file, {}, sameName(currentName()));
  a->goTo(rec);
  // Success means at least one record was copied.
  return n > 0;
}

bool importDefinitions(std::string file) {
  tables::WorkArea* a = tables::area();
  if (!a) return false;
  // ".DBF" is appended only when it appears nowhere in the name, in any case. For example, "dados"
  // becomes "dados.DBF", while "x.dbf" is left as is.
  if (upper(file).find(".DBF") == std::string::npos) file += ".DBF";
  if (!plat::fileExists(file)) {
    con::MSGALERTA(Value("Arquivo nao existe ;(" + file + ")"));
    return false;
  }
  uint32_t rec = a->recNo();
  tables::appendFrom(*a, file, {}, {});
  a->goTo(rec);
  return true;
}

int IMPRES(int mode, con::Browse& b) {
  const int key = con::lastKey();
  // These keys open the menu before any other key is looked at. The browse then ends so that
  // browseRound rebuilds it over the changed table.
  if (mode == con::kBrowseKey && (key == 516 || key == 306 || key == con::key::Right)) {
    chooserMenu();
    return con::kBrowseEnd;
  }
  if (mode == con::kBrowseKey) {
    // Enter opens the form. Every row is refreshed afterwards because the edit may have changed
    // any field.
    if (key == 13) {
      EDITAR();
      b.refreshAll();
      return con::kBrowseRedraw;
    }
    if (key == con::key::Del) return deleteCurrent() ? con::kBrowseEnd : con::kBrowseRedraw;
    if (key == 27) {
      leftChooser() = true;
      return con::kBrowseEnd;
    }
    if (key == con::key::Down && tables::area()) {
      // Down on the last definition offers a new one.
      tables::WorkArea* w = tables::area();
      uint32_t rec = w->recNo();
      // The pointer tries one step and then goes back. It is the last record when the skip fails
      // or lands at end of file. The position is restored before any append, so the browse is not
      // left on a moved record.
      bool last = !w->skip(1) || w->eof();
      w->goTo(rec);
      if (last) {
        if (appendAndEdit()) {
          // The browse goes on, on the new definition.
          b.refreshAll();
          b.goBottom();
        }
        return con::kBrowseRedraw;
      }
    }
    if (key == -37) {  // Alt+F8
      addHtml();
      return con::kBrowseEnd;
    }
  }
  // An empty table offers a new definition on Enter as well.
  if (mode == con::kBrowseEmpty && key == 13 && appendAndEdit()) {
    b.refreshAll();
    b.goBottom();
    return con::kBrowseRedraw;
  }
  return con::kBrowseContinue;
}

namespace {

// The chooser between its saved and restored surroundings.
void runChooser() {
  con::BindingsGuard keys;
  // The chooser key is cleared so that it cannot reopen the chooser from inside itself. CONFIMP
  // binds it again after the chooser is closed.
  con::setKey(kChooserKey, Value());
  rt::set(rt::Set::Exit, Value::logical(true));
  rt::set(rt::Set::Deleted, Value::logical(true));
  if (!preparePrinterTable()) return;
  int area = openPrinterTable();
  if (!area) return;
  tables::WorkArea* a = tables::area(area);
  // The browse starts on the stored printer. With keepEmpty set, sequence globals whose field is
  // blank keep their current values.
  uint32_t rec = chosenRecord(storedPrinterNumber());
  if (rec) a->goTo(rec);
  loadCurrentDefinition(true);
  // The name before browsing is kept so that a change of printer can be logged.
  const std::string before = currentName();
  while (!browseRound()) {
  }
  std::string after = currentName();
  if (after != before) err::GRAVALOG("CONFIMP.LOG", Value("DE : " + before + " PARA: " + after));
  // At end of file no definition was chosen, and the globals are left as loaded.
  if (!a->eof()) {
    // Passing false clears the sequence globals whose field is blank, so the chosen record alone
    // defines them.
    loadCurrentDefinition(false);
    std::string share(alltrim(rt::getVar("NOMEREMOTO").str())), device(alltrim(rt::getVar("DISPOSITIVO").str()));
    // The message names the share when there is one, otherwise the device. For example, it reads
    // "Impressora definida : HP em LPT1".
    std::string where = !share.empty() ? " em " + share : !device.empty() ? " em " + device : "";
    Value box = con::MSG_BOX(Value("Impressora definida : " + after + where));
    // The record number is stored, copied to NIMP, and the port is captured before the
    // confirmation is shown for up to two seconds.
    storePrinterNumber(static_cast<int>(a->recNo()));
    rt::assignVar("NIMP", Value::number(a->recNo(), 0));
    CAPIMP(true);
    con::inkey(con::Wait::seconds(2));
    con::MSG_BOX(box);
  }
  tables::closeArea(area);
}

}  // namespace

void CONFIMP() {
  KOR_ROUTINE("CONFIMP");
  Value env = con::AMBIENTE(true);
  runChooser();
  con::TAMBIENTE_CLOSE(env);
  // runChooser cleared the key, so it is bound to CONFIMP again here.
  con::setKey(kChooserKey, Value("CONFIMP"));
}

bool IMPRIME(const std::string& message) {
  KOR_ROUTINE("IMPRIME");
  std::string device = rt::varExists("DISPOSITIVO") ? std::string(alltrim(rt::getVar("DISPOSITIVO").str())) : "";
  // A device containing ".WIN" is confirmed at once, with no prompt.
  if (upper(device).find(".WIN") != std::string::npos) return true;
  // An L_IMPRIME of false is used up: it is set back to true and this one print is refused without
  // a prompt.
  if (rt::varExists("L_IMPRIME") && rt::getVar("L_IMPRIME").isLogical() && !rt::getVar("L_IMPRIME").log()) {
    rt::assignVar("L_IMPRIME", Value::logical(true));
    return false;
  }
  // The prompt is shown on the screen whatever the device is. The old device is restored on every
  // way out.
  Value oldDevice = rt::set(rt::Set::Device, Value("SCREEN"));
  // The chooser key comes back from the prompt, so that the dialogue is
  // shown again with the printer chosen.
  Value chooserKey = con::setKey(kChooserKey, Value());
  std::string screen = con::saveScreen();
  bool go = false;
  for (;;) {
    std::string name = rt::varExists("IMPRES") ? std::string(alltrim(rt::getVar("IMPRES").str())) : "";
    std::string share = rt::varExists("NOMEREMOTO") ? std::string(alltrim(rt::getVar("NOMEREMOTO").str())) : "";
    std::string dev = rt::varExists("DISPOSITIVO") ? std::string(alltrim(rt::getVar("DISPOSITIVO").str())) : "";
    // The label shows the share when it is set, otherwise the device passed through CONCAT. For
    // example, it reads "PADRAO em LPT1".
    std::string labelText = name + " em " + (share.empty() ? std::string(alltrim(err::CONCAT(Value(dev)).str())) : share);
    int last = con::maxRow();
    // The window is 10 columns wider than the label and sits two rows above the foot of the
    // screen.
    con::DESJAN(last - 4, 1, last - 2, static_cast<int>(labelText.size()) + 10, false, " Impressora ");
    con::say(last - 3, 3, labelText);
    int key = con::MSGOPC(message);
    if (key == 27) break;
    // The chooser runs over a clean screen. The key is cleared again because CONFIMP rebinds it.
    // The loop then redraws the label from the globals the chooser may have changed.
    if (key == kChooserKey) {
      con::restoreScreen(screen);
      CONFIMP();
      con::setKey(kChooserKey, Value());
      continue;
    }
    // Any other key confirms: the port is captured and the label is logged.
    go = true;
    CAPIMP(true);
    err::GRAVALOG("IMPRES.LOG", Value(labelText));
    break;
  }
  if (go && rt::varExists("L_IMPRIME")) rt::assignVar("L_IMPRIME", Value::logical(true));
  con::restoreScreen(screen);
  con::setKey(kChooserKey, chooserKey);
  rt::set(rt::Set::Device, oldDevice);
  return go;
}

void declareChooserRoutines(rt::RoutineTable& t) {
  t.add("CONFIMP", [](Args&) {
    CONFIMP();
    return Value();
  }, rt::kEffects);
  t.add("IMPRES", [](Args& a) {
    con::Browse* b = con::runningBrowse();
    // With no browse running the routine returns 0. Without an argument the mode defaults to 4.
    if (!b) return Value::number(0, 0);
    return Value::number(IMPRES(a.size() > 0 ? static_cast<int>(a[0].integer()) : 4, *b), 0);
  }, rt::kEffects);
  t.add("IMPRIME", [](Args& a) {
    // A missing or non-text argument uses the default message.
    return Value::logical(a.size() > 0 && a[0].isText() ? IMPRIME(a[0].string()) : IMPRIME());
  }, rt::kEffects);
}

}  // namespace kor::printing
