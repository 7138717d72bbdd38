// korexpr: the expression shell of support staff. It evaluates expression
// texts with every module of the library installed, as the programs
// evaluate their control files, templates and index keys:
//
//   korexpr -e 'EXPR'   evaluates one text, prints its result's text form
//                       (exit 0) or the error it raised (exit 1);
//   korexpr             reads one text per line from the standard input
//                       (with line editing and history when typed on a
//                       terminal); exit 1 when any of them failed;
//   -C FOLDER           runs in that folder, so that its tables open.
//
// When the standard input is typed on a terminal, the console is that
// terminal for the time of each evaluation: a menu, a form or a browse
// called from the text draws there and reads its keys, and the result is
// printed after the terminal is given back (also when the standard output
// goes to a file). Otherwise the console is headless: nothing is shown and
// a wait for a key ends at once.
#include <cstdio>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "app/korexpr/shell.h"
#include "console/headless.h"
#include "platform/lineedit.h"
#include "platform/platform.h"
#include "runtime/error.h"
#include "startup/program.h"
#include "startup/session.h"

namespace {

using namespace kor;

struct Options {
  std::optional<std::string> expression;  // UTF-8, as typed
  std::string folder;
  bool ok = true;
};

const char* const kUsage = "uso: korexpr [-C PASTA] [-e EXPRESSAO]\n";

Options parse(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "-e" && i + 1 < argc) {
      o.expression = argv[++i];
    } else if (a == "-C" && i + 1 < argc) {
      o.folder = argv[++i];
    } else {
      o.ok = false;
    }
  }
  return o;
}

std::string toCp850(const std::string& utf8) {
  std::string out;
  return plat::convertCodePage(utf8, plat::kCpUtf8, plat::kCp850, out) ? out : utf8;
}

void print(std::FILE* to, const std::string& cp850) {
  std::string out;
  if (!plat::convertCodePage(cp850, plat::kCp850, plat::kCpUtf8, out)) out = cp850;
  out += '\n';
  std::fwrite(out.data(), 1, out.size(), to);
  std::fflush(to);
}

// One evaluation, on the terminal when there is one to take.
bool runOne(const std::string& typed, bool interactive) {
  korexpr::Outcome o;
  {
    int token = interactive ? plat::standardOutputToTerminal() : -1;
    std::optional<startup::ConsoleSession> session;
    if (interactive) session.emplace();
    o = korexpr::evaluate(toCp850(typed));
    session.reset();
    plat::restoreStandardOutput(token);
  }
  print(o.ok ? stdout : stderr, o.text);
  return o.ok;
}

bool readLoop(bool interactive) {
  bool allOk = true;
  std::string line;
  while (interactive ? plat::readEditedLine("> ", line) : static_cast<bool>(std::getline(std::cin, line))) {
    if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
    allOk = runOne(line, interactive) && allOk;
  }
  return allOk;
}

}  // namespace

int main(int argc, char** argv) {
  Options opt = parse(argc, argv);
  if (!opt.ok) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  if (!opt.folder.empty() && plat::changeDir(opt.folder) != 0) {
    std::fprintf(stderr, "korexpr: a pasta %s não pode ser usada\n", opt.folder.c_str());
    return 2;
  }
  bool interactive = plat::inputIsInteractive();
  if (!interactive) con::installHeadless(con::HeadlessBackend::WhenDone::CloseRequest);
  startup::installProgram({});
  bool ok = true;
  int code = startup::runApplication(
      [&] { ok = opt.expression ? runOne(*opt.expression, interactive) : readLoop(interactive); },
      false);
  return code != 0 ? code : (ok ? 0 : 1);
}
