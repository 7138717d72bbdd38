// The office tests' fixture: a fresh folder, the modules up to the office
// module installed as a program installs them, and a scripted user.
#pragma once

#include "errors/tests/fixture.h"
#include "office/module.h"
#include "os/module.h"
#include "tables/tables.h"

// Tests of the library's own spreadsheet application skip on Windows,
// where Excel itself answers through COM (callorder_test.cpp checks the
// calls made to it).
#ifdef _WIN32
#define KOR_SKIP_ON_WINDOWS() GTEST_SKIP() << "Windows: Excel itself answers through COM"
#else
#define KOR_SKIP_ON_WINDOWS() (void)0
#endif

namespace kor::office {

class OfficeTest : public kor::testing::FolderTest {
 protected:
  void SetUp() override {
    FolderTest::SetUp();
    rt::installModules({&tables::module(), &os::module(), &office::module()});
    rt::resetModules();
  }
  void TearDown() override {
    rt::resetModules();
    FolderTest::TearDown();
  }
};

}  // namespace kor::office
