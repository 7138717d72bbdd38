/*
 * Tests the error runtime: handler answers to raised records, the retry loop, guards that catch a
 * raise and unwind frames, program exit through runProgram, and the frame location texts. Each
 * test installs a handler closure that records or answers, triggers errors through the runtime,
 * then checks the records and answers. The fixture clears the call frames before each test and
 * removes the handler afterwards, so a handler set by one test never answers another test's
 * raises.
 */
#include "runtime/error.h"

#include <gtest/gtest.h>

#include "runtime/frames.h"
#include "runtime/registry.h"
#include "values/cp850.h"

namespace kor::rt {
namespace {

class Errors : public ::testing::Test {
 protected:
  void SetUp() override { resetFrames(); }
  void TearDown() override { setErrorHandler(nullptr); }
};

TEST_F(Errors, RecordGetsDescriptionLocationAndStack) {
  ErrorRecord seen;
  setErrorHandler([&](ErrorRecord& e) {
    seen = e;
    return ErrorAnswer::byDefault();
  });
  {
    FrameGuard outer("MAIN");
    FrameGuard inner("ABREARQ");
    setLine(77);
    ErrorRecord e = makeError(kErrOpen, "DBFNTX", 1001, "", "RICLAS.DBF", 2);
    raise(e);
  }
  EXPECT_EQ(seen.description, "Erro de abertura");
  EXPECT_EQ(seen.procName, "ABREARQ");
  EXPECT_EQ(seen.procLine, 77);
  // A FrameGuard given only a routine name records this source file as its module, as the Frames
  // test also checks.
  EXPECT_EQ(seen.moduleName, "error_test.cpp");
  ASSERT_EQ(seen.stack.size(), 2u);
  EXPECT_EQ(seen.stack[1].routine, "MAIN");
  EXPECT_EQ(seen.tries, 1);
  // Code 9 has no text. The code-5 text holds a non-ASCII letter, so it is compared through the
  // _cp literal.
  EXPECT_EQ(genCodeText(34), "Tamanho do dato muito longo");
  EXPECT_EQ(genCodeText(9), "");
  EXPECT_EQ(genCodeText(5), "Divisão por zero"_cp);
}

TEST_F(Errors, RetryLoopActsOnTheAnswers) {
  int calls = 0;
  // Tries 1 and 2 are answered with retry and try 3 with default. The operation therefore runs
  // three times, and the loop ends not ok.
  setErrorHandler([&](ErrorRecord& e) { return e.tries < 3 ? ErrorAnswer::retry() : ErrorAnswer::byDefault(); });
  // Returning false reports failure; the record filled in here is what gets raised.
  LoopResult r = raiseLoop([&](ErrorRecord& rec) {
    ++calls;
    rec = makeError(kErrWrite, "BASE", 1);
    return false;
  });
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(calls, 3);
  // An unknown routine name raises the error, and callRoutine returns the handler's substitute
  // value, here 7.
  setErrorHandler([](ErrorRecord&) { return ErrorAnswer::substitute(Value(7)); });
  Value v = callRoutine("NO_SUCH_ROUTINE_X");
  EXPECT_EQ(v.num(), 7);
}

TEST_F(Errors, RetryLoopRaisesRetryableRecordsCountingTheTries) {
  std::vector<ErrorRecord> seen;
  setErrorHandler([&](ErrorRecord& e) {
    seen.push_back(e);
    return e.tries < 2 ? ErrorAnswer::retry() : ErrorAnswer::substitute(Value(5));
  });
  LoopResult r = raiseLoop(
      [&](ErrorRecord& rec) {
        rec = makeError(kErrNoVar, "BASE", 1003, "X");
        return false;
      },
      {.canDefault = false, .canSubstitute = true});
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.answer.kind, ErrorAnswer::Substitute);
  EXPECT_EQ(r.answer.value.num(), 5);
  ASSERT_EQ(seen.size(), 2u);
  for (size_t i = 0; i < seen.size(); ++i) {
    EXPECT_TRUE(seen[i].canRetry);
    EXPECT_FALSE(seen[i].canDefault);
    EXPECT_TRUE(seen[i].canSubstitute);
    EXPECT_EQ(seen[i].tries, static_cast<int>(i) + 1);
  }
  // One raise of a record the operation can repeat: the default flags.
  seen.clear();
  setErrorHandler([&](ErrorRecord& e) {
    seen.push_back(e);
    return ErrorAnswer::retry();
  });
  // A single raise with the default flags (retry and default on, substitute off); it reports true
  // because the handler answered retry.
  EXPECT_TRUE(retryAsked(makeError(kErrLock, "DBFNTX", 1010)));
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_TRUE(seen[0].canRetry);
  EXPECT_TRUE(seen[0].canDefault);
  EXPECT_FALSE(seen[0].canSubstitute);
}

TEST_F(Errors, GuardReceivesTheRecordAndUnwindsFrames) {
  bool handlerCalled = false;
  setErrorHandler([&](ErrorRecord&) {
    handlerCalled = true;
    return ErrorAnswer::byDefault();
  });
  FrameGuard f("CALLER");
  int depthBefore = depth();
  ErrorRecord caught;
  // The raise does not return. The catcher receives the record, the handler is never consulted,
  // the DEEP frame is popped back to the previous depth, and guard returns false. A body that
  // finishes returns true even with a null catcher.
  bool completed = guard(
      [&] {
        FrameGuard g("DEEP");
        ErrorRecord e = makeError(kErrCorruption, "DBFNTX", 1012, "", "RICLAS.ntx");
        raise(e);
        FAIL() << "raise must not return inside a guard";
      },
      [&](ErrorRecord& e) { caught = e; });
  EXPECT_FALSE(completed);
  EXPECT_FALSE(handlerCalled);
  EXPECT_EQ(caught.genCode, kErrCorruption);
  EXPECT_EQ(caught.procName, "DEEP");
  EXPECT_EQ(depth(), depthBefore);
  EXPECT_FALSE(inGuard());
  EXPECT_TRUE(guard([] {}, nullptr));
}

TEST_F(Errors, ProgramExitUnwindsToRunProgramAndRunsShutdown) {
  bool shutdownRan = false;
  // exitProgram(1) unwinds out of the body, the shutdown still runs, runProgram returns the code,
  // and no frames are left. The code persists after the run, so it is reset to 0 before the empty
  // run is checked.
  int code = runProgram(
      [] {
        FrameGuard f("MAIN");
        exitProgram(1);
      },
      [&] { shutdownRan = true; });
  EXPECT_EQ(code, 1);
  EXPECT_TRUE(shutdownRan);
  EXPECT_EQ(depth(), 0);
  setExitCode(0);
  EXPECT_EQ(runProgram([] {}, nullptr), 0);
}

TEST_F(Errors, PlainHandlerAnswersZeroForDivisionByZeroAndEndsOtherwise) {
  // No handler is set here. The plain handler substitutes 0 for division by zero, and for an
  // argument error it ends the run with exit code 1. That code is then reset so later tests start
  // from 0.
  ErrorRecord z = makeError(kErrZeroDiv, "BASE", 1340);
  ErrorAnswer a = raise(z);
  EXPECT_EQ(a.kind, ErrorAnswer::Substitute);
  EXPECT_EQ(a.value.num(), 0);
  int code = runProgram(
      [] {
        ErrorRecord e = makeError(kErrArg, "BASE", 1081, "+");
        raise(e);
      },
      nullptr);
  EXPECT_EQ(code, 1);
  setExitCode(0);
}

TEST(Frames, LiteralModuleRoutineAndLineMeanWhatTheySay) {
  resetFrames();
  {
    // Given three arguments, the frame records module, routine and line exactly as passed.
    FrameGuard f("clasupd.prg", "MAIN", 40);
    auto st = callStack();
    ASSERT_EQ(st.size(), 1u);
    EXPECT_EQ(st[0].module, "clasupd.prg");
    EXPECT_EQ(st[0].routine, "MAIN");
    EXPECT_EQ(st[0].line, 40);
  }
  {
    FrameGuard g("ROTINA");
    EXPECT_EQ(callStack()[0].module, "error_test.cpp");
  }
}

TEST(Frames, LocationTexts) {
  // The cases expect the module shown without its extension. locationText leaves the module out in
  // the main/MAIN, abrearq/(b)ABREARQ and empty-module cases, while fullLocationText always writes
  // "module->".
  struct Case {
    FrameInfo f;
    const char* loc;
    const char* full;
  } cases[] = {
      {{"clasupd.cpp", "ACOMODA", 12}, "clasupd->ACOMODA(12)", "clasupd->ACOMODA(12)"},
      {{"main.cpp", "MAIN", 3}, "MAIN(3)", "main->MAIN(3)"},
      {{"abrearq.cpp", "(b)ABREARQ", 40}, "(b)ABREARQ(40)", "abrearq->(b)ABREARQ(40)"},
      {{"", "X", 1}, "X(1)", "->X(1)"},
  };
  for (auto& c : cases) {
    EXPECT_EQ(locationText(c.f), c.loc);
    EXPECT_EQ(fullLocationText(c.f), c.full);
  }
}

}  // namespace
}  // namespace kor::rt
