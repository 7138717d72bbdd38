// The structure change (CRIACAMPO): new and wider fields with every record,
// deleted mark and memo (of both kinds) carried, the indexes rebuilt, the
// log, and a change killed at every step boundary and at random moments
// that the next opening finishes or undoes.
#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>

#include "host/ui.h"
#include "platform/ascii.h"
#include "platform/clock.h"
#include "platform/fault.h"
#include "tables/engine/dbf.h"
#include "tables/engine/indexcheck.h"
#include "tables/engine/indexes.h"
#include "tables/layer.h"
#include "tables/tablesvc.h"
#include "values/convert.h"
#include "values/cp850.h"
#include "values/textform.h"
#include "fixture.h"

namespace kor::tables::testing {
namespace {

using kor::testing::childArg;
using kor::testing::spawnChild;

Value def(const char* name, const char* type, int len, int dec, Value deflt = Value()) {
  Value d = Value::array({Value(name), Value(type), Value(len), Value(dec)});
  if (!deflt.isNil()) d.push(deflt);
  return d;
}

std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Every record of a table as text: deleted mark and the named fields.
std::vector<std::string> dump(const std::string& table, const std::vector<std::string>& fields) {
  std::vector<std::string> out;
  OpenSpec s;
  s.file = table;
  s.alias = "_DUMP";
  s.readOnly = true;
  int n = openTable(s);
  if (!n) return out;
  WorkArea* w = area(n);
  for (uint32_t r = 1; r <= w->recCount(); ++r) {
    w->goTo(r);
    std::string line = w->deleted() ? "*" : " ";
    for (const std::string& f : fields) {
      int pos = w->fieldPos(f);
      line += "|" + (pos ? std::string(rtrim(X_TO_C(w->getField(pos)).string())) : std::string("?"));
    }
    out.push_back(line);
  }
  closeArea(n);
  return out;
}

std::vector<std::string> structure(const std::string& table) {
  std::vector<std::string> out;
  OpenSpec s;
  s.file = table;
  s.alias = "_STRU";
  s.readOnly = true;
  int n = openTable(s);
  if (!n) return out;
  WorkArea* w = area(n);
  for (int i = 1; i <= w->fieldCount(); ++i) {
    const dbf::FieldDesc* f = w->field(i);
    out.push_back(f->name + " " + f->type + std::to_string(f->len) + "," + std::to_string(f->dec));
  }
  closeArea(n);
  return out;
}

const std::vector<std::string> kOld{"NCM", "NOME", "VALOR", "OBS"};

class StructureChange : public LayerTest {
 protected:
  void SetUp() override {
    LayerTest::SetUp();
    clock = std::make_unique<plat::VirtualClock>();
  }
  void TearDown() override {
    clock.reset();
    LayerTest::TearDown();
  }
  // RICLAS with 40 records (3 and 7 deleted), memos, two indexes.
  void makeRiclas() {
    makeTable("riclas", 40, true);
    OpenSpec s;
    s.file = "riclas";
    s.shared = false;
    int n = openTable(s);
    WorkArea* w = area(n);
    for (uint32_t r : {3u, 7u}) {
      w->goTo(r);
      w->deleteRecord();
    }
    w->goTo(5);
    w->putField(4, Value(std::string(3000, 'm')));  // a memo of several blocks
    for (auto [file, key] : {std::pair{"ncmidx", "NCM"}, std::pair{"nomidx", "NOME"}}) {
      IndexSpec spec;
      spec.file = file;
      spec.key = key;
      ASSERT_TRUE(orderCreate(*w, spec, true));
    }
    closeArea(n);
  }
  std::vector<std::string> scratchFiles() {
    std::vector<std::string> out;
    for (const auto& e : plat::listDir(dir, "*")) {
      std::string u = upper(e.name);
      if ((u.rfind("TM", 0) == 0 && u.rfind("TMP", 0) != 0 && e.info.size > 0) || u.find(".CHG") != std::string::npos)
        out.push_back(e.name);
    }
    return out;
  }
  std::unique_ptr<plat::VirtualClock> clock;
};

TEST_F(StructureChange, MissingTableIsCreatedWithoutLog) {
  Value defs = Value::array({def("CI_DISPOS", "C", 30, 0), def("ci_max lin", "N", 2, 0, Value(60)),
                             def("CI_DISPOS", "N", 5, 0)});
  EXPECT_TRUE(CRIACAMPO(Value("impcfg"), defs));
  EXPECT_EQ(structure("impcfg"), (std::vector<std::string>{"CI_DISPOS C30,0", "CI_MAXLIN N2,0"}));
  EXPECT_TRUE(dump("impcfg", {}).empty());
  EXPECT_FALSE(plat::fileExists(file("MANUT.LOG")));
  EXPECT_FALSE(CRIACAMPO(Value("outra"), defs, Value(), Value(), Value(), Value::logical(true)));
  EXPECT_FALSE(plat::fileExists(tablePath("outra")));
}

TEST_F(StructureChange, AddsAndWidensKeepingRecordsMemosAndIndexes) {
  makeRiclas();
  std::vector<std::string> before = dump("riclas", kOld);
  ASSERT_NE(ABREARQ(Value("riclas"), Value::array({Value("ncmidx"), Value("nomidx")})), 0);
  area()->setControlling(2);
  area()->goTo(5);

  Value defs = Value::array({def("CI_MAX_LIN", "N", 2, 0, Value(60)), def("NOME", "C", 30, 0),
                             def("ZERO", "N", 3, 0, Value(0)), def("CINCO", "C", 2, 0, Value("05"))});
  EXPECT_TRUE(CRIACAMPO(Value("riclas"), defs, Value(), Value::logical(true)));

  // The table is back as it was: open, the same order and record.
  ASSERT_NE(areaOf("RICLAS"), 0);
  EXPECT_EQ(area()->alias(), "RICLAS");
  EXPECT_EQ(area()->recNo(), 5u);
  EXPECT_EQ(area()->controlling(), 2);
  closeAll();

  EXPECT_EQ(structure("riclas"), (std::vector<std::string>{"NCM C8,0", "NOME C30,0", "VALOR N8,2", "OBS M10,0",
                                                           "CI_MAX_LIN N2,0", "ZERO N3,0", "CINCO C2,0"}));
  EXPECT_EQ(dump("riclas", kOld), before);
  for (const std::string& line : dump("riclas", {"CI_MAX_LIN", "ZERO", "CINCO"})) EXPECT_EQ(line.substr(1), "|60|0|");
  for (const char* idx : {"ncmidx.ntx", "nomidx.ntx"}) {
    IndexTableReport r = compareIndexWithTable(file(idx), tablePath("riclas"));
    EXPECT_TRUE(r.ok()) << idx << (r.problems.empty() ? "" : r.problems[0]);
  }
  EXPECT_TRUE(plat::fileExists(file("TMPriclas.DBF")) || plat::fileExists(file("TMPRICLAS.DBF")));
  EXPECT_TRUE(scratchFiles().empty());

  std::string log = slurp(file("MANUT.LOG"));
  for (std::string line :
       {std::string("Alteração de estrutura do "_cp) + tablePath("riclas"), std::string("Criando novo(s) campo(s) em ("),
        "Lendo dados de " + tablePath("riclas"), "Renomeando " + tablePath("riclas") + " para TMPriclas.DBF",
        "Renomeado de " + tablePath("riclas") + " para TMPriclas.DBF", std::string("Renomeado ") + dir,
        std::string("Concluido as ")})
    EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;

  // The same definitions again: nothing to do, nothing logged.
  EXPECT_TRUE(CRIACAMPO(Value("riclas"), defs, Value(), Value::logical(true)));
  EXPECT_EQ(slurp(file("MANUT.LOG")), log);
}

// Fields only added (none widened): deleted marks, memos of one and of
// several blocks, the new fields' defaults and the indexes all as they
// should be, and the memo file still an FPT that takes new memos.
TEST_F(StructureChange, AddedFieldsOnlyKeepRecordsAndMemos) {
  makeRiclas();
  std::vector<std::string> before = dump("riclas", kOld);
  ASSERT_NE(ABREARQ(Value("riclas"), Value::array({Value("ncmidx"), Value("nomidx")})), 0);
  Value defs = Value::array({def("CI_MAX_LIN", "N", 2, 0, Value(60)), def("CINCO", "C", 2, 0, Value("05")),
                             def("VAZIO", "C", 4, 0), def("NOVAOBS", "M", 10, 0)});
  EXPECT_TRUE(CRIACAMPO(Value("riclas"), defs));
  closeAll();
  EXPECT_EQ(structure("riclas"), (std::vector<std::string>{"NCM C8,0", "NOME C20,0", "VALOR N8,2", "OBS M10,0",
                                                           "CI_MAX_LIN N2,0", "CINCO C2,0", "VAZIO C4,0",
                                                           "NOVAOBS M10,0"}));
  EXPECT_EQ(dump("riclas", kOld), before);
  for (const std::string& line : dump("riclas", {"CI_MAX_LIN", "CINCO", "VAZIO", "NOVAOBS"}))
    EXPECT_EQ(line.substr(1), "|60|||\"\"");  // "05" begins with 0: no default
  for (const char* idx : {"ncmidx.ntx", "nomidx.ntx"}) {
    IndexTableReport r = compareIndexWithTable(file(idx), tablePath("riclas"));
    EXPECT_TRUE(r.ok()) << idx << (r.problems.empty() ? "" : r.problems[0]);
  }
  EXPECT_TRUE(scratchFiles().empty());
  // New memos go on after the old ones.
  OpenSpec s;
  s.file = "riclas";
  s.shared = false;
  WorkArea* w = area(openTable(s));
  ASSERT_NE(w, nullptr);
  w->goTo(2);
  ASSERT_TRUE(w->putField(w->fieldPos("NOVAOBS"), Value(std::string(2000, 'n'))));
  w->goTo(5);
  ASSERT_TRUE(w->putField(w->fieldPos("OBS"), Value(std::string(4000, 'o'))));
  closeAll();
  std::vector<std::string> after = dump("riclas", {"OBS", "NOVAOBS"});
  EXPECT_EQ(after[1].substr(after[1].rfind('|') + 1), '"' + std::string(2000, 'n') + '"');
  EXPECT_EQ(after[4], " |\"" + std::string(4000, 'o') + "\"|\"\"");
  EXPECT_EQ(dump("riclas", {"OBS"})[0], dump("TMPriclas", {"OBS"})[0]);
}

TEST_F(StructureChange, DbtMemosMoveToTheNewFptFile) {
  std::vector<dbf::FieldDesc> f(2);
  f[0].name = "COD";
  f[0].type = 'C';
  f[0].len = 4;
  f[1].name = "TEXTO";
  f[1].type = 'M';
  f[1].len = 10;
  ASSERT_TRUE(DbfTable::create(file("notas.dbf"), f, dbf::MemoKind::Dbt, 512));
  {
    OpenSpec s;
    s.file = "notas";
    s.shared = false;
    WorkArea* w = area(openTable(s));
    for (int i = 1; i <= 30; ++i) {
      w->append();
      w->putField(1, Value(std::to_string(i)));
      w->putField(2, Value(std::string(static_cast<size_t>(i * 40), static_cast<char>('a' + i % 26))));
    }
    closeAll();
  }
  ASSERT_TRUE(plat::fileExists(file("notas.dbt")));
  std::vector<std::string> before = dump("notas", {"COD", "TEXTO"});
  EXPECT_TRUE(CRIACAMPO(Value("notas"), def("NOVO", "L", 1, 0)));
  EXPECT_EQ(dump("notas", {"COD", "TEXTO"}), before);
  EXPECT_FALSE(plat::fileExists(file("notas.dbt")));  // with the previous version now
  EXPECT_TRUE(plat::fileExists(file("notas.FPT")) || plat::fileExists(file("notas.fpt")));
  EXPECT_TRUE(scratchFiles().empty());
}

TEST_F(StructureChange, WidenedNumbersKeepTheirValues) {
  ASSERT_TRUE(createTable("num", {{"V", 'N', 5, 2}}));
  OpenSpec s;
  s.file = "num";
  WorkArea* w = area(openTable(s));
  w->append();
  w->putField(1, Value::number(12.34, 2));
  closeAll();
  EXPECT_TRUE(CRIACAMPO(Value("num"), def("V", "N", 8, 1)));  // without the flag: no change
  EXPECT_EQ(structure("num"), (std::vector<std::string>{"V N5,2"}));
  EXPECT_TRUE(CRIACAMPO(Value("num"), def("V", "N", 8, 1), Value(), Value::logical(true)));
  EXPECT_EQ(structure("num"), (std::vector<std::string>{"V N9,2"}));
  EXPECT_EQ(dump("num", {"V"}), (std::vector<std::string>{" |12,34"}));
}

TEST_F(StructureChange, WaitsWhileAnotherProgramHasTheTableOpen) {
  makeTable("riclas", 5, true);
  auto child = spawnChild("LayerRoles.DISABLED_HoldShared", {{"DIR", dir}, {"TABLE", "riclas"}});
  ASSERT_TRUE(kor::testing::waitForFile(file("ready")));
  std::string counting;
  screen->probe([&] { counting = screen->text(); }, 3500);
  bool released = false;
  clock->onSleep([&](int64_t elapsed) {
    if (!released && elapsed >= 12000) {
      kor::testing::touchFile(file("release"));
      ASSERT_TRUE(kor::testing::waitForFile(file("released")));
      released = true;
    }
  });
  EXPECT_TRUE(CRIACAMPO(Value("riclas"), def("NOVO", "C", 2, 0)));
  EXPECT_EQ(child.wait(), 0);
  EXPECT_TRUE(released);
  EXPECT_NE(counting.find("O Arquivo ("), std::string::npos) << counting;
  EXPECT_EQ(structure("riclas").size(), 5u);
}

// --- durable swap ----------------------------------------------------------------------

// A watch's calls without the log's own replacements (MANUT.LOG renamed
// into place and its folder synced).
std::vector<std::string> withoutLogWrites(const plat::FolderSyncLog& log) {
  std::vector<std::string> out;
  for (size_t i = 0; i < log.calls.size(); ++i) {
    if (log.calls[i].rfind("rename ", 0) == 0 && log.calls[i].find("MANUT.LOG") != std::string::npos) {
      ++i;  // and its sync
      continue;
    }
    out.push_back(log.calls[i]);
  }
  return out;
}

// The swap's renames, from a watch's calls.
size_t swapRenames(const plat::FolderSyncLog& log) {
  size_t n = 0;
  for (const std::string& c : withoutLogWrites(log)) n += c.rfind("rename ", 0) == 0;
  return n;
}

TEST_F(StructureChange, EverySwapRenameIsFollowedByASyncOfTheFolder) {
  makeRiclas();
  plat::FaultScope scope;
  auto log = plat::watchFolderSyncs(scope);
  ASSERT_TRUE(CRIACAMPO(Value("riclas"), def("NOVO", "C", 2, 0)));
  std::vector<std::string> calls = withoutLogWrites(*log);
  // The journal and the scratch files reach the disk before the first
  // rename; then table -> previous, memo -> previous memo, scratch -> table,
  // scratch memo -> memo, each followed by the folder's sync.
  const std::string sync = "sync " + dir;
  ASSERT_EQ(calls.size(), 9u) << ::testing::PrintToString(calls);
  EXPECT_EQ(calls[0], sync);
  for (size_t i = 1; i < calls.size(); i += 2) {
    EXPECT_EQ(calls[i].rfind("rename ", 0), 0u) << calls[i];
    EXPECT_EQ(calls[i + 1], sync) << calls[i];
  }
  // The scratch name's case is the system's (upper case on Windows).
  EXPECT_NE(plat::asciiUpper(calls[1]).find("TMPRICLAS"), std::string::npos) << calls[1];
}

// A folder that cannot be synced after the table's first rename: the user
// is told as of a failed rename, tries again (only the sync is repeated,
// the renamed table is not touched), gives up; the change stops with its
// journal, and the next opening of the table finishes it.
TEST_F(StructureChange, AFailedFolderSyncStopsTheSwapAndTheNextOpeningFinishesIt) {
  makeRiclas();
  std::vector<std::string> before = dump("riclas", kOld);
  std::vector<std::string> alerts;
  err::ui::Scope ui;
  err::ui::ops().alert = [&](std::string_view m, const std::vector<std::string>&, int64_t, bool, bool) {
    alerts.emplace_back(m);
    return alerts.size() == 1 ? 1 : 2;  // "Tentar novamente", then "Cancelar"
  };
  {
    plat::FaultScope scope;
    auto log = plat::watchFolderSyncs(scope);
    auto sync = plat::ops().syncDir;
    plat::ops().syncDir = [sync, log](const std::string& folder) {
      // The syncs that follow the table's rename to its previous name.
      auto last = std::find_if(log->calls.rbegin(), log->calls.rend(),
                               [](const std::string& c) { return c.rfind("rename ", 0) == 0; });
      if (last == log->calls.rend() || plat::asciiUpper(*last).find("TMPRICLAS") == std::string::npos)
        return sync(folder);
      log->calls.push_back("sync " + folder);
      return int(plat::kWriteFault);
    };
    EXPECT_FALSE(CRIACAMPO(Value("riclas"), def("NOVO", "C", 2, 0)));
    EXPECT_EQ(swapRenames(*log), 1u);  // the sync was tried again, not the rename
  }
  ASSERT_EQ(alerts.size(), 2u);
  EXPECT_EQ(alerts[0].rfind("DOS Erro 29 !;;", 0), 0u) << alerts[0];
  EXPECT_NE(alerts[0].find("renomear"), std::string::npos) << alerts[0];
  EXPECT_NE(slurp(file("MANUT.LOG")).find("Erro ao renomear"), std::string::npos);
  EXPECT_FALSE(plat::listDir(dir, "*.CHG").empty());  // the journal stays

  ASSERT_NE(ABREARQ(Value("riclas")), 0);
  closeAll();
  EXPECT_EQ(dump("riclas", kOld), before);
  EXPECT_EQ(structure("riclas").size(), 5u);
  EXPECT_TRUE(scratchFiles().empty());
  EXPECT_NE(slurp(file("MANUT.LOG")).find("interrompida: concluindo"), std::string::npos);
}

// --- killed changes -------------------------------------------------------------------

// Opens RICLAS in DIR with its indexes, runs CRIACAMPO on it and ends the process at the K-th file call
// of the kind MODE ("rename", or "any" of write, rename, remove, sync). With
// K = 0 it counts the calls of a whole change into DIR/count.
TEST(StructureRoles, DISABLED_ChangeAndDie) {
  std::string dir = childArg("DIR");
  ASSERT_EQ(plat::changeDir(dir), 0);
  rt::installModules({&values::module(), &expr::module(), &engineModule(), &con::module(), &module()});
  con::installHeadless();
  plat::VirtualClock clock;
  rt::set(rt::Set::Default, Value(dir));
  rt::setErrorHandler([](rt::ErrorRecord&) { return rt::ErrorAnswer::byDefault(); });
  std::string mode = childArg("MODE");
  long k = std::atol(childArg("K").c_str());
  static long calls = 0;
  plat::FaultScope scope;
  auto tick = [mode, k](const char* kind) {
    if (mode != "any" && mode != kind) return;
    if (++calls == k) std::_Exit(77);
  };
  plat::Ops& o = plat::ops();
  auto rename = o.rename;
  o.rename = [rename, tick](const std::string& a, const std::string& b) {
    tick("rename");
    return rename(a, b);
  };
  auto write = o.write;
  o.write = [write, tick](plat::Handle h, int64_t off, const void* buf, int64_t n) {
    tick("write");
    return write(h, off, buf, n);
  };
  auto remove = o.remove;
  o.remove = [remove, tick](const std::string& p) {
    tick("remove");
    return remove(p);
  };
  auto sync = o.sync;
  o.sync = [sync, tick](plat::Handle h) {
    tick("sync");
    return sync(h);
  };
  // The program has the table open with its indexes, which the change then
  // knows to rebuild.
  ASSERT_NE(ABREARQ(Value("riclas"), Value::array({Value("ncmidx"), Value("nomidx")})), 0);
  // ADD=1: a field added and none widened (the records go across as bytes).
  Value defs = childArg("ADD") == "1" ? Value::array({def("CI_MAX_LIN", "N", 2, 0, Value(60))})
                                      : Value::array({def("CI_MAX_LIN", "N", 2, 0, Value(60)), def("NOME", "C", 30, 0)});
  bool ok = CRIACAMPO(Value("riclas"), defs, Value(), Value::logical(true));
  std::ofstream(dir + "/count") << calls;
  EXPECT_TRUE(ok);
}

class KilledChange : public StructureChange {
 protected:
  // Puts the original files back (the table as makeRiclas left it).
  void restore() {
    for (const auto& e : plat::listDir(dir, "*"))
      if (!e.info.isDir) plat::removeFile(file(e.name));
    for (const auto& e : plat::listDir(file("orig"), "*")) plat::copyFile(file("orig/" + e.name), file(e.name));
  }
  // Kills a change at the k-th call; then opens the table as a program
  // would and checks every record. Returns false when the change ran whole.
  bool killAndCheck(const std::string& mode, long k, const std::vector<std::string>& before, bool addOnly = false) {
    restore();
    auto child = spawnChild("StructureRoles.DISABLED_ChangeAndDie",
                            {{"DIR", dir}, {"MODE", mode}, {"K", std::to_string(k)}, {"ADD", addOnly ? "1" : "0"}});
    int code = child.wait();
    bool killed = code == 77;
    EXPECT_TRUE(killed || code == 0) << mode << " " << k << " exit " << code;
    std::string at = mode + " call " + std::to_string(k);
    bool journal = false;
    for (const auto& e : plat::listDir(dir, "*.CHG")) journal = journal || !e.info.isDir;
    // The next opening finds what the change left and settles it.
    EXPECT_NE(ABREARQ(Value("riclas"), Value::array({Value("ncmidx"), Value("nomidx")})), 0) << at;
    closeAll();
    EXPECT_EQ(dump("riclas", kOld), before) << at;
    std::vector<std::string> st = structure("riclas");
    bool changed = st.size() == 5;
    EXPECT_TRUE(st.size() == 4 || changed) << at;
    if (changed)
      for (const std::string& l : dump("riclas", {"CI_MAX_LIN"})) EXPECT_EQ(l.substr(1), "|60") << at;
    for (const char* idx : {"ncmidx.ntx", "nomidx.ntx"}) {
      IndexTableReport r = compareIndexWithTable(file(idx), tablePath("riclas"));
      EXPECT_TRUE(r.ok()) << at << " " << idx << (r.problems.empty() ? "" : " " + r.problems[0]);
    }
    EXPECT_TRUE(scratchFiles().empty()) << at << " " << (scratchFiles().empty() ? "" : scratchFiles()[0]);
    std::string log = slurp(file("MANUT.LOG"));
    if (journal && log.find("interrompida") == std::string::npos)
      ADD_FAILURE() << at << ": the settled change is not in MANUT.LOG\n" << log;
    return killed;
  }
};

TEST_F(KilledChange, AtEveryRenameAndAtRandomCalls) {
  makeRiclas();
  std::vector<std::string> before = dump("riclas", kOld);
  plat::makeDir(file("orig"));
  for (const auto& e : plat::listDir(dir, "*"))
    if (!e.info.isDir) plat::copyFile(file(e.name), file("orig/" + e.name));

  // Every rename is a step boundary (each log line is written by a rename too).
  long k = 1;
  while (killAndCheck("rename", k, before) && k < 60) ++k;
  EXPECT_GT(k, 6);

  // The whole change's calls, then random moments among them.
  restore();
  ASSERT_EQ(spawnChild("StructureRoles.DISABLED_ChangeAndDie", {{"DIR", dir}, {"MODE", "any"}, {"K", "0"}}).wait(), 0);
  long total = std::atol(slurp(file("count")).c_str());
  ASSERT_GT(total, 20);
  // KOR_KILL_SEED replays a run.
  const char* given = std::getenv("KOR_KILL_SEED");
  unsigned seed = given ? static_cast<unsigned>(std::strtoul(given, nullptr, 10)) : std::random_device{}();
  std::printf("KilledChange seed %u (of %ld calls)\n", seed, total);
  std::mt19937 rng(seed);
  for (int i = 0; i < 12; ++i) {
    long at = std::uniform_int_distribution<long>(1, total)(rng);
    killAndCheck("any", at, before);
  }
}

// A field only added: the records and the FPT go across as bytes, and a
// kill anywhere in that copy still loses nothing.
TEST_F(KilledChange, AddedFieldOnlyAtRandomCalls) {
  makeRiclas();
  std::vector<std::string> before = dump("riclas", kOld);
  plat::makeDir(file("orig"));
  for (const auto& e : plat::listDir(dir, "*"))
    if (!e.info.isDir) plat::copyFile(file(e.name), file("orig/" + e.name));
  restore();
  ASSERT_EQ(spawnChild("StructureRoles.DISABLED_ChangeAndDie", {{"DIR", dir}, {"MODE", "any"}, {"K", "0"}, {"ADD", "1"}})
                .wait(),
            0);
  long total = std::atol(slurp(file("count")).c_str());
  ASSERT_GT(total, 20);
  const char* given = std::getenv("KOR_KILL_SEED");
  unsigned seed = given ? static_cast<unsigned>(std::strtoul(given, nullptr, 10)) : std::random_device{}();
  std::printf("KilledChange (added field) seed %u (of %ld calls)\n", seed, total);
  std::mt19937 rng(seed);
  for (int i = 0; i < 8; ++i) killAndCheck("any", std::uniform_int_distribution<long>(1, total)(rng), before, true);
  for (long k = 1; k <= 3; ++k) killAndCheck("write", k, before, true);
}

TEST(StructureRoles, DISABLED_ChangeTable) {
  std::string dir = childArg("DIR");
  ASSERT_EQ(plat::changeDir(dir), 0);
  rt::installModules({&values::module(), &expr::module(), &engineModule(), &con::module(), &module()});
  con::installHeadless();
  rt::set(rt::Set::Default, Value(dir));
  EXPECT_TRUE(CRIACAMPO(Value(childArg("TABLE")), def("NOVO", "C", 3, 0)));
}

TEST_F(StructureChange, TwoTablesOfOneFolderKeepTheirOwnFiles) {
  makeTable("aaa", 300, true);
  makeTable("bbb", 300, true);
  std::vector<std::string> a = dump("aaa", kOld), b = dump("bbb", kOld);
  // Another program changes BBB while this one changes AAA.
  auto child = spawnChild("StructureRoles.DISABLED_ChangeTable", {{"DIR", dir}, {"TABLE", "bbb"}});
  EXPECT_TRUE(CRIACAMPO(Value("aaa"), def("NOVO", "C", 3, 0)));
  EXPECT_EQ(child.wait(), 0);
  EXPECT_EQ(dump("aaa", kOld), a);
  EXPECT_EQ(dump("bbb", kOld), b);
  EXPECT_EQ(structure("aaa").size(), 5u);
  EXPECT_EQ(structure("bbb").size(), 5u);
  EXPECT_TRUE(scratchFiles().empty());
}

}  // namespace
}  // namespace kor::tables::testing
