// The HTML report and list report tests' fixture: a fresh folder, the
// modules up to printing installed as a program installs them, a headless
// console on the virtual clock, and helpers to read what a job wrote.
#pragma once

#include <gtest/gtest.h>

#include <optional>

#include "console/headless.h"
#include "console/screen.h"
#include "errors/tests/fixture.h"
#include "os/module.h"
#include "printing/module.h"
#include "printing/reportout.h"
#include "runtime/error.h"
#include "tables/tables.h"

namespace kor::printing::test {

class PrintingTest : public kor::testing::FolderTest {
 protected:
  void SetUp() override {
    FolderTest::SetUp();
    rt::installModules({&tables::module(), &os::module(), &printing::module()});
    rt::resetModules();
    clock.emplace();  // after the resets, which put the system's clock back
    saved = rt::setErrorHandler([this](rt::ErrorRecord& e) {
      errors.push_back(e);
      return rt::ErrorAnswer::byDefault();
    });
    h = &con::installHeadless();
  }
  void TearDown() override {
    if (currentOutput().isOpen()) currentOutput().close();
    rt::setErrorHandler(saved);
    con::setBackend(nullptr);
    rt::resetModules();
    clock.reset();
    FolderTest::TearDown();
  }
  // A screen row as shown, without trailing blanks.
  std::string shownRow(int r) const {
    std::string s = h->rowText(r);
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
  }
  bool screenShows(std::string_view text) const {
    for (int r = 0; r < 25; ++r)
      if (h->rowText(r).find(text) != std::string::npos) return true;
    return false;
  }

  std::optional<plat::VirtualClock> clock;
  con::HeadlessBackend* h = nullptr;
  std::vector<rt::ErrorRecord> errors;
  rt::ErrorHandler saved;
};

}  // namespace kor::printing::test
