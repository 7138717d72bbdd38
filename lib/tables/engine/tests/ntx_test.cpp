// The NTX module driven with key bytes and record numbers: creation and the
// published layout, bulk builds, insert/delete/update against a model with
// the checker after every sequence, seeks, walking, scopes, counts, the free
// chain and the page cache.
#include <gtest/gtest.h>

#include <map>

#include "tables/engine/ntx_internal.h"
#include "tables/engine/tests/ntx_testutil.h"

namespace kor::tables::ntx {
namespace {

using namespace ntx::testing;

// Each test gets its own temporary directory and collects every error raised while it runs. Tests
// that expect no errors check errors.any().
struct NtxTest : ::testing::Test {
  TempDir dir;
  ErrorCatcher errors;
  // All indexes made here use the key expression "NOME". The keys are taken by value and passed to
  // create for the initial build.
  std::unique_ptr<Index> make(const std::string& name, int keySize, KeyList keys, bool desc = false,
                              bool uniq = false, OpenOptions opt = {}) {
    Spec s;
    s.keyExpr = "NOME";
    s.keySize = keySize;
    s.descending = desc;
    s.unique = uniq;
    return Index::create(dir.file(name), s, keys, opt);
  }
  std::unique_ptr<Index> makeEmpty(const std::string& name, int keySize, bool desc = false, bool uniq = false) {
    return make(name, keySize, KeyList(keySize), desc, uniq);
  }
};

// The bytes of a closed index file.
std::string fileBytes(const std::string& path) {
  // If the file is missing, the failure is recorded and an empty string is returned, so the layout
  // checks fail without crashing.
  std::optional<std::string> s = plat::readWholeFile(path);
  EXPECT_TRUE(s) << path;
  return s ? *s : std::string();
}

// Header fields for key size 10: signature 6 at 0, change counter 1 at 2, root 1024 at 4, no free
// chain at 8, item size 18 (key + 8) at 12, key size at 14, max 50 at 18, half 25 at 20 and the
// key expression text from 22.
TEST_F(NtxTest, EmptyIndexHasThePublishedHeaderAndRootPage) {
  auto ix = makeEmpty("e.ntx", 10);
  ASSERT_TRUE(ix);
  std::string f = ix->snapshot();
  // An empty index is exactly two 1024-byte pages: the header and one root leaf.
  ASSERT_EQ(f.size(), 2048u);
  auto b = reinterpret_cast<const uint8_t*>(f.data());
  EXPECT_EQ(rd16(b + 0), 6);
  EXPECT_EQ(rd16(b + 2), 1);
  EXPECT_EQ(rd32(b + 4), 1024u);
  EXPECT_EQ(rd32(b + 8), 0u);
  EXPECT_EQ(rd16(b + 12), 18);
  EXPECT_EQ(rd16(b + 14), 10);
  EXPECT_EQ(rd16(b + 16), 0);
  EXPECT_EQ(rd16(b + 18), 50);
  EXPECT_EQ(rd16(b + 20), 25);
  EXPECT_EQ(std::string(f.data() + 22), "NOME");
  EXPECT_EQ(b[278], 0);
  EXPECT_EQ(b[280], 0);
  // Bytes 278 and 280 are the unique and descending flags that later tests check; both must be 0
  // here.
  for (int i = 22 + 4; i < 1024; ++i) ASSERT_EQ(b[i], 0) << "header byte " << i;
  const uint8_t* p = b + 1024;
  EXPECT_EQ(rd16(p), 0);
  // Offset table: max+1 entries at 2 + 2(max+1) + i * itemSize.
  for (int i = 0; i <= 50; ++i) EXPECT_EQ(rd16(p + 2 + 2 * i), 104 + 18 * i);
  for (int i = 104; i < 1024; ++i) ASSERT_EQ(p[i], 0);
}

TEST_F(NtxTest, MaxKeysPerPageMatchTheFormula) {
  struct Case {
    int key, max;
  } cases[] = {{10, 50}, {9, 52}, {8, 54}, {1, 90}, {256, 2}, {330, 2}, {100, 8}};
  // The table must match maxKeysFor exactly. It includes single-byte keys, and keys so large (256,
  // 330) that a page holds only 2.
  for (auto c : cases) EXPECT_EQ(maxKeysFor(c.key), c.max) << c.key;
}

TEST_F(NtxTest, WrittenIndexHasThePublishedPageLayout) {
  // 200 8-byte keys do not fit one page (max 54), so the root must be an inner page over leaves.
  KeyList keys(8);
  for (uint32_t r = 1; r <= 200; ++r) {
    char k[16];
    std::snprintf(k, sizeof k, "K%07u", r);
    keys.add(k, r);
  }
  auto ix = make("l.ntx", 8, std::move(keys));
  ASSERT_TRUE(ix);
  ix.reset();
  std::string f = fileBytes(dir.file("l.ntx"));
  auto b = reinterpret_cast<const uint8_t*>(f.data());
  ASSERT_EQ(f.size() % 1024, 0u);
  EXPECT_EQ(rd16(b + 18), 54);
  EXPECT_EQ(rd16(b + 20), 27);
  uint32_t root = rd32(b + 4);
  const uint8_t* rp = b + root;
  int n = rd16(rp);
  ASSERT_GE(n, 1);
  // Root is an inner page: every child pointer is a page inside the file,
  // each child a leaf whose keys lie between the root's keys.
  const int isz = 16;
  std::string prev;
  uint32_t total = 0;
  // A page has count+1 slots. The last slot (i == n) carries only the right-most child, so no
  // separator key is read for it.
  for (int i = 0; i <= n; ++i) {
    const uint8_t* it = rp + rd16(rp + 2 + 2 * i);
    uint32_t c = rd32(it);
    ASSERT_NE(c, 0u);
    ASSERT_EQ(c % 1024, 0u);
    // The child page must lie wholly inside the file: its offset plus 1024 may not pass the end.
    ASSERT_LT(c + 1024, f.size() + 1);
    const uint8_t* lp = b + c;
    int ln = rd16(lp);
    EXPECT_GE(ln, 27);
    EXPECT_LE(ln, 54);
    for (int j = 0; j < ln; ++j) {
      // In a freshly built leaf slot j points to 112 + 16j, since the first item follows 55
      // two-byte slots and the count.
      EXPECT_EQ(rd16(lp + 2 + 2 * j), 112 + isz * j);  // canonical slots
      const uint8_t* li = lp + rd16(lp + 2 + 2 * j);
      // A zero child pointer marks the item as a leaf item.
      EXPECT_EQ(rd32(li), 0u);
      std::string k(reinterpret_cast<const char*>(li + 8), 8);
      EXPECT_GT(k, prev);
      prev = k;
      // Record numbers sit at item offset 4. Because each key is "K" plus the record number, the
      // two must agree.
      EXPECT_EQ(rd32(li + 4), uint32_t(std::stoul(k.substr(1))));
      ++total;
    }
    if (i < n) {
      std::string k(reinterpret_cast<const char*>(it + 8), 8);
      EXPECT_GT(k, prev);
      prev = k;
      ++total;
    }
  }
  // Keys in leaves plus separator keys in the root must add up to every key built, with none lost
  // or doubled.
  EXPECT_EQ(total, 200u);
}

TEST_F(NtxTest, BuildsOfEverySizeAreSoundAndOrdered) {
  std::mt19937 rng(7);
  for (int ks : {1, 8, 40, 330}) {
    int max = maxKeysFor(ks);
    // Sizes sit on either side of the limits: one full leaf, the first split, and (max+1)^2, where
    // a third level must appear.
    std::vector<int> sizes = {0, 1, 2, max - 1, max, max + 1, 2 * max + 1, 2 * max + 2,
                              (max + 1) * (max + 1) - 1, (max + 1) * (max + 1), (max + 1) * (max + 1) + 1, 3000};
    for (int n : sizes) {
      // Skips impossible counts and caps build time.
      if (n < 0 || n > 20000) continue;
      SCOPED_TRACE("key " + std::to_string(ks) + ", " + std::to_string(n) + " keys");
      KeyList keys(ks);
      Model m(ks);
      for (int i = 0; i < n; ++i) {
        // Single-byte keys draw from a wider alphabet; longer keys use a 4-letter one so that many
        // keys repeat.
        std::string k = randomKey(rng, ks, ks == 1 ? 26 : 4);
        keys.add(k, uint32_t(i + 1));
        m.insert(k, uint32_t(i + 1));
      }
      auto ix = make("b.ntx", ks, std::move(keys));
      ASSERT_TRUE(ix);
      expectSame(*ix, m);
    }
  }
}

struct Variant {
  int keySize;
  bool descending;
  bool unique;
};

class NtxChanges : public NtxTest, public ::testing::WithParamInterface<Variant> {};

// Random inserts, deletes and updates against a model, checked after every
// sequence; small key alphabets make many equal keys.
TEST_P(NtxChanges, RandomSequencesKeepTheTreeSound) {
  Variant v = GetParam();
  // Seeding by key size makes each variant repeatable but different.
  std::mt19937 rng(1234 + v.keySize);
  auto ix = makeEmpty("r.ntx", v.keySize, v.descending, v.unique);
  ASSERT_TRUE(ix);
  Model m(v.keySize, v.descending, v.unique);
  // Maps each record to its key as the model stores it, so removes and updates can name an
  // existing pair.
  std::map<uint32_t, std::string> keyOf;
  uint32_t nextRec = 1;
  // Large keys mean few keys per page and slow rounds, so fewer rounds run.
  const int rounds = v.keySize > 100 ? 12 : 25;
  for (int round = 0; round < rounds; ++round) {
    int ops = 150;
    for (int i = 0; i < ops; ++i) {
      int what = int(rng() % 10);
      // The first half of the rounds mostly inserts (7 in 10); the second half mostly removes,
      // which exercises merges and freeing.
      bool growing = round < rounds / 2;
      if (growing && what == 0 && i % 4 == 0) {
        // Several keys in one change, as records appended together bring
        // them: page splits, and the root's, inside a single change.
        std::vector<std::pair<std::string, uint32_t>> many;
        size_t want = 0;
        for (int k = 0, n = 1 + int(rng() % 40); k < n; ++k) {
          std::string key = randomKey(rng, v.keySize, v.unique ? 20 : 3);
          uint32_t r = nextRec++;
          // In a unique index a repeated key is refused, so only the keys the model accepts count
          // toward what insertMany must report.
          if (m.insert(key, r)) {
            ++want;
            keyOf[r] = m.fit(key);
          }
          many.emplace_back(key, r);
        }
        ASSERT_EQ(ix->insertMany(many), want);
      } else if (what < (growing ? 7 : 3) || keyOf.empty()) {
        std::string k = randomKey(rng, v.keySize, v.unique ? 20 : 3);
        uint32_t r = nextRec++;
        bool want = m.insert(k, r);
        ASSERT_EQ(ix->insert(k, r), want);
        if (want) keyOf[r] = m.fit(k);
      } else if (what < 9) {
        auto it = keyOf.begin();
        std::advance(it, rng() % keyOf.size());
        ASSERT_TRUE(ix->remove(it->second, it->first));
        m.remove(it->second, it->first);
        keyOf.erase(it);
      } else {
        auto it = keyOf.begin();
        std::advance(it, rng() % keyOf.size());
        // The model takes the old key out first. If a unique clash then refuses the new key,
        // replace must return false and the record must have no key, so it leaves keyOf.
        std::string k = m.fit(randomKey(rng, v.keySize, v.unique ? 20 : 3));
        m.remove(it->second, it->first);
        bool want = m.insert(k, it->first);
        EXPECT_EQ(ix->replace(it->second, k, it->first), want);
        if (want)
          it->second = k;
        else
          keyOf.erase(it);
      }
    }
    ASSERT_NO_FATAL_FAILURE(expectSame(*ix, m, ("round " + std::to_string(round)).c_str()));
  }
  // Everything out again: a single empty leaf is left, the rest is free.
  for (auto& [r, k] : keyOf) ASSERT_TRUE(ix->remove(k, r));
  m.items.clear();
  expectSame(*ix, m, "emptied");
  CheckReport rep = check(*ix);
  // Only the root leaf is still in the tree; every other page must have gone to the free chain.
  EXPECT_EQ(rep.pages, 1u);
  EXPECT_FALSE(errors.any());
}

INSTANTIATE_TEST_SUITE_P(Keys, NtxChanges,
                         ::testing::Values(Variant{8, false, false}, Variant{1, false, false},
                                           Variant{10, true, false}, Variant{6, false, true},
                                           Variant{40, true, true}, Variant{200, false, false},
                                           Variant{330, false, false}),
                         [](const auto& info) {
                           // Gives each variant a readable name, such as key40_desc_unique.
                           return "key" + std::to_string(info.param.keySize) + (info.param.descending ? "_desc" : "") +
                                  (info.param.unique ? "_unique" : "");
                         });

TEST_F(NtxTest, EqualKeysStandInRecordNumberOrder) {
  auto ix = makeEmpty("d.ntx", 4);
  std::vector<uint32_t> recs;
  for (uint32_t r = 1; r <= 500; ++r) recs.push_back(r);
  std::shuffle(recs.begin(), recs.end(), std::mt19937(3));
  // Shuffling makes the insert order random while the expected walk is fixed.
  for (uint32_t r : recs) ASSERT_TRUE(ix->insert(r % 2 ? "ODD " : "EVEN", r));
  std::vector<Item> all = walkForward(*ix);
  ASSERT_EQ(all.size(), 500u);
  for (size_t i = 1; i < all.size(); ++i) {
    if (all[i].first == all[i - 1].first) EXPECT_LT(all[i - 1].second, all[i].second);
  }
  // "EVEN" sorts before "ODD ", and equal keys follow record order, so the walk starts at record 2
  // and ends at record 499.
  EXPECT_EQ(all.front(), Item("EVEN", 2));
  EXPECT_EQ(all.back(), Item("ODD ", 499));
  // Seeking a key lands on its lowest record; seeking last on its highest.
  EXPECT_TRUE(ix->seek("ODD"));
  EXPECT_EQ(ix->recno(), 1u);
  EXPECT_TRUE(ix->seek("EVEN", false, true));
  EXPECT_EQ(ix->recno(), 500u);
  // The same holds for a build.
  KeyList keys(4);
  // The build gets the same shuffled input and must give the very same walk as single inserts.
  for (uint32_t r : recs) keys.add(r % 2 ? "ODD " : "EVEN", r);
  auto built = make("d2.ntx", 4, std::move(keys));
  EXPECT_EQ(walkForward(*built), all);
}

TEST_F(NtxTest, SeekExactPrefixSoftAndLast) {
  KeyList keys(6);
  // Records 1..7 in this order; records 2 and 3 share "ABD   ".
  const char* ks[] = {"ABC   ", "ABD   ", "ABD   ", "ABDX  ", "B     ", "BA    ", "C     "};
  for (uint32_t i = 0; i < 7; ++i) keys.add(ks[i], i + 1);
  auto ix = make("s.ntx", 6, std::move(keys));
  struct Case {
    const char* key;
    bool soft, last;
    bool found;
    uint32_t rec;  // 0: at the end
  } cases[] = {
      {"ABD", false, false, true, 2},  {"ABD", false, true, true, 4},   {"ABD   ", false, true, true, 3},
      {"AB", false, false, true, 1},   {"AB", false, true, true, 4},    {"ABE", false, false, false, 0},
      {"ABE", true, false, false, 5},  {"ABE", true, true, false, 5},   {"D", true, false, false, 0},
      {"", false, false, true, 1},     {"", false, true, true, 7},      {"0", true, false, false, 1},
      {"BA", false, false, true, 6},   {"ABDXYZW", false, false, false, 0}, {"C     X", false, false, true, 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("seek '") + c.key + "' soft " + std::to_string(c.soft) + " last " + std::to_string(c.last));
    EXPECT_EQ(ix->seek(c.key, c.soft, c.last), c.found);
    EXPECT_EQ(ix->recno(), c.rec);
    // Being on a key must agree with landing on a record; the end reports record 0.
    EXPECT_EQ(ix->onKey(), c.rec != 0);
  }
}

TEST_F(NtxTest, DescendingIndexWalksHighestFirst) {
  KeyList keys(3);
  const char* ks[] = {"AAA", "CCC", "BBB", "BBB", "DDD"};
  for (uint32_t i = 0; i < 5; ++i) keys.add(ks[i], i + 1);
  auto ix = make("desc.ntx", 3, std::move(keys), true);
  ASSERT_TRUE(ix->descending());
  // The order is descending by key, but the equal "BBB" keys still stand in ascending record
  // order.
  std::vector<Item> want = {{"DDD", 5}, {"CCC", 2}, {"BBB", 3}, {"BBB", 4}, {"AAA", 1}};
  EXPECT_EQ(walkForward(*ix), want);
  EXPECT_TRUE(ix->seek("B"));
  EXPECT_EQ(ix->recno(), 3u);
  // In descending order the key after "BC" is the lower "BBB", so a soft seek stops on record 3.
  EXPECT_FALSE(ix->seek("BC", true));
  EXPECT_EQ(ix->recno(), 3u);  // the next key in index order is the lower one
  // "AAA" is above "A0", because 'A' sorts after '0'. No key follows "A0" in descending order, so
  // the soft seek reaches the end.
  EXPECT_FALSE(ix->seek("A0", true));
  EXPECT_FALSE(ix->onKey());
  std::string f = ix->snapshot();
  EXPECT_EQ(uint8_t(f[280]), 1);
}

TEST_F(NtxTest, UniqueIndexKeepsTheFirstRecordOfAKey) {
  KeyList keys(2);
  keys.add("BB", 1);
  keys.add("AA", 2);
  keys.add("BB", 3);
  keys.add("AA", 4);
  auto ix = make("u.ntx", 2, std::move(keys), false, true);
  // Only the first record given for each key is kept: "BB" with record 1, "AA" with record 2.
  EXPECT_EQ(walkForward(*ix), (std::vector<Item>{{"AA", 2}, {"BB", 1}}));
  EXPECT_FALSE(ix->insert("AA", 9));
  EXPECT_TRUE(ix->insert("CC", 9));
  EXPECT_EQ(uint8_t(ix->snapshot()[278]), 1);
  CheckReport rep = check(*ix);
  EXPECT_TRUE(rep.ok()) << rep.summary();
}

TEST_F(NtxTest, ConditionMarksTheSignatureAndTheHeader) {
  KeyList keys(2);
  Spec s;
  s.keyExpr = "CODIGO";
  s.forExpr = "VALOR > 0";
  s.keySize = 2;
  auto ix = Index::create(dir.file("f.ntx"), s, keys);
  ASSERT_TRUE(ix);
  ix.reset();
  std::string f = fileBytes(dir.file("f.ntx"));
  // With a condition the signature is 7 instead of the 6 of an unconditional index.
  EXPECT_EQ(rd16(reinterpret_cast<const uint8_t*>(f.data())), 7);
  EXPECT_EQ(std::string(f.data() + 282), "VALOR > 0");
  auto again = Index::open(dir.file("f.ntx"));
  ASSERT_TRUE(again);
  EXPECT_EQ(again->forExpr(), "VALOR > 0");
  EXPECT_EQ(again->keyExpr(), "CODIGO");
}

TEST_F(NtxTest, SkipAndPositionsWithScopes) {
  KeyList keys(4);
  // 7919 shares no factor with 1000, so each 4-digit value 0000..0999 appears exactly once.
  for (uint32_t r = 1; r <= 1000; ++r) {
    char k[8];
    std::snprintf(k, sizeof k, "%04u", (r * 7919) % 1000);
    keys.add(k, r);
  }
  auto ix = make("sc.ntx", 4, std::move(keys));
  EXPECT_EQ(ix->keyCount(), 1000u);
  ix->setTopScope(std::string("0100"));
  ix->setBottomScope(std::string("0199"));
  EXPECT_EQ(ix->keyCount(), 100u);
  ASSERT_TRUE(ix->goTop());
  EXPECT_EQ(ix->key(), "0100");
  EXPECT_EQ(ix->keyNo(), 1u);
  EXPECT_FALSE(ix->prev());
  EXPECT_EQ(ix->key(), "0100");  // stays on the first key of the scope
  // From key number 1, 50 steps reach key number 51, "0150".
  EXPECT_EQ(ix->skip(50), 50);
  EXPECT_EQ(ix->key(), "0150");
  EXPECT_EQ(ix->keyNo(), 51u);
  // From "0150", 49 steps reach "0199", the last key in scope. The 50th step falls off, so skip
  // returns 49.
  EXPECT_EQ(ix->skip(100), 49);  // the 50th step falls off the scope: the end
  EXPECT_FALSE(ix->onKey());
  EXPECT_FALSE(ix->next());
  EXPECT_EQ(ix->keyNo(), 0u);
  EXPECT_TRUE(ix->prev());  // from the end back onto the last key in scope
  EXPECT_EQ(ix->key(), "0199");
  ASSERT_TRUE(ix->goBottom());
  EXPECT_EQ(ix->key(), "0199");
  EXPECT_EQ(ix->keyNo(), 100u);
  ASSERT_TRUE(ix->gotoKeyNo(10));
  EXPECT_EQ(ix->key(), "0109");
  EXPECT_FALSE(ix->gotoKeyNo(101));
  // Seeks outside the scope are not found; soft seeks below it land on top.
  EXPECT_FALSE(ix->seek("0500"));
  EXPECT_FALSE(ix->onKey());
  EXPECT_FALSE(ix->seek("0050", true));
  EXPECT_EQ(ix->key(), "0100");
  EXPECT_FALSE(ix->seek("0500", true));
  EXPECT_FALSE(ix->onKey());
  EXPECT_TRUE(ix->seek("015"));
  EXPECT_EQ(ix->key(), "0150");
  // A prefix scope: every key beginning with "02".
  ix->setTopScope(std::string("02"));
  ix->setBottomScope(std::string("02"));
  EXPECT_EQ(ix->keyCount(), 100u);
  ASSERT_TRUE(ix->goBottom());
  EXPECT_EQ(ix->key(), "0299");
  // A scope holding nothing.
  ix->setTopScope(std::string("5"));
  ix->setBottomScope(std::string("4"));
  EXPECT_EQ(ix->keyCount(), 0u);
  EXPECT_FALSE(ix->goTop());
  EXPECT_FALSE(ix->goBottom());
  ix->setTopScope(std::nullopt);
  ix->setBottomScope(std::nullopt);
  EXPECT_EQ(ix->keyCount(), 1000u);
  // Key positions everywhere agree with walking.
  uint64_t no = 0;
  // Every key number seen while walking must equal its position counted from the top.
  for (bool on = ix->goTop(); on; on = ix->next()) ASSERT_EQ(ix->keyNo(), ++no);
  for (uint64_t i = 1; i <= 1000; i += 37) {
    ASSERT_TRUE(ix->gotoKeyNo(i));
    EXPECT_EQ(ix->keyNo(), i);
  }
}

TEST_F(NtxTest, FreedPagesAreChainedAndReused) {
  auto ix = makeEmpty("fr.ntx", 8);
  // 3000 8-byte keys span many pages, so removing most of them must free many.
  for (uint32_t r = 1; r <= 3000; ++r) ix->insert("K" + std::to_string(100000 + r), r);
  int64_t sizeFull = plat::statPath(dir.file("fr.ntx")).size;
  for (uint32_t r = 1; r <= 2900; ++r) ASSERT_TRUE(ix->remove("K" + std::to_string(100000 + r), r));
  CheckReport rep = check(*ix);
  EXPECT_TRUE(rep.ok()) << rep.summary();
  EXPECT_GT(rep.freePages, 40u);
  uint64_t freeBefore = rep.freePages;
  // "J" keys sort before the remaining "K" keys, so they refill pages at the left where the freed
  // ones are reused.
  for (uint32_t r = 1; r <= 2900; ++r) ix->insert("J" + std::to_string(100000 + r), r);
  rep = check(*ix);
  EXPECT_TRUE(rep.ok()) << rep.summary();
  EXPECT_LT(rep.freePages, freeBefore);
  // With freed pages reused, the file may grow by at most two pages beyond its earlier full size.
  EXPECT_LE(plat::statPath(dir.file("fr.ntx")).size, sizeFull + 2 * 1024);
}

TEST_F(NtxTest, ChangesPersistAndTheCounterAdvances) {
  auto ix = makeEmpty("p.ntx", 5);
  // A new index starts its counter at 1, the value seen at header offset 2.
  EXPECT_EQ(ix->changeCounter(), 1);
  ix->insert("HELLO", 1);
  ix->insert("WORLD", 2);
  EXPECT_EQ(ix->changeCounter(), 3);
  // A refused insert changes nothing, so the counter stays at 3.
  EXPECT_FALSE(ix->insert("HELLO", 1));  // present: no change
  EXPECT_EQ(ix->changeCounter(), 3);
  ix.reset();
  auto again = Index::open(dir.file("p.ntx"));
  ASSERT_TRUE(again);
  EXPECT_EQ(again->changeCounter(), 3);
  EXPECT_EQ(walkForward(*again), (std::vector<Item>{{"HELLO", 1}, {"WORLD", 2}}));
}

TEST_F(NtxTest, RebuildReplacesEverything) {
  auto ix = makeEmpty("rb.ntx", 4);
  // r % 900 repeats keys, so the 2000 entries span many pages.
  for (uint32_t r = 1; r <= 2000; ++r) ix->insert(std::to_string(1000 + r % 900), r);
  KeyList keys(4);
  // The keys are "Z1".."Z9" and, for record 10, "Z0".
  for (uint32_t r = 1; r <= 10; ++r) keys.add("Z" + std::to_string(r % 10), r);
  ASSERT_TRUE(ix->rebuild(keys));
  EXPECT_EQ(ix->keyCount(), 10u);
  // Ten keys fit one root leaf, so the file shrinks to the header and that page.
  EXPECT_EQ(plat::statPath(dir.file("rb.ntx")).size, 2048);
  CheckReport rep = check(*ix);
  EXPECT_TRUE(rep.ok()) << rep.summary();
  EXPECT_TRUE(ix->seek("Z5"));
  EXPECT_EQ(ix->recno(), 5u);
}

TEST_F(NtxTest, PositionSurvivesChangesAroundIt) {
  auto ix = makeEmpty("pos.ntx", 6);
  // Even keys 100002..101200 for records 1..600; "100600" is record 300.
  for (uint32_t r = 1; r <= 600; ++r) ix->insert(std::to_string(100000 + r * 2), r);
  ASSERT_TRUE(ix->seek("100600"));
  uint32_t here = ix->recno();
  // Splits and merges all around the current key.
  for (uint32_t r = 1; r <= 600; ++r) ix->insert(std::to_string(100000 + r * 2 + 1), 1000 + r);
  for (uint32_t r = 1; r <= 250; ++r) ix->remove(std::to_string(100000 + r * 2), r);
  EXPECT_EQ(ix->recno(), here);
  ASSERT_TRUE(ix->next());
  EXPECT_EQ(ix->key(), "100601");
  ASSERT_TRUE(ix->prev());
  EXPECT_EQ(ix->key(), "100600");
  // The current key removed: the next one is the key after it.
  ix->remove("100600", here);
  ASSERT_TRUE(ix->next());
  EXPECT_EQ(ix->key(), "100601");
  // Removing "100601" makes prev land on "100599", the odd key of record 1299.
  ix->remove("100601", ix->recno());
  ASSERT_TRUE(ix->prev());
  EXPECT_EQ(ix->key(), "100599");
}

TEST_F(NtxTest, CachedSeeksReadNoPagesAndChangesWriteOnlyTheirPages) {
  KeyList keys(8);
  for (uint32_t r = 1; r <= 10000; ++r) {
    char k[16];
    std::snprintf(k, sizeof k, "%08u", r * 3);
    keys.add(k, r);
  }
  auto ix = make("c.ntx", 8, std::move(keys));
  const uint64_t headerReads = ix->stats().headerReads;
  std::mt19937 rng(5);
  for (int i = 0; i < 2000; ++i) {
    char k[16];
    std::snprintf(k, sizeof k, "%08u", uint32_t(rng() % 10000 + 1) * 3);
    // The first 2000 seeks load the pages into the cache; after that the read count must not move.
    ASSERT_TRUE(ix->seek(k));
  }
  uint64_t reads = ix->stats().pageReads;
  for (int i = 0; i < 2000; ++i) {
    char k[16];
    std::snprintf(k, sizeof k, "%08u", uint32_t(rng() % 10000 + 1) * 3);
    ASSERT_TRUE(ix->seek(k));
  }
  EXPECT_EQ(ix->stats().pageReads, reads);
  // A seek-and-update run: each change writes its leaf (and the header).
  uint64_t writes = ix->stats().pageWrites;
  for (uint32_t r = 1; r <= 100; ++r) {
    char k[16];
    std::snprintf(k, sizeof k, "%08u", r * 3);
    ASSERT_TRUE(ix->seek(k));
    std::snprintf(k, sizeof k, "%08u", r * 3 + 1);
    // Each key r*3 becomes r*3+1, a key no record has yet, so every replace succeeds.
    ASSERT_TRUE(ix->replace(ix->key(), k, r));
  }
  EXPECT_EQ(ix->stats().pageReads, reads);
  // Each change may write at most three pages.
  EXPECT_LE(ix->stats().pageWrites - writes, 100u * 3);
  EXPECT_EQ(ix->stats().headerReads, headerReads);  // exclusive use: the header is not reread
}

TEST_F(NtxTest, ReadOnlyIndexRefusesChanges) {
  makeEmpty("ro.ntx", 3).reset();
  OpenOptions opt;
  opt.readOnly = true;
  auto ix = Index::open(dir.file("ro.ntx"), opt);
  ASSERT_TRUE(ix);
  // The refused insert must raise exactly one read-only error that names the file by its absolute
  // path.
  EXPECT_FALSE(ix->insert("abc", 1));
  ASSERT_EQ(errors.errors.size(), 1u);
  EXPECT_EQ(errors.errors[0].genCode, rt::kErrReadOnly);
  EXPECT_EQ(errors.errors[0].subsystem, "DBFNTX");
  EXPECT_EQ(errors.errors[0].filename, plat::absolutePath(dir.file("ro.ntx")));
}

TEST_F(NtxTest, MissingFileIsAnOpenError) {
  auto ix = Index::open(dir.file("none.ntx"));
  EXPECT_FALSE(ix);
  ASSERT_EQ(errors.errors.size(), 1u);
  EXPECT_EQ(errors.errors[0].genCode, rt::kErrOpen);
  // The OS code must be the platform's not-found code.
  EXPECT_EQ(errors.errors[0].osCode, plat::kNotFound);
}

TEST_F(NtxTest, KeysAreCutOrPaddedToTheKeySize) {
  auto ix = makeEmpty("pad.ntx", 5);
  ix->insert("AB", 1);
  ix->insert("ABCDEFG", 2);
  // "AB" is padded to "AB   " and "ABCDEFG" is cut to "ABCDE".
  EXPECT_EQ(walkForward(*ix), (std::vector<Item>{{"AB   ", 1}, {"ABCDE", 2}}));
  // The remove key is cut the same way, so "ABCDEXX" finds record 2's key.
  EXPECT_TRUE(ix->remove("ABCDEXX", 2));
}

}  // namespace
}  // namespace kor::tables::ntx
