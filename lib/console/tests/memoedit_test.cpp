// The memo editor: word wrap, editing keys, saving and leaving, read-only
// use, the key handler, texts with NUL bytes and other line ends, and the
// incremental wrap checked against a whole re-wrap after random edits.
#include "console/memoedit.h"

#include <random>
#include <string>
#include <vector>

#include "console/tests/fixture.h"

namespace kor::con::test {
namespace {

class MemoTest : public ConsoleTest {
 protected:
  // Insert mode starts on. window() builds a spec at row 5 column 2 with the given width and
  // height, and shown() returns its rows without trailing blanks.
  void SetUp() override {
    ConsoleTest::SetUp();
    rt::set(rt::Set::Insert, Value::logical(true));
  }
  MemoSpec window(int width = 10, int height = 4) {
    MemoSpec s;
    s.top = 5;
    s.left = 2;
    s.bottom = 5 + height - 1;
    s.right = 2 + width - 1;
    return s;
  }
  std::vector<std::string> shown(const MemoSpec& s) const {
    std::vector<std::string> out;
    for (int r = s.top; r <= s.bottom; ++r) {
      std::string t = h->rowText(r).substr(static_cast<size_t>(s.left), static_cast<size_t>(s.right - s.left + 1));
      while (!t.empty() && t.back() == ' ') t.pop_back();
      out.push_back(t);
    }
    return out;
  }
};

TEST_F(MemoTest, WrapsWordsAndShowsTheWindow) {
  MemoSpec s = window();
  std::vector<std::string> seen;
  int row = 0, col = 0;
  h->probe([&] {
     seen = shown(s);
     row = h->cursorRow(), col = h->cursorCol();
   }).type({key::Esc});
  // "the quick brown fox jumps" breaks at word boundaries to fit ten columns, and the hard line
  // end puts "over" on a row of its own. Esc with no edits leaves the result neither saved nor
  // changed, with the cursor at the window's top-left corner.
  MemoResult r = memoEdit("the quick brown fox jumps\r\nover", s);
  EXPECT_EQ(seen, (std::vector<std::string>{"the quick", "brown fox", "jumps", "over"}));
  EXPECT_FALSE(r.saved);
  EXPECT_FALSE(r.changed);
  EXPECT_EQ(r.exitKey, key::Esc);
  EXPECT_EQ(row, 5);
  EXPECT_EQ(col, 2);
}

TEST_F(MemoTest, EditingKeys) {
  struct Case {
    const char* name;
    std::string text;
    std::vector<int> keys;
    std::string want;
  };
  const Case cases[] = {
      {"typing at the start", "abc", {'x', 'y'}, "xyabc"},
      {"end then typing", "abc\r\ndef", {key::End, '!'}, "abc!\r\ndef"},
      {"down keeps the column", "abcd\r\nef\r\nghij", {key::Right, key::Right, key::Right, key::Down, key::Down, '*'},
       "abcd\r\nef\r\nghi*j"},
      {"enter splits with the text's line end", "abcd\nxy", {key::Right, key::Right, key::Enter}, "ab\ncd\nxy"},
      {"backspace joins lines", "ab\r\ncd", {key::Down, key::Backspace}, "abcd"},
      {"del at the end joins", "ab\r\ncd", {key::End, key::Del}, "abcd"},
      {"ctrl+y deletes the line", "one\r\ntwo\r\nthree", {key::Down, key::ctrl('Y')}, "one\r\nthree"},
      {"ctrl+y on the last line", "one\r\ntwo", {key::Down, key::ctrl('Y')}, "one"},
      {"overwrite after ins", "abc", {key::Ins, 'x', 'y', 'z', 'w'}, "xyzw"},
      {"tab to the next stop", "ab", {key::Right, key::Tab, 'c'}, "a   cb"},
      {"ctrl+pgdn to the end", "a\r\nb\r\nc", {key::CtrlPgDn, 'd'}, "a\r\nb\r\ncd"},
      {"ctrl+right word", "one two", {key::CtrlRight, 'X'}, "one Xtwo"},
      {"left from a line start", "ab\r\ncd", {key::Down, key::Left, '!'}, "ab!\r\ncd"},
      {"pgdn moves a window's height", "1\r\n2\r\n3\r\n4\r\n5\r\n6\r\n7", {key::PgDn, '!'}, "1\r\n2\r\n3\r\n4\r\n!5\r\n6\r\n7"},
      {"pgdn then pgup", "1\r\n2\r\n3\r\n4\r\n5\r\n6\r\n7", {key::PgDn, key::Down, key::PgUp, '!'},
       "1\r\n!2\r\n3\r\n4\r\n5\r\n6\r\n7"},
      {"home and end of a wrapped display line", "aaaa bbbb cccc dddd eeee ffff",
       {key::Down, key::End, '!', key::Home, '<'}, "aaaa bbbb cccc dddd <eeee ffff!"},
  };
  for (const Case& c : cases) {
    // The Ins case switches insert mode off, so it is switched back on before every case.
    rt::set(rt::Set::Insert, Value::logical(true));
    std::vector<int> keys = c.keys;
    // Ctrl+W saves and leaves, so every case expects saved, changed and Ctrl+W as the exit key.
    keys.push_back(key::CtrlW);
    h->type(keys);
    MemoResult r = memoEdit(c.text, window(20));
    EXPECT_EQ(r.text, c.want) << c.name;
    EXPECT_TRUE(r.saved) << c.name;
    EXPECT_TRUE(r.changed) << c.name;
    EXPECT_EQ(r.exitKey, key::CtrlW) << c.name;
  }
}

TEST_F(MemoTest, TypingWrapsAsItGoesAndScrolls) {
  MemoSpec s = window(10, 2);
  std::vector<std::string> seen;
  int row = 0, col = 0;
  // The 23 typed characters wrap into "one two", "three" and "four five". The two-row window
  // scrolls to keep the last of these on row 6, and the cursor ends after "four five" at column 2
  // + 9.
  h->typeText("one two three four five")
      .probe([&] {
        seen = shown(s);
        row = h->cursorRow(), col = h->cursorCol();
      })
      .type({key::CtrlW});
  MemoResult r = memoEdit("", s);
  EXPECT_EQ(r.text, "one two three four five");
  EXPECT_EQ(seen, (std::vector<std::string>{"three", "four five"}));
  EXPECT_EQ(row, 6);
  EXPECT_EQ(col, 2 + 9);
}

TEST_F(MemoTest, EscLeavesWithTheChangedFlagAndReadOnlyChangesNothing) {
  // Esc after typing does not save, but the changed flag still records the edit.
  h->type({'a', key::Esc});
  MemoResult r = memoEdit("text", window());
  EXPECT_FALSE(r.saved);
  EXPECT_TRUE(r.changed);
  MemoSpec s = window();
  s.editable = false;
  // With editable off, every editing key is ignored, and Ctrl+W leaves without saving.
  h->type({'a', key::Del, key::Enter, key::ctrl('Y'), key::Down, key::CtrlW});
  r = memoEdit("one\r\ntwo", s);
  EXPECT_FALSE(r.saved);
  EXPECT_FALSE(r.changed);
  EXPECT_EQ(r.text, "one\r\ntwo");
}

TEST_F(MemoTest, TheHandlerSeesKeysFirstAndAnswers) {
  MemoSpec s = window();
  std::vector<std::string> log;
  s.handler = [&](int mode, MemoEditor& ed) {
    log.push_back(std::to_string(mode) + ":" + std::to_string(mode == kMemoKey ? lastKey() : 0) + "@" +
                  std::to_string(ed.line()) + "," + std::to_string(ed.column()));
    if (mode == kMemoKey && lastKey() == 'q') return int(kMemoIgnore);
    if (mode == kMemoKey && lastKey() == -1) return int(kMemoSave);  // F2
    return int(kMemoDefault);
  };
  h->type({'q', 'a', key::fn(2)});
  MemoResult r = memoEdit("x", s);
  EXPECT_TRUE(r.saved);
  EXPECT_EQ(r.text, "ax");
  std::vector<std::string> want = {"3:0@1,0", "0:0@1,0", "1:113@1,0", "0:0@1,0", "1:97@1,0", "0:0@1,1", "1:-1@1,1"};
  EXPECT_EQ(log, want);
}

TEST_F(MemoTest, NulBytesAndEveryLineEndComeBackUntouched) {
  // The NUL byte and the mixed CR LF, LF and CR line ends all come back unchanged. Del after Right
  // removes only the NUL.
  std::string text = std::string("a\0b", 3) + "\r\nc\nd\x8D\ne\rf";
  h->type({key::CtrlW});
  MemoResult r = memoEdit(text, window());
  EXPECT_EQ(r.text, text);
  h->type({key::Right, key::Del, key::CtrlW});
  r = memoEdit(text, window());
  EXPECT_EQ(r.text, std::string("ab\r\nc\nd\x8D\ne\rf"));
}

TEST_F(MemoTest, ALineOf64KilobytesIsEditedAtBothEnds) {
  std::string line(65536, 'x');
  // A space every eleven characters from offset 7 lets the 64 KB line wrap into many display
  // lines. Ctrl+PgDn and Ctrl+PgUp reach its two ends.
  for (size_t i = 7; i < line.size(); i += 11) line[i] = ' ';
  h->type({key::CtrlPgDn, '!', key::CtrlPgUp, '<', key::CtrlW});
  MemoResult r = memoEdit(line, window(60, 20));
  // The message prints only twenty characters from each end, so a failure does not dump 64 KB.
  EXPECT_TRUE(r.text == "<" + line + "!") << r.text.substr(0, 20) << "..." << r.text.substr(r.text.size() - 20);
}

// The wrap kept up to date edit by edit equals the wrap of the result made
// afresh.
TEST(MemoTextTest, IncrementalWrapEqualsAWholeWrap) {
  // A fixed seed makes any failing step repeat exactly.
  std::mt19937 rng(7);
  const char alphabet[] = "ab c  d\nefgh i";
  for (int width : {1, 3, 10}) {
    MemoText t("", width);
    for (int step = 0; step < 3000; ++step) {
      size_t line = rng() % t.lineCount();
      // The offset may equal the line length, so edits at the end of a line are covered.
      size_t off = rng() % (t.line(line).size() + 1);
      int op = static_cast<int>(rng() % 10);
      if (op < 6) {
        std::string s;
        for (int n = 1 + static_cast<int>(rng() % 4); n > 0; --n) s += alphabet[rng() % (sizeof alphabet - 1)];
        // New lines come only from split, so an insert holding '\n' is replaced by two spaces.
        if (s.find('\n') != std::string::npos) s = "  ";
        t.insert({line, off}, s);
      } else if (op < 8) {
        t.erase({line, off}, rng() % 5);
      } else if (op == 8) {
        t.split({line, off});
      } else {
        t.join(line);
      }
      // The text is wrapped afresh and compared with the incremental wrap line by line: line
      // count, number of sub-lines, and each sub-line's start.
      MemoText fresh(t.text(), width);
      ASSERT_EQ(fresh.lineCount(), t.lineCount());
      for (size_t l = 0; l < t.lineCount(); ++l) {
        ASSERT_EQ(fresh.subCount(l), t.subCount(l)) << "width " << width << " step " << step;
        for (size_t k = 0; k < t.subCount(l); ++k) ASSERT_EQ(fresh.subBegin({l, k}), t.subBegin({l, k}));
      }
    }
  }
}

}  // namespace
}  // namespace kor::con::test
