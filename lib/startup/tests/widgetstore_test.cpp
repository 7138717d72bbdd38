// The widgets' remembered choices as a program keeps them: through the real
// start-up, check-box states go per user and calling routine to COOKIE.SYS
// and field histories to COOKIE1.SYS in the current folder.
#include <gtest/gtest.h>

#include <memory>

#include "config/store.h"
#include "console/checkboxes.h"
#include "console/form.h"
#include "console/headless.h"
#include "console/history.h"
#include "console/screen.h"
#include "platform/clock.h"
#include "platform/platform.h"
#include "runtime/runtime.h"
#include "startup/program.h"
#include "testing/child.h"

namespace kor::startup {
namespace {

// Runs each test in its own scratch folder, after the real start-up, with a headless console and a
// virtual clock. The current folder is changed so that COOKIE.SYS and COOKIE1.SYS land in the
// scratch folder. TearDown changes back, drops the console and resets the modules.
class WidgetStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    installProgram({});
    con::resetConsole();
    h = &con::installHeadless();
    folder = plat::currentDir();
    ASSERT_EQ(plat::changeDir(dir.path()), 0);
  }
  void TearDown() override {
    plat::changeDir(folder);
    con::setBackend(nullptr);
    rt::resetModules();
  }
  // A missing file reads as "", so the find checks fail and print the stored text.
  std::string file(const char* name) { return plat::readWholeFile(dir.file(name)).value_or(""); }
  static Value checks() {
    return Value::array({Value::array({Value("Totais"), Value::logical(false)}),
                         Value::array({Value("Resumo"), Value::logical(false)})});
  }
  // The calling routine, RELAT, forms part of each stored key. For example, the option Totais is
  // stored as user + "RELATTOTAIS".
  bool checkBox(Value opts) {
    KOR_ROUTINE("RELAT");
    return con::CHECK_BOX(Args{Value(5), Value(10), opts, {}, {}, {}, {}, Value::logical(true)});
  }

  plat::VirtualClock clock;
  testing::ScratchDir dir{"widgetstore"};
  std::string folder;
  con::HeadlessBackend* h = nullptr;
};

TEST_F(WidgetStoreTest, CheckBoxStatesArePerUserInTheStore) {
  // Down moves to Resumo, Space ticks it and Esc leaves. This stores Totais as .F. and Resumo as
  // .T.
  h->type({con::key::Down, con::key::Space, con::key::Esc});
  checkBox(checks());
  std::string user = cfg::USR_NAME();
  std::string stored = file("COOKIE.SYS");
  EXPECT_NE(stored.find(user + "RELATTOTAIS=.F."), std::string::npos) << stored;
  EXPECT_NE(stored.find(user + "RELATRESUMO=.T."), std::string::npos) << stored;

  // From here on the states can only come from COOKIE.SYS.
  rt::resetModules();  // a new run: only the file remembers
  Value opts = checks();
  h->type({con::key::Esc});
  // The stored states are written back into the array that was passed in, which the checks below
  // read.
  checkBox(opts);
  EXPECT_FALSE(opts.at(0).at(1).log());
  EXPECT_TRUE(opts.at(1).at(1).log());
}

TEST_F(WidgetStoreTest, FieldHistoriesGoToTheirOwnFile) {
  rt::publicVar("GETLIST", Value::array());
  rt::publicVar("CCIDADE", Value(std::string(8, ' ')));
  // The block runs when the field is left. Through LOCKUPMEMO it records the entry under user +
  // variable + "1".
  con::addGet(5, 10, "CCIDADE", "", {}, makeBlock([](Args&) { return Value::logical(con::LOCKUPMEMO(Args{})); }));
  h->typeText("Olinda").type({con::key::Enter});
  con::READ();
  std::string stored = file("COOKIE1.SYS");
  EXPECT_NE(stored.find(cfg::USR_NAME() + "CCIDADE1=Olinda"), std::string::npos) << stored;
}

}  // namespace
}  // namespace kor::startup
