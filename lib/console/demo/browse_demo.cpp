// A small program on the system's console (the terminal on POSIX, the Win32
// console on Windows) for the browse grid's end-to-end tests: it makes
// (once) a table of N records in a folder, indexed on its code, browses it
// in the standard rectangle, and when the browse is left with Esc writes the
// current record's number to the answer file.
//   browse_demo <folder> <answer file> [records] [memo]
// With "memo" it edits a text in a window instead and writes the text.
#include <cstdio>
#include <string>
#include <vector>

#include "console/browse.h"
#include "console/keys.h"
#include "console/memoedit.h"
#include "console/routines.h"
#include "console/screen.h"
#include "console/system.h"
#include "expr/expr.h"
#include "platform/platform.h"
#include "runtime/runtime.h"
#include "tables/engine.h"
#include "tables/engine/indexes.h"
#include "values/routines.h"

using namespace kor;

namespace {

void makeTable(const std::string& name, uint32_t n) {
  tables::createTable(name, {{"CODE", 'C', 8, 0}, {"NAME", 'C', 20, 0}, {"QTY", 'N', 10, 2}});
  tables::OpenSpec s;
  s.file = name;
  tables::WorkArea* w = tables::area(tables::openTable(s));
  w->appendMany(n, [](uint32_t i, uint32_t) {
    char b[16];
    std::snprintf(b, sizeof b, "%08u", i + 1);
    return std::vector<std::pair<int, Value>>{
        {1, Value(b)}, {2, Value("Registro " + std::to_string(i + 1))}, {3, Value::number((i + 1) * 1.5, 2)}};
  });
  w->unlock();
  tables::IndexSpec ix;
  ix.file = name;
  ix.key = "CODE";
  tables::orderCreate(*w, ix);
  tables::closeAll();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: browse_demo <folder> <answer file> [records] [memo]\n");
    return 2;
  }
  std::string folder = argv[1], answerFile = argv[2];
  uint32_t n = argc > 3 ? static_cast<uint32_t>(std::stoul(argv[3])) : 1000;
  bool memo = argc > 4 && std::string(argv[4]) == "memo";
  rt::installModules({&values::module(), &expr::module(), &tables::engineModule(), &con::module()});
  rt::set(rt::Set::Default, Value(folder));
  std::string name = "DEMO" + std::to_string(n);
  if (!memo && !plat::fileExists(folder + "/" + name + ".dbf")) makeTable(name, n);

  std::unique_ptr<con::Backend> console = con::openSystemConsole();
  if (!console) {
    std::fprintf(stderr, "browse_demo: no console (standard input and output must be one)\n");
    return 2;
  }
  con::setBackend(std::move(console));
  con::setEventMask(con::kEvKeyboard | con::kEvLeftDown | con::kEvWheel);
  con::fillRect(0, 0, con::maxRow(), con::maxCol(), ' ', 0x17);
  con::writeAt(0, 0, " Consulta de registros ", 0x70);
  std::string answer;
  if (memo) {
    con::MemoSpec spec;
    spec.top = 5, spec.left = 10, spec.bottom = 15, spec.right = 49;
    con::drawBox(4, 9, 16, 50, "\xDA\xC4\xBF\xB3\xD9\xC4\xC0\xB3", 0x17);
    rt::set(rt::Set::Insert, Value::logical(true));
    con::MemoResult r = con::memoEdit("Texto inicial do memorando", spec);
    answer = (r.saved ? "saved:" : "left:") + r.text;
  } else {
    tables::OpenSpec s;
    s.file = name;
    tables::WorkArea* w = tables::area(tables::openTable(s));
    tables::orderListAdd(*w, name);
    w->goTop();
    con::Browse b(3, 1, con::maxRow() - 3, con::maxCol() - 2);
    for (const char* f : {"CODE", "NAME", "QTY"}) b.addColumn(*con::columnFromText(f));
    b.addColumn(*con::columnFromText("QTY * 2", "Dobro", "@E 9,999,999.99"));
    con::runBrowse(b, [](int mode, con::Browse&) {
      return mode == con::kBrowseKey && (con::lastKey() == con::key::Esc) ? int(con::kBrowseEnd)
                                                                            : int(con::kBrowseContinue);
    });
    answer = std::to_string(w->recNo());
  }
  con::setBackend(nullptr);  // gives the terminal back
  if (std::FILE* f = std::fopen(answerFile.c_str(), "w")) {
    std::fprintf(f, "%s\n", answer.c_str());
    std::fclose(f);
  }
  return 0;
}
