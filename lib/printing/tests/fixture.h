// Scaffolding of the printing tests: a scratch folder that is both the
// default and the current folder, the modules up to printing installed as
// a program installs them, a headless console on the virtual clock, and an
// error handler that records what it is given and answers the default.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "config/store.h"
#include "console/headless.h"
#include "console/routines.h"
#include "console/screen.h"
#include "errors/handler.h"
#include "expr/expr.h"
#include "host/module.h"
#include "platform/clock.h"
#include "platform/platform.h"
#include "platform/printers.h"
#include "printing/module.h"
#include "runtime/runtime.h"
#include "tables/engine.h"
#include "tables/tables.h"
#include "testing/child.h"
#include "values/routines.h"

namespace kor::printing::testing {

class PrintingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    scratch = std::make_unique<kor::testing::ScratchDir>(std::string("print_") + info->name());
    home = plat::currentDir();
    plat::changeDir(scratch->path());
    rt::resetSettings();
    rt::resetVars();
    rt::set(rt::Set::Default, Value(scratch->path()));
    saved = rt::setErrorHandler([this](rt::ErrorRecord& e) {
      errors.push_back(e);
      return rt::ErrorAnswer::byDefault();
    });
    con::resetConsole();
    screen = &con::installHeadless();
    rt::installModules({&values::module(), &expr::module(), &tables::engineModule(), &con::module(),
                        &host::module(), &err::module(), &cfg::module(), &tables::module(), &printing::module()});
  }
  void TearDown() override {
    tables::closeAll();
    plat::printerOps() = plat::defaultPrinterOps();
    rt::setErrorHandler(saved);
    rt::resetSettings();
    rt::resetVars();
    con::resetConsole();
    plat::changeDir(home);
    scratch.reset();
  }
  static std::string read(const std::string& f) { return plat::readWholeFile(f).value_or("<missing>"); }
  std::string text(const char* var) { return rt::getVar(var).string(); }
  // Fake print queues for the port and share lookups.
  void queues(std::vector<plat::PrintQueue> qs) {
    plat::printerOps().queues = [qs] { return std::optional<std::vector<plat::PrintQueue>>(qs); };
  }

  plat::VirtualClock clock;
  std::unique_ptr<kor::testing::ScratchDir> scratch;
  std::string home;
  con::HeadlessBackend* screen = nullptr;
  std::vector<rt::ErrorRecord> errors;
  rt::ErrorHandler saved;
};

}  // namespace kor::printing::testing
