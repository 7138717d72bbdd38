// The keyboard: the buffer, time-outs on the virtual clock, bindings run
// inside the central wait, the event mask and the mouse cell.
#include "console/tests/fixture.h"

namespace kor::con::test {
namespace {

using KeysTest = ConsoleTest;

// The pushed F1 and "xy" are read before the scripted 'a', even though 'a' was typed first.
// nextKey only peeks at F1, because the following inkey still returns it.
TEST_F(KeysTest, BufferedKeysComeFirstAndInOrder) {
  h->type({'a'});
  pushKey(key::F1);
  pushKeys("xy");
  EXPECT_EQ(nextKey(), key::F1);
  EXPECT_EQ(inkey(Wait::forever()), key::F1);
  EXPECT_EQ(inkey(Wait::forever()), 'x');
  EXPECT_EQ(inkey(Wait::forever()), 'y');
  EXPECT_EQ(inkey(Wait::forever()), 'a');
  EXPECT_EQ(lastKey(), 'a');
  // The second keyboard call discards the 'q' from the first, so a non-waiting read gets only 'r'
  // and the read after it gets 0.
  keyboard("q");
  keyboard("r");  // replaces
  EXPECT_EQ(inkey(Wait::none()), 'r');
  EXPECT_EQ(inkey(Wait::none()), 0);
  EXPECT_EQ(lastKey(), 'r');  // a read that gets nothing leaves the last key
}

// Waits move the virtual clock instead of sleeping. A 5-second wait with nothing scripted advances
// it by exactly 5000 ms.
TEST_F(KeysTest, TimeOutsRunOnTheClock) {
  int64_t t0 = clock.elapsed();
  EXPECT_EQ(inkey(Wait::seconds(5)), 0);
  EXPECT_EQ(clock.elapsed() - t0, 5000);
  // A key due in 1500 ms ends the 2.5-second wait early, so only 1500 ms pass.
  h->after(1500, 'k');
  t0 = clock.elapsed();
  EXPECT_EQ(inkey(Wait::seconds(2.5)), 'k');
  EXPECT_EQ(clock.elapsed() - t0, 1500);
  // 'z' is due 3000 ms after this point. The 0.5-second wait ends empty, and the endless wait
  // covers the remaining 2500 ms, so 1500 + 500 + 2500 = 4500 ms have passed since t0.
  h->after(3000, 'z');
  EXPECT_EQ(inkey(Wait::seconds(0.5)), 0);
  EXPECT_EQ(inkey(Wait::forever()), 'z');
  EXPECT_EQ(clock.elapsed() - t0, 4500);
  // Once the script is used up, an endless wait throws ScriptExhausted instead of blocking.
  EXPECT_THROW(inkey(Wait::forever()), ScriptExhausted);
}

TEST_F(KeysTest, ClearingDropsTypeaheadButNotLaterKeys) {
  h->type({'a', 'b'});
  // 'c' arrives 50 ms after clearKeys, so only 'a', 'b' and the pushed 'p' count as typeahead and
  // are dropped.
  clock.advance(100);  // both typed while the program was busy
  h->after(50, 'c');
  pushKey('p');
  clearKeys();
  EXPECT_EQ(inkey(Wait::forever()), 'c');
}

TEST_F(KeysTest, BindingsRunInsideTheWaitWithTheirArguments) {
  std::vector<std::string> seen;
  // The block runs inside waitKey. Its a[0] is the routine name set by KOR_ROUTINE and its a[2] is
  // the text from the edited-variable source; waitKey then goes on to return 'x'.
  setKey(key::F1, makeBlock([&](Args& a) {
           seen.push_back(a[0].string() + "/" + a[2].string());
           writeAt(0, 0, "help");
           return Value();
         }));
  setEditedVariableSource([] { return std::string("GNOME"); });
  h->type({key::F1, 'x'});
  {
    KOR_ROUTINE("MYFORM");
    EXPECT_EQ(waitKey(Wait::forever()), 'x');
  }
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0], "MYFORM/GNOME");
  EXPECT_EQ(shownRow(0), "help");
  // inkey itself leaves bindings alone.
  pushKey(key::F1);
  EXPECT_EQ(inkey(Wait::none()), key::F1);
  EXPECT_EQ(seen.size(), 1u);
  // The source is reset so that later tests get no edited-variable text.
  setEditedVariableSource(nullptr);
}

TEST_F(KeysTest, ABindingDoesNotReenterItself) {
  int runs = 0, inner = 0;
  // While F2's block runs, its own waitKey gets the second F2 as an ordinary key instead of
  // starting the block again. The outer wait therefore ends on 'e' after a single run.
  setKey(key::fn(2), makeBlock([&](Args&) {
           ++runs;
           inner = waitKey(Wait::forever());  // F2 again arrives as a plain key
           return Value();
         }));
  h->type({key::fn(2), key::fn(2), 'e'});
  EXPECT_EQ(waitKey(Wait::forever()), 'e');
  EXPECT_EQ(runs, 1);
  EXPECT_EQ(inner, key::fn(2));
}

TEST_F(KeysTest, RoutineNamesAsActionsAndRemoval) {
  int calls = 0;
  rt::replaceRoutine("MYHELP", [&](Args& a) {
    ++calls;
    return Value();
  });
  // A string action names a routine. setKey returns the previous action: nil for a new binding,
  // and the routine name when the binding is cleared with an empty Value.
  EXPECT_TRUE(setKey(key::alt('S'), Value("MYHELP")).isNil());
  EXPECT_TRUE(hasBinding(287));
  h->type({287, key::Enter});
  EXPECT_EQ(waitKey(Wait::forever()), key::Enter);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(setKey(287, Value()).str(), "MYHELP");
  EXPECT_FALSE(hasBinding(287));
  {
    // Bindings made inside the guard's scope are gone once it ends.
    BindingsGuard guard;
    setKey(key::F1, Value("MYHELP"));
    setKey(key::Close, Value("MYHELP"));
  }
  EXPECT_TRUE(boundKeys().empty());
}

TEST_F(KeysTest, TheWaitsTimeOutCountsFromItsStartAcrossBindings) {
  // The block moves the clock 4000 ms at the 500 ms mark. The wait still ends 5000 ms after its
  // own start, not 5000 ms after the block returns.
  setKey(key::F1, makeBlock([&](Args&) {
           clock.advance(4000);
           return Value();
         }));
  h->after(500, key::F1);
  int64_t t0 = clock.elapsed();
  EXPECT_EQ(waitKey(Wait::seconds(5)), 0);
  EXPECT_EQ(clock.elapsed() - t0, 5000);
}

TEST_F(KeysTest, TheEventMaskFiltersMouseEvents) {
  h->mouse(key::LeftDown, 3, 7).type({'k'});
  // The LeftDown is dropped because only keyboard events pass. The per-call mask then lets the
  // next LeftDown through and records its cell.
  EXPECT_EQ(inkey(Wait::forever()), 'k');  // keyboard only by default
  h->mouse(key::LeftDown, 3, 7).mouse(key::MouseMove, 4, 8).type({'k'});
  EXPECT_EQ(inkey(Wait::forever(), kEvKeyboard | kEvLeftDown), key::LeftDown);
  EXPECT_EQ(mouseRow(), 3);
  EXPECT_EQ(mouseCol(), 7);
  // setEventMask returns the previous mask, which is restored at the end so that later tests keep
  // the keyboard-only default.
  int old = setEventMask(kEvAll);
  EXPECT_EQ(old, kEvKeyboard);
  EXPECT_EQ(inkey(Wait::forever()), key::MouseMove);
  EXPECT_EQ(mouseRow(), 4);
  setEventMask(old);
}

TEST_F(KeysTest, TonesWaitTheirDuration) {
  int64_t t0 = clock.elapsed();
  // One eighteenth of a second is about 55.6 ms, and the clock moves 56.
  tone(500, 1.0 / 18);
  EXPECT_EQ(clock.elapsed() - t0, 56);
  ASSERT_EQ(h->tones().size(), 1u);
  EXPECT_EQ(h->tones()[0].first, 500);
  beep();
  flashWindow();
  EXPECT_EQ(h->beeps(), 1);
  EXPECT_EQ(h->flashes(), 1);
}

TEST_F(KeysTest, WithoutAConsoleAnEndlessReadGetsTheCloseRequest) {
  // With no backend, an endless read returns key::Close instead of waiting. Afterwards the
  // headless backend is installed again and h points at it.
  setBackend(nullptr);
  EXPECT_EQ(inkey(Wait::forever()), key::Close);
  h = &installHeadless();
}

TEST(KeyCodesTest, TheClassicCodes) {
  // These checks imply fn(n) = 1 - n from F2 on (fn(10) = -9) and altFn(n) = -29 - n. altChar
  // inverts alt.
  EXPECT_EQ(key::fn(1), 28);
  EXPECT_EQ(key::fn(2), -1);
  EXPECT_EQ(key::fn(10), -9);
  EXPECT_EQ(key::altFn(1), -30);
  EXPECT_EQ(key::altFn(5), -34);
  EXPECT_EQ(key::alt('S'), 287);
  EXPECT_EQ(key::alt('q'), 272);
  EXPECT_EQ(key::alt('A'), 286);
  EXPECT_EQ(key::alt('C'), 302);
  EXPECT_EQ(key::alt('B'), 304);
  EXPECT_EQ(key::alt('G'), 290);
  EXPECT_EQ(key::alt('E'), 274);
  EXPECT_EQ(key::alt('I'), 279);
  EXPECT_EQ(key::altChar(287), 'S');
  EXPECT_EQ(key::ctrl('C'), 515);
  EXPECT_EQ(key::ctrl('w'), key::CtrlW);
}

}  // namespace
}  // namespace kor::con::test
