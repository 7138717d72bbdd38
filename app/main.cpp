// clasupd: brings the NCM classification table RICLAS up to date from a
// tariff table. This file is the program's entry: the command line read,
// then the library's run (startup/program.h) sets the module values,
// starts the run time, runs the start-up, the action asked for (the
// update, attended or not; the audit-trail check; the preview) and the
// shut-down, and gives the exit code.
#include <cstdio>
#include <memory>
#include <string>

#include "app/options.h"
#include "app/preview.h"
#include "app/unattended.h"
#include "app/update.h"
#include "app/verify.h"
#include "app/writers.h"
#include "console/screen.h"
#include "host/paths.h"
#include "platform/platform.h"
#include "platform/stdstreams.h"
#include "startup/program.h"
#include "values/textform.h"

namespace {

// The screen's line output as the run left it: the rows down to the last
// one that is not blank, without trailing blanks.
std::string transcript() {
  using namespace kor;
  std::vector<std::string> rows;
  for (int r = 0; r <= con::maxRow(); ++r) {
    std::string row;
    for (int c = 0; c <= con::maxCol(); ++c) row += static_cast<char>(con::cellAt(r, c).ch);
    rows.emplace_back(rtrim(row));
  }
  while (!rows.empty() && rows.back().empty()) rows.pop_back();
  std::string text;
  for (const std::string& row : rows) text += row + "\n";
  return text;
}

// CP850 text written to a standard stream as UTF-8.
void writeText(std::FILE* stream, const std::string& text) {
  using namespace kor;
  std::string utf8;
  if (!plat::convertCodePage(text, plat::kCp850, plat::kCpUtf8, utf8)) utf8 = text;
  std::fwrite(utf8.data(), 1, utf8.size(), stream);
  std::fflush(stream);
}

// clasupd --verificar: the report on standard output, the exit code.
int verify(const kor::app::CommandLine& cl) {
  using namespace kor;
  std::vector<std::string> lines;
  int code = 0;
  app::unattended().on = true;
  app::unattended().line = app::standardErrorLines();
  int exit = startup::runApplication(
      [&] {
        app::takeOperatorsPlace();
        code = app::verifyCommand(cl.folder, lines);
      },
      false);
  std::string text;
  for (const std::string& l : lines) text += l + "\n";
  writeText(stdout, text);
  return exit != 0 ? exit : code;
}

// clasupd --previa without a terminal: the summary and one line per change
// (code;field;before;after;audited) on standard output, no screen.
int previewLines(const kor::app::CommandLine& cl) {
  using namespace kor;
  app::Preview p;
  int exit = startup::runApplication(
      [&] {
        std::string folder = cl.folder.empty() ? app::configuredFolder() : cl.folder;
        p = app::previewUpdate(app::sourcePath(cl.tariff), os::_TRUENAME(folder));
      },
      false);
  std::string text;
  for (const std::string& l : app::previewSummaryLines(p)) text += l + "\n";
  for (const app::PreviewChange& c : p.changes)
    text += c.code + ";" + c.field + ";" + std::string(rtrim(c.before)) + ";" + std::string(rtrim(c.after)) + ";" +
            (c.audited ? "S" : "N") + "\n";
  writeText(stdout, text);
  return exit != 0 ? exit : p.ok ? 0 : app::kExitError;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace kor;
  app::CommandLine cl = app::parseCommandLine(std::vector<std::string>(argv + 1, argv + argc));
  if (!cl.error.empty()) {
    writeText(stderr, cl.error + "\n");
    return app::kExitError;
  }
  startup::installProgram({&app::module()});
  if (cl.action == app::CommandLine::Action::Verify) return verify(cl);
  // The run takes the terminal over when there is one and gives it back at
  // the end (startup/session.h); without one the console stays headless.
  bool onTerminal = plat::isTerminal(0) && plat::isTerminal(1);
  // The preview's screens need someone at a terminal (or a console window).
  if (cl.action == app::CommandLine::Action::Preview &&
      !(plat::standardStreamIsConsole(0) && plat::standardStreamIsConsole(1)))
    return previewLines(cl);
  // Without an operator the progress goes to standard error as lines when
  // that is not a terminal; on a terminal only the last line (the summary,
  // or why the run ended) is written, once the screen is given back.
  std::string lastLine;
  const bool errLines = !plat::standardStreamIsConsole(2);
  if (cl.yes) {
    app::Unattended& u = app::unattended();
    u.on = true;
    u.folder = cl.folder;
    u.waitMillis = cl.waitMillis;
    auto toStderr = app::standardErrorLines();
    u.line = [&lastLine, errLines, toStderr](const std::string& l) {
      if (errLines) toStderr(l);
      else lastLine = l;
    };
  }
  int code = startup::runApplication([&] {
    if (cl.action == app::CommandLine::Action::Preview) app::previewMain(cl.tariff, cl.folder);
    else if (cl.yes) app::runUnattended(cl.tariff);
    else app::MAIN(cl.tariff);
  });
  // The terminal gives the shell's screen back when the program ends; the
  // run's lines ("Arquivo ... nao encontrado!", the steps) are written
  // below it again so that they stay readable, as on a console window.
  std::string lines = onTerminal ? transcript() : std::string();
  if (!lines.empty()) writeText(stdout, lines);
  if (!lastLine.empty()) writeText(stderr, lastLine + "\n");
  return code;
}
