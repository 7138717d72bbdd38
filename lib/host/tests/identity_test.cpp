/*
 * Checks the user and machine identity routines, the Windows folder taken from the environment,
 * and BETWEEN. The Identity fixture clears the runtime's variables and fixes USERNAME before each
 * test. Afterwards it restores the old USERNAME and clears the variables again, so a public
 * variable made in one test cannot reach the next.
 */
#include "host/identity.h"

#include <gtest/gtest.h>

#include "platform/platform.h"
#include "runtime/runtime.h"

namespace kor::startup {
namespace {

class Identity : public ::testing::Test {
 protected:
  void SetUp() override {
    rt::resetVars();
    saved_ = plat::getEnv("USERNAME");
    plat::setEnv("USERNAME", "ana");
  }
  void TearDown() override {
    if (saved_) plat::setEnv("USERNAME", *saved_);
    else plat::unsetEnv("USERNAME");
    rt::resetVars();
  }
  std::optional<std::string> saved_;
};

// USUARIO's argument picks the parts. No argument or 7 gives the machine alone. 2 joins the
// machine, cUserLog (trailing spaces dropped, and only when it is text) and USERNAME with '/'. 3
// takes the separator as its second argument and leaves cUserLog out.
TEST_F(Identity, UsuarioModes) {
  std::string m = machineName();
  EXPECT_EQ(USUARIO(), m);
  EXPECT_EQ(USUARIO(2), m + "/ana");
  rt::publicVar("cUserLog", Value("JOAO    "));
  EXPECT_EQ(USUARIO(2), m + "/JOAO/ana");
  EXPECT_EQ(USUARIO(3, ";"), m + ";ana");
  EXPECT_EQ(USUARIO(7), m);
  rt::publicVar("cUserLog", Value(5));  // not a text: ignored
  EXPECT_EQ(USUARIO(2), m + "/ana");
  plat::setEnv("USERNAME", "");
  // With USERNAME empty, windowsUserName() is expected to equal accountName().
  EXPECT_EQ(windowsUserName(), accountName());
}

// WINBOOTDIR is preferred to SYSTEMROOT and an empty WINDIR is passed over. With all of them
// unset, a fixed folder per platform is returned.
TEST_F(Identity, WindowsFolderFromTheEnvironment) {
  auto keep = [](const char* n) { return plat::getEnv(n); };
  auto w = keep("WINDIR"), b = keep("WINBOOTDIR"), s = keep("SYSTEMROOT");
  plat::unsetEnv("WINDIR");
  plat::unsetEnv("WINBOOTDIR");
  plat::setEnv("SYSTEMROOT", "/opt/win");
  EXPECT_EQ(DIRWINDOWS(), "/opt/win");
  plat::setEnv("WINBOOTDIR", "/boot/win");
  EXPECT_EQ(DIRWINDOWS(), "/boot/win");
  plat::setEnv("WINDIR", "");
  EXPECT_EQ(DIRWINDOWS(), "/boot/win");  // empty values do not count
  plat::unsetEnv("WINBOOTDIR");
  plat::unsetEnv("SYSTEMROOT");
  EXPECT_EQ(DIRWINDOWS(), plat::separator() == '/' ? std::string(kPosixWindowsFolder) : std::string("C:\\WINDOWS"));
  auto restore = [](const char* n, const std::optional<std::string>& v) {
    if (v) plat::setEnv(n, *v);
    else plat::unsetEnv(n);
  };
  restore("WINDIR", w);
  restore("WINBOOTDIR", b);
  restore("SYSTEMROOT", s);
}

// Both bounds count as inside, and a text compared with numeric bounds gives false.
TEST(Between, BoundsIncluded) {
  EXPECT_TRUE(BETWEEN(Value(5), Value(5), Value(9)));
  EXPECT_FALSE(BETWEEN(Value(10), Value(5), Value(9)));
  EXPECT_TRUE(BETWEEN(Value("b"), Value("a"), Value("c")));
  EXPECT_FALSE(BETWEEN(Value("5"), Value(1), Value(9)));
}

}  // namespace
}  // namespace kor::startup
