// Tables through the work-area interface: round trips of every type with
// the bytes they leave on disk, memo files of both kinds, navigation,
// changes, and the errors a user meets.
#include <cstring>

#include "tables/engine/dbf.h"
#include "tables/engine/errors.h"
#include "platform/fault.h"
#include "tables/engine/tests/fixture.h"

namespace kor::tables::testing {
namespace {

// Reads four bytes at `at` as a little-endian unsigned value; the top byte is widened to uint32
// before the shift so it does not shift into an int's sign bit.
uint32_t le32(const std::string& b, size_t at) {
  return static_cast<uint8_t>(b[at]) | static_cast<uint8_t>(b[at + 1]) << 8 | static_cast<uint8_t>(b[at + 2]) << 16 |
         static_cast<uint32_t>(static_cast<uint8_t>(b[at + 3])) << 24;
}
// Reads two bytes at `at` as a little-endian value.
unsigned le16(const std::string& b, size_t at) { return static_cast<uint8_t>(b[at]) | static_cast<uint8_t>(b[at + 1]) << 8; }

// One field of each supported type in a fixed order, so positions 1 to 8 are NOME, LINHA, VALOR,
// QTD, DATA, ATIVO, OBS, CONTA; LINHA is wider than 255.
std::vector<FieldDef> everyType() {
  return {{"NOME", 'C', 10, 0}, {"LINHA", 'C', 300, 0}, {"VALOR", 'N', 8, 2}, {"QTD", 'N', 5, 0},
          {"DATA", 'D', 8, 0},  {"ATIVO", 'L', 1, 0},   {"OBS", 'M', 10, 0},  {"CONTA", 'I', 4, 0}};
}

// Every byte value 0 to 255 once, so a memo holding it covers zero bytes and every other binary
// value.
std::string allBytes() {
  std::string s;
  for (int i = 0; i < 256; ++i) s += static_cast<char>(i);
  return s;
}

using Table = EngineTest;

// Writes three records (full, blank and deleted with a cut text), then checks header fields,
// record bytes and memo blocks on disk, then reads them back through a shared open.
TEST_F(Table, RoundTripOfEveryTypeWithItsBytes) {
  ASSERT_TRUE(createTable("tipos", everyType()));
  WorkArea* a = use("tipos", false);
  ASSERT_NE(a, nullptr);
  EXPECT_TRUE(a->eof());
  EXPECT_TRUE(a->bof());
  std::string longText(300, 'x');
  longText[0] = 'A';
  longText[299] = 'Z';
  std::string memo = allBytes() + std::string(500, 'm');

  ASSERT_TRUE(a->append());
  EXPECT_TRUE(a->putField(1, Value("Ana")));
  EXPECT_TRUE(a->putField(2, Value(longText)));
  // The value carries 3 decimals but VALOR is N(8,2), so it is stored rounded to 12.35.
  EXPECT_TRUE(a->putField(3, Value::number(12.345, 3)));  // rounded to 12.35
  EXPECT_TRUE(a->putField(4, Value(-42)));
  EXPECT_TRUE(a->putField(5, Value::ymd(2024, 1, 31)));
  EXPECT_TRUE(a->putField(6, Value::logical(true)));
  EXPECT_TRUE(a->putField(7, Value(memo)));
  EXPECT_TRUE(a->putField(8, Value(-7)));
  // A record appended and left untouched, for the blank layout checked below.
  ASSERT_TRUE(a->append());  // a blank record
  ASSERT_TRUE(a->append());
  EXPECT_TRUE(a->putField(1, Value("um texto longo demais")));  // cut to 10
  EXPECT_TRUE(a->putField(6, Value::logical(false)));
  // The record is deleted, so its flag byte on disk becomes '*'.
  EXPECT_TRUE(a->deleteRecord());
  closeAll();

  const std::string b = bytes("tipos.dbf");
  // The header is 32 bytes plus 32 per field for 8 fields plus the terminator: 289. The record is
  // the flag byte plus each field's width: 1+10+300+8+5+8+1+10+4 = 347.
  const unsigned hl = 32 * 9 + 1, rl = 1 + 10 + 300 + 8 + 5 + 8 + 1 + 10 + 4;
  ASSERT_EQ(b.size(), hl + 3 * rl + 1);
  // The first header byte differs by memo kind: 0x03 without memo (a later test), 0x83 with DBT,
  // and this value with FPT.
  EXPECT_EQ(static_cast<uint8_t>(b[0]), 0xF5);
  // Bytes 4 to 7 hold the record count, 8 and 9 the header length, 10 and 11 the record length.
  EXPECT_EQ(le32(b, 4), 3u);
  EXPECT_EQ(le16(b, 8), hl);
  EXPECT_EQ(le16(b, 10), rl);
  EXPECT_EQ(static_cast<uint8_t>(b[hl - 1]), 0x0D);
  EXPECT_EQ(static_cast<uint8_t>(b.back()), 0x1A);
  // LINHA is C(300): 44 in the length byte, 1 in the decimals byte.
  EXPECT_EQ(static_cast<uint8_t>(b[64 + 16]), 44);
  // The second descriptor starts at 64; its length byte 44 and decimals byte 1 together give 44 +
  // 256 * 1 = 300.
  EXPECT_EQ(static_cast<uint8_t>(b[64 + 17]), 1);
  std::string r1 = b.substr(hl, rl);
  // The flag byte (space for a live record) followed by NOME padded to 10.
  EXPECT_EQ(r1.substr(0, 11), " Ana       ");
  EXPECT_EQ(r1.substr(11, 300), longText);
  // Numbers are right-aligned text in their width, with the decimals written out.
  EXPECT_EQ(r1.substr(311, 8), "   12.35");
  EXPECT_EQ(r1.substr(319, 5), "  -42");
  EXPECT_EQ(r1.substr(324, 8), "20240131");
  EXPECT_EQ(r1.substr(332, 1), "T");
  // CONTA, the I(4) field at offset 343, holds -7 as binary, not text.
  EXPECT_EQ(r1.substr(343, 4), std::string("\xF9\xFF\xFF\xFF", 4));
  std::string r2 = b.substr(hl + rl, rl);
  EXPECT_EQ(r2.substr(0, 343), std::string(343, ' '));  // blank record: spaces, binary zero
  EXPECT_EQ(r2.substr(343, 4), std::string(4, '\0'));
  std::string r3 = b.substr(hl + 2 * rl, rl);
  // The deleted flag '*' comes first, then the text cut to the field's 10 characters.
  EXPECT_EQ(r3.substr(0, 11), "*um texto l");
  EXPECT_EQ(r3.substr(332, 1), "F");
  // The memo: FPT block 8 (512 / 64), type 1, big-endian length.
  const std::string m = bytes("tipos.fpt");
  // The memo field stores its block number as right-aligned text; the 512-byte header fills blocks
  // 0 to 7 of 64 bytes, so the first memo goes in block 8.
  EXPECT_EQ(r1.substr(333, 10), "         8");
  // The FPT block size sits big-endian at header bytes 6 and 7.
  EXPECT_EQ(static_cast<uint8_t>(m[6]) << 8 | static_cast<uint8_t>(m[7]), 64);
  // Each memo block starts with a 4-byte type and a 4-byte big-endian length: 256 + 500 = 756
  // bytes.
  EXPECT_EQ(m.substr(512, 8), std::string("\0\0\0\x01\0\0\x02\xF4", 8));  // 756 bytes
  EXPECT_EQ(m.substr(520, memo.size()), memo);

  // A shared open, which reads without locks.
  a = use("tipos");
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->recCount(), 3u);
  EXPECT_EQ(a->getField(1).str(), "Ana       ");
  EXPECT_EQ(a->getField(2).str(), longText);
  // The number comes back with the field's own two decimals.
  EXPECT_DOUBLE_EQ(a->getField(3).num(), 12.35);
  EXPECT_EQ(a->getField(3).decimals(), 2);
  EXPECT_EQ(a->getField(4).num(), -42);
  EXPECT_EQ(a->getField(5).julian(), Value::ymd(2024, 1, 31).julian());
  EXPECT_TRUE(a->getField(6).log());
  EXPECT_TRUE(a->getField(7).isMemo());
  EXPECT_EQ(a->getField(7).str(), memo);
  EXPECT_EQ(a->getField(8).num(), -7);
  a->skip(1);
  // The blank record's date reads as empty and its memo as an empty string.
  EXPECT_TRUE(a->getField(5).dateTime().empty());
  EXPECT_EQ(a->getField(7).str(), "");
  a->skip(1);
  EXPECT_TRUE(a->deleted());
  // Deleted records still read normally; navigation does not hide them while SET DELETED is off.
  EXPECT_EQ(a->getField(1).str(), "um texto l");
  EXPECT_TRUE(errors.empty());
}

// Checks that the header's date and record count are written as records are appended, not only at
// close.
TEST_F(Table, HeaderDateAndCountStayCurrent) {
  ASSERT_TRUE(createTable("d", {{"A", 'C', 3, 0}}));
  std::string b = bytes("d.dbf");
  // The header (32 + one descriptor + terminator = 65 bytes) plus the end byte 0x1A.
  EXPECT_EQ(b.size(), 32u * 2 + 1 + 1);  // an empty table is its header and 1A
  EXPECT_EQ(static_cast<uint8_t>(b.back()), 0x1A);
  EXPECT_EQ(static_cast<uint8_t>(b[0]), 0x03);  // no memo fields, no memo file
  EXPECT_FALSE(fs::exists(path("d.fpt")));
  WorkArea* a = use("d");
  a->append();
  a->append();
  // The table is still open shared, yet the count and the new records are already in the file.
  b = bytes("d.dbf");  // already on disk before the close
  EXPECT_EQ(le32(b, 4), 2u);
  plat::LocalTime t = plat::localTime(plat::nowMillis());
  // Header bytes 1 to 3 hold the year since 1900, the month and the day of the last change,
  // matched to the local date.
  EXPECT_EQ(static_cast<uint8_t>(b[1]), t.year - 1900);
  EXPECT_EQ(static_cast<uint8_t>(b[2]), t.month);
  EXPECT_EQ(static_cast<uint8_t>(b[3]), t.day);
  // Two records of 4 bytes each (flag plus C(3)) after the 65-byte header, and the end byte.
  EXPECT_EQ(b.size(), 65u + 2 * 4 + 1);
}

TEST_F(Table, DbtMemosRoundTrip) {
  // Creates a DBT-memo table with 512-byte blocks directly, bypassing the fixture's createTable.
  ASSERT_TRUE(DbfTable::create(path("velho.dbf"), {{"ID", 'N', 3, 0, 0}, {"TEXTO", 'M', 10, 0, 0}},
                               dbf::MemoKind::Dbt, 512));
  WorkArea* a = use("velho", false);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->table().memo()->kind(), dbf::MemoKind::Dbt);
  a->append();
  a->putField(2, Value("hello memo"));
  a->append();
  std::string big(700, 'b');
  a->putField(2, Value(big));
  a->append();
  // The DBT end mark cannot be stored: refused, nothing written.
  EXPECT_FALSE(a->putField(2, Value(std::string("a\x1A" "b"))));
  ASSERT_NE(lastError(), nullptr);
  EXPECT_EQ(lastError()->genCode, rt::kErrDataType);
  EXPECT_EQ(lastError()->subCode, kSubMemoByte);
  // A shorter text goes back into the same blocks.
  a->goTo(2);
  a->lockRecord();
  a->putField(2, Value("short"));
  closeAll();

  const std::string m = bytes("velho.dbt");
  // Header bytes 0 to 3 hold the next free block: block 0 is the header, hello takes block 1, the
  // 700 bytes take 2 and 3, so 4.
  EXPECT_EQ(le32(m, 0), 4u);  // next free: 1 + 1 (hello) + 2 (700 bytes)
  EXPECT_EQ(static_cast<uint8_t>(m[16]), 0x03);
  // DBT texts end with two 0x1A bytes; "hello memo" starts at block 1 (512).
  EXPECT_EQ(m.substr(512, 12), "hello memo\x1A\x1A");
  // "short" replaced the 700-byte text in place at block 2 (1024).
  EXPECT_EQ(m.substr(1024, 7), "short\x1A\x1A");
  // Four blocks of 512; the shrink did not truncate the file.
  EXPECT_EQ(m.size(), 2048u);
  EXPECT_EQ(static_cast<uint8_t>(bytes("velho.dbf")[0]), 0x83);

  a = use("velho");
  EXPECT_EQ(a->getField(2).str(), "hello memo");
  a->skip(1);
  EXPECT_EQ(a->getField(2).str(), "short");
  a->skip(1);
  // Record 3 never received a memo, so it reads empty.
  EXPECT_EQ(a->getField(2).str(), "");
}

// With 64-byte FPT blocks, a memo that outgrows its blocks moves to new ones at the end, and one
// that still fits is rewritten where it is.
TEST_F(Table, FptMemoGrowsIntoNewBlocksAndShrinksInPlace) {
  ASSERT_TRUE(createTable("m", {{"T", 'M', 10, 0}}));
  WorkArea* a = use("m", false);
  a->append();
  a->putField(1, Value("abc"));  // block 8
  a->append();
  a->putField(1, Value("def"));  // block 9
  a->goTo(1);
  // 100 bytes plus the 8-byte block header need two blocks, so blocks 10 and 11 are taken and 8 is
  // left behind.
  a->putField(1, Value(std::string(100, 'g')));  // does not fit one block: 10..11
  a->goTo(2);
  // "xy" plus its header fits the one block 9 that "def" used.
  a->putField(1, Value("xy"));  // fits block 9
  a->goTo(1);
  EXPECT_EQ(a->getField(1).str(), std::string(100, 'g'));
  closeAll();
  std::string b = bytes("m.dbf");
  std::string m = bytes("m.fpt");
  // After the 65-byte header each record is one flag byte plus the 10-byte block number: record 1
  // at 66 points to 10 and record 2 at 77 to 9.
  EXPECT_EQ(b.substr(66, 10), "        10");
  EXPECT_EQ(b.substr(77, 10), "         9");
  // Blocks 0 to 11 exist, and the header's next free block is 12.
  EXPECT_EQ(m.size(), 12u * 64);
  EXPECT_EQ(static_cast<uint8_t>(m[3]), 12);  // next free block, big-endian
}

// A memo longer than the first read of a block comes back whole; writing
// the text a memo already holds writes nothing (here the memo file refuses
// every write, and only a different text meets the refusal).
TEST_F(Table, SameMemoTextIsNotWrittenAgainAndLongMemosReadWhole) {
  ASSERT_TRUE(createTable("m2", {{"T", 'M', 10, 0}}));
  WorkArea* a = use("m2");
  std::string longText;
  // 300 bytes of varying values plus 1700 'z' give 2000 bytes, longer than one block read.
  for (int i = 0; i < 300; ++i) longText += static_cast<char>(i % 251);
  longText += std::string(1700, 'z');
  ASSERT_TRUE(a->append());
  ASSERT_TRUE(a->putField(1, Value(longText)));
  a->unlock();
  closeAll();
  plat::FaultScope faults;
  // From here on, writes to m2.fpt are refused as set up by the fault scope, so any memo write
  // raises an error.
  plat::failWritesTo(faults, "m2.fpt", 5);
  a = use("m2");
  ASSERT_TRUE(a->lockRecord(1));
  EXPECT_EQ(a->getField(1).str(), longText);
  errors.clear();
  // The same text as stored succeeds with no error, so nothing was written to the refusing file.
  EXPECT_TRUE(a->putField(1, Value(longText)));
  EXPECT_TRUE(errors.empty());
  std::string other = longText;
  other[1000] = 'y';
  // One changed byte forces a write, which fails with kErrWrite.
  EXPECT_FALSE(a->putField(1, Value(other)));
  ASSERT_FALSE(errors.empty());
  EXPECT_EQ(errors.back().genCode, rt::kErrWrite);
}

// Five records holding 1 to 5, record 2 deleted. Covers skips, both ends, the phantom record, SET
// DELETED, a filter callback and an empty table.
TEST_F(Table, NavigationAsSuchEnginesDoIt) {
  ASSERT_TRUE(createTable("nav", {{"N", 'N', 3, 0}}));
  WorkArea* a = use("nav", false);
  for (int i = 1; i <= 5; ++i) {
    a->append();
    a->putField(1, Value(i));
  }
  a->goTo(2);
  a->deleteRecord();

  a->goTop();
  EXPECT_EQ(a->recNo(), 1u);
  EXPECT_FALSE(a->bof());
  // A skip before the first record sets BOF and stays on record 1.
  a->skip(-1);
  EXPECT_TRUE(a->bof());
  EXPECT_EQ(a->recNo(), 1u);
  a->skip(1);
  EXPECT_EQ(a->recNo(), 2u);  // deleted records stay visible
  EXPECT_TRUE(a->deleted());
  a->skip(10);
  EXPECT_TRUE(a->eof());
  // Past the end the position is count + 1, a blank record whose fields read as empty values.
  EXPECT_EQ(a->recNo(), 6u);  // the phantom record
  EXPECT_EQ(a->getField(1).num(), 0);
  a->skip(-1);
  EXPECT_EQ(a->recNo(), 5u);
  EXPECT_FALSE(a->eof());
  // A go to a record beyond the count lands on the same phantom 6 with EOF set.
  a->goTo(99);
  EXPECT_TRUE(a->eof());
  EXPECT_EQ(a->recNo(), 6u);
  a->goBottom();
  EXPECT_EQ(a->recNo(), 5u);

  // SET DELETED on makes skips pass over record 2 in both directions.
  rt::set(rt::Set::Deleted, Value::logical(true));
  a->goTop();
  a->skip(1);
  EXPECT_EQ(a->recNo(), 3u);
  a->skip(-1);
  EXPECT_EQ(a->recNo(), 1u);
  // A filter as a callback: even numbers only.
  a->setFilter(Condition(makeBlock([a](Args&) {
    return Value::logical(static_cast<long long>(a->getField(1).num()) % 2 == 0);
  })));
  a->goTop();
  // The callback runs on each candidate record; 2 is deleted, so the first even number shown is 4.
  EXPECT_EQ(a->recNo(), 4u);  // 2 is deleted
  a->skip(1);
  // No even record follows 4, so the skip ends at EOF.
  EXPECT_TRUE(a->eof());
  a->goBottom();
  EXPECT_EQ(a->recNo(), 4u);
  a->clearFilter();
  // SET DELETED is turned off again after the filter is cleared.
  rt::set(rt::Set::Deleted, Value::logical(false));

  // An empty table: top and bottom are both ends at once.
  ASSERT_TRUE(createTable("vazia", {{"N", 'N', 3, 0}}));
  WorkArea* e = use("vazia");
  EXPECT_TRUE(e->eof() && e->bof());
  e->goBottom();
  EXPECT_TRUE(e->eof() && e->bof());
  // In an empty table both ends hold at once and the position is record 1, count + 1.
  EXPECT_EQ(e->recNo(), 1u);
}

TEST_F(Table, FieldsByNameAndPosition) {
  ASSERT_TRUE(createTable("f", everyType()));
  WorkArea* a = use("f");
  EXPECT_EQ(a->fieldCount(), 8);
  // Names match without regard to case and ignore trailing spaces; an unknown name gives 0.
  EXPECT_EQ(a->fieldPos("valor"), 3);
  EXPECT_EQ(a->fieldPos("VALOR "), 3);
  EXPECT_EQ(a->fieldPos("NADA"), 0);
  EXPECT_EQ(a->field(2)->len, 300);
  EXPECT_EQ(a->field(3)->dec, 2);
  // A position beyond the field count gives no field, and reading it gives NIL.
  EXPECT_EQ(a->field(9), nullptr);
  EXPECT_TRUE(a->getField(9).isNil());
  // Each structure row is name, type, length and decimals, indexed from 0.
  Value s = structureOf(*a);
  ASSERT_EQ(s.size(), 8u);
  EXPECT_EQ(s.at(1).at(0).str(), "LINHA");
  EXPECT_EQ(s.at(1).at(1).str(), "C");
  EXPECT_EQ(s.at(1).at(2).num(), 300);
  EXPECT_EQ(s.at(2).at(3).num(), 2);
  // A structure list makes the same table again.
  std::vector<FieldDef> defs;
  // The structure value converts back into field definitions, and the new table has the same
  // record length.
  ASSERT_TRUE(structureFromValue(s, defs));
  ASSERT_TRUE(createTable("f2", defs));
  WorkArea* b = use("f2");
  EXPECT_EQ(structureOf(*b).size(), 8u);
  EXPECT_EQ(b->table().recordLen(), a->table().recordLen());
}

// Each case is a value that does not fit its field. The put fails with the listed code, subsystem
// DBFNTX, the field's name as operation and a default allowed.
TEST_F(Table, ValuesThatDoNotFitRaiseTheirErrors) {
  ASSERT_TRUE(createTable("v", everyType()));
  WorkArea* a = use("v", false);
  a->append();
  struct Case {
    int field;
    Value value;
    int genCode;
  } cases[] = {
      {3, Value::number(123456.7, 1), rt::kErrDataWidth},  // N(8,2)
      {4, Value(123456), rt::kErrDataWidth},               // N(5,0)
      {3, Value("12"), rt::kErrDataType},
      {1, Value(5), rt::kErrDataType},
      {5, Value("20240101"), rt::kErrDataType},
      {6, Value(1), rt::kErrDataType},
      {7, Value(1), rt::kErrDataType},
      {8, Value::number(5e9), rt::kErrDataWidth},
  };
  for (auto& c : cases) {
    errors.clear();
    EXPECT_FALSE(a->putField(c.field, c.value)) << c.field;
    ASSERT_EQ(errors.size(), 1u) << c.field;
    EXPECT_EQ(errors[0].genCode, c.genCode) << c.field;
    EXPECT_EQ(errors[0].subsystem, "DBFNTX");
    EXPECT_EQ(errors[0].operation, a->field(c.field)->name);
    EXPECT_TRUE(errors[0].canDefault);
  }
  // Nothing was written by the failed puts.
  EXPECT_EQ(a->getField(3).num(), 0);
  // The failed puts left the blank record's numbers at 0.
  EXPECT_EQ(a->getField(4).num(), 0);
}

// Opening a table that does not exist raises kErrOpen with OS code 2 and the full path, allows a
// retry, leaves NETERR false and opens no area.
TEST_F(Table, MissingTableIsAnOpenErrorWithTheFullPath) {
  EXPECT_EQ(use("nao_existe"), nullptr);
  ASSERT_EQ(errors.size(), 1u);
  const rt::ErrorRecord& e = errors[0];
  EXPECT_EQ(e.genCode, rt::kErrOpen);
  EXPECT_EQ(e.osCode, 2);
  EXPECT_EQ(e.subsystem, "DBFNTX");
  EXPECT_EQ(e.filename, path("nao_existe.dbf"));
  EXPECT_TRUE(e.canRetry);
  EXPECT_FALSE(rt::netErr());
  EXPECT_EQ(area(0), nullptr);
}

// The handler answers retry each time and creates the table at its second call, so the open
// succeeds after two errors; the second error records 2 tries.
TEST_F(Table, RetryReopensWhenTheFileAppears) {
  answer = rt::ErrorAnswer::retry();
  rt::setErrorHandler([this](rt::ErrorRecord& e) {
    errors.push_back(e);
    if (errors.size() == 2) createTable("tarde", {{"A", 'C', 1, 0}});
    return rt::ErrorAnswer::retry();
  });
  WorkArea* a = use("tarde");
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(errors.size(), 2u);
  EXPECT_EQ(errors[1].tries, 2);
}

TEST_F(Table, NamesResolveInTheDefaultFolderWithoutRegardToCase) {
  ASSERT_TRUE(createTable("ORIG", {{"A", 'C', 1, 0}}));
  // The file now exists only under an upper-case name, which must still be found from a lower-case
  // request.
  fs::rename(path("ORIG.dbf"), path("RICLAS.DBF"));
  WorkArea* a = use("riclas");
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->alias(), "RICLAS");
#ifdef _WIN32
  EXPECT_TRUE(fs::equivalent(a->path(), path("RICLAS.DBF")));  // Windows keeps the name as asked
#else
  EXPECT_EQ(a->path(), path("RICLAS.DBF"));
#endif
  // The alias drops the folder and extension and upper-cases; spaces become underscores and a MEM:
  // prefix is dropped.
  EXPECT_EQ(defaultAlias("C:\\DADOS\\riclas.dbf"), "RICLAS");
  EXPECT_EQ(defaultAlias("nome com espaco"), "NOME_COM_ESPACO");
  EXPECT_EQ(defaultAlias("MEM:tmp123.dbf"), "TMP123");
  EXPECT_EQ(tablePath("x"), path("x.dbf"));
  // tablePath adds the .dbf extension; a MEM: name keeps its prefix and gets no default folder.
  EXPECT_EQ(tablePath("MEM:x"), "MEM:x.dbf");
}

// Two tables in areas 1 and 2; each new open becomes current, and aliases are stored upper-case.
TEST_F(Table, WorkAreasAndAliases) {
  ASSERT_TRUE(createTable("a1", {{"A", 'C', 1, 0}}));
  ASSERT_TRUE(createTable("a2", {{"B", 'C', 1, 0}}));
  WorkArea* x = use("a1");
  WorkArea* y = use("a2", true, false, "outra");
  EXPECT_EQ(x->number(), 1);
  EXPECT_EQ(y->number(), 2);
  EXPECT_EQ(y->alias(), "OUTRA");
  EXPECT_EQ(currentArea(), 2);
  EXPECT_EQ(areaOf("a1"), 1);
  EXPECT_EQ(areaOf("Outra"), 2);
  // areaOf accepts an alias in any case or an area number as text, and gives 0 for an unknown one.
  EXPECT_EQ(areaOf("2"), 2);
  EXPECT_EQ(areaOf("nada"), 0);
  {
    // AreaScope selects the named area for its lifetime, and the previous area is current again
    // after it ends.
    AreaScope in("a1");
    ASSERT_TRUE(in.ok());
    EXPECT_EQ(currentArea(), 1);
  }
  EXPECT_EQ(currentArea(), 2);
  // An unknown alias gives a scope whose ok() is false.
  AreaScope none("nada");
  EXPECT_FALSE(none.ok());
  // The same alias twice is refused.
  EXPECT_EQ(use("a2", true, false, "A1"), nullptr);
  EXPECT_EQ(lastError()->genCode, rt::kErrDupAlias);
  // An unknown driver is an argument error.
  OpenSpec s;
  s.file = "a2";
  s.driver = "DBFCDX";
  // Only the DBFNTX driver is accepted here; another name fails with kErrArg and opens nothing.
  EXPECT_EQ(openTable(s), 0);
  EXPECT_EQ(lastError()->genCode, rt::kErrArg);
  closeArea(1);
  EXPECT_EQ(areaOf("a1"), 0);
  // After area 1 closes, it is the lowest free number.
  EXPECT_EQ(freeArea(), 1);
  // Selecting 0 lands on the free area, 1 here.
  selectArea(0);
  EXPECT_EQ(currentArea(), 1);
  closeAll();
  EXPECT_TRUE(usedAreas().empty());
}

TEST_F(Table, ReadOnlyAndUnlockedWritesAreRefused) {
  ASSERT_TRUE(createTable("ro", {{"A", 'C', 3, 0}}));
  WorkArea* a = use("ro", false);
  a->append();
  a->putField(1, Value("abc"));
  closeAll();

  // The third argument opens read-only: both puts and appends fail with kErrReadOnly, naming the
  // file.
  a = use("ro", true, true);
  EXPECT_FALSE(a->putField(1, Value("x")));
  EXPECT_EQ(lastError()->genCode, rt::kErrReadOnly);
  EXPECT_EQ(lastError()->filename, path("ro.dbf"));
  EXPECT_FALSE(a->append());
  EXPECT_EQ(lastError()->genCode, rt::kErrReadOnly);
  closeAll();

  a = use("ro");  // shared: writes need the record's lock
  errors.clear();
  // In shared mode a put without the record's lock fails with kErrUnlocked.
  EXPECT_FALSE(a->putField(1, Value("x")));
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].genCode, rt::kErrUnlocked);
  ASSERT_TRUE(a->lockRecord());
  EXPECT_TRUE(a->putField(1, Value("xyz")));
  // The lock list names the locked record numbers, and unlock empties it.
  EXPECT_EQ(a->lockList(), std::vector<uint32_t>{1});
  a->unlock();
  EXPECT_TRUE(a->lockList().empty());
  // The change was in the file once the lock was released.
  EXPECT_EQ(bytes("ro.dbf").substr(66, 3), "xyz");  // written before the unlock
  // A file lock also allows writes to the current record.
  ASSERT_TRUE(a->lockFile());
  EXPECT_TRUE(a->putField(1, Value("fff")));
  a->unlock();
}

// Records 2, 4 and 6 are deleted. Pack in exclusive use keeps 1, 3, 5 with their memos and goes to
// record 1; zap fails in shared use with kErrShared.
TEST_F(Table, PackAndZapNeedExclusiveUse) {
  ASSERT_TRUE(createTable("p", {{"N", 'N', 3, 0}, {"T", 'M', 10, 0}}));
  WorkArea* a = use("p", false);
  for (int i = 1; i <= 6; ++i) {
    a->append();
    a->putField(1, Value(i));
    a->putField(2, Value("memo " + std::to_string(i)));
    if (i % 2 == 0) a->deleteRecord();
  }
  ASSERT_TRUE(a->pack());
  EXPECT_EQ(a->recCount(), 3u);
  EXPECT_EQ(a->recNo(), 1u);
  std::vector<int> left;
  std::vector<std::string> memos;
  a->forEach(Scope{}, [&] {
    left.push_back(static_cast<int>(a->getField(1).num()));
    memos.push_back(a->getField(2).string());
    return true;
  });
  EXPECT_EQ(left, (std::vector<int>{1, 3, 5}));
  EXPECT_EQ(memos, (std::vector<std::string>{"memo 1", "memo 3", "memo 5"}));
  closeAll();  // exclusive use keeps other readers out (on Windows even this test's)
  std::string b = bytes("p.dbf");
  // Header for 2 fields (97 bytes), three records of 1 + 3 + 10 = 14 bytes, and the end byte.
  EXPECT_EQ(b.size(), 32u * 3 + 1 + 3 * 14 + 1);
  EXPECT_EQ(static_cast<uint8_t>(b.back()), 0x1A);

  a = use("p");
  EXPECT_FALSE(a->zap());
  EXPECT_EQ(lastError()->genCode, rt::kErrShared);
  EXPECT_EQ(a->recCount(), 3u);
  closeAll();
  a = use("p", false);
  ASSERT_TRUE(a->zap());
  EXPECT_EQ(a->recCount(), 0u);
  EXPECT_TRUE(a->eof());
  closeAll();
  // After zap only the header and end byte remain, and the memo file keeps just its 512-byte
  // header.
  EXPECT_EQ(bytes("p.dbf").size(), 32u * 3 + 1 + 1);
  EXPECT_EQ(bytes("p.fpt").size(), 512u);
}

// Ten records holding 1 to 10. Each Scope member limits forEach differently: a for test, a count
// from the current record, the rest, one record, or a while test.
TEST_F(Table, LoopsWithScopesAndLocate) {
  ASSERT_TRUE(createTable("l", {{"N", 'N', 3, 0}}));
  WorkArea* a = use("l", false);
  for (int i = 1; i <= 10; ++i) {
    a->append();
    a->putField(1, Value(i));
  }
  auto n = [a] { return static_cast<int>(a->getField(1).num()); };
  auto collect = [&](const Scope& s) {
    std::vector<int> got;
    a->forEach(s, [&] {
      got.push_back(n());
      return true;
    });
    return got;
  };
  Scope all;
  EXPECT_EQ(collect(all).size(), 10u);
  Scope odd;
  odd.forCond = Condition(makeBlock([&](Args&) { return Value::logical(n() % 2 == 1); }));
  EXPECT_EQ(collect(odd), (std::vector<int>{1, 3, 5, 7, 9}));
  a->goTo(4);
  Scope next3;
  next3.next = 3;
  // next = 3 takes three records from the current one, 4.
  EXPECT_EQ(collect(next3), (std::vector<int>{4, 5, 6}));
  a->goTo(8);
  Scope rest;
  rest.rest = true;
  // rest starts at the current record instead of the top.
  EXPECT_EQ(collect(rest), (std::vector<int>{8, 9, 10}));
  Scope one;
  one.record = 7;
  EXPECT_EQ(collect(one), std::vector<int>{7});
  a->goTo(2);
  Scope below5;
  below5.whileCond = Condition(makeBlock([&](Args&) { return Value::logical(n() < 5); }));
  // The while test stops at the first record that fails, record 5, and the position stays there.
  EXPECT_EQ(collect(below5), (std::vector<int>{2, 3, 4}));
  EXPECT_EQ(a->recNo(), 5u);

  Scope find;
  find.forCond = Condition(makeBlock([&](Args&) { return Value::logical(n() % 4 == 0); }));
  // locate starts from the top, not from record 5, and finds 4 as the first multiple of 4.
  EXPECT_TRUE(a->locate(find));
  EXPECT_EQ(a->recNo(), 4u);
  EXPECT_TRUE(a->found());
  EXPECT_TRUE(a->continueLocate());
  EXPECT_EQ(a->recNo(), 8u);
  // No further match after 8: continueLocate ends at EOF with found() false.
  EXPECT_FALSE(a->continueLocate());
  EXPECT_TRUE(a->eof());
  EXPECT_FALSE(a->found());
}

// The callback closes the area during its second call; forEach stops there and returns 2 calls
// without touching the closed area.
TEST_F(Table, ACallbackMayCloseItsOwnArea) {
  ASSERT_TRUE(createTable("c", {{"N", 'N', 3, 0}}));
  WorkArea* a = use("c", false);
  for (int i = 0; i < 5; ++i) a->append();
  int calls = 0;
  Scope all;
  EXPECT_EQ(a->forEach(all, [&] {
    if (++calls == 2) closeArea(a->number());
    return true;
  }), 2u);
  EXPECT_EQ(area(1), nullptr);
  EXPECT_TRUE(usedAreas().empty());
  EXPECT_NE(use("c"), nullptr);  // and the table opens again
}

// Four records with VALOR 1.5, 3, 4.5 and 6; record 3 is deleted but still visible.
TEST_F(Table, CopyToAndAppendFromByFieldName) {
  ASSERT_TRUE(createTable("src", {{"CODIGO", 'C', 8, 0}, {"VALOR", 'N', 6, 2}, {"OBS", 'M', 10, 0}}));
  WorkArea* s = use("src", false);
  for (int i = 1; i <= 4; ++i) {
    s->append();
    s->putField(1, Value("C" + std::to_string(i)));
    s->putField(2, Value::number(i * 1.5, 2));
    s->putField(3, Value("nota " + std::to_string(i)));
  }
  s->goTo(3);
  s->deleteRecord();
  Scope big;
  big.forCond = Condition(makeBlock([s](Args&) { return Value::logical(s->getField(2).num() > 2); }));
  // VALOR above 2 selects records 2, 3 and 4; the deleted one is copied too, and the current area
  // is unchanged afterwards.
  EXPECT_EQ(copyTo(*s, "copia", {}, big), 3u);
  EXPECT_EQ(currentArea(), s->number());

  // The target has other fields, some of the same names.
  ASSERT_TRUE(createTable("dst", {{"VALOR", 'N', 8, 2}, {"EXTRA", 'L', 1, 0}, {"CODIGO", 'C', 4, 0}, {"OBS", 'M', 10, 0}}));
  WorkArea* d = use("dst");
  // Fields are matched by name in any position. CODIGO is cut to 4, VALOR is widened to N(8,2),
  // EXTRA stays blank and the deleted flag comes across (the '*'). No locks are left after the
  // append into the shared table.
  EXPECT_EQ(appendFrom(*d, "copia", {}, Scope{}), 3u);
  EXPECT_TRUE(d->lockList().empty());
  std::vector<std::string> got;
  d->forEach(Scope{}, [&] {
    got.push_back(d->getField(3).string() + "/" + numberText(d->getField(1).num(), 2) + "/" + d->getField(4).string() +
                  (d->deleted() ? "*" : ""));
    return true;
  });
  EXPECT_EQ(got, (std::vector<std::string>{"C2  /3.00/nota 2", "C3  /4.50/nota 3*", "C4  /6.00/nota 4"}));
}

// A MEM: name keeps the table and its memo in the process, with no file in the folder. Names
// resolve without regard to case, and the data outlives closing until the files are removed.
TEST_F(Table, MemoryTablesLiveInTheProcess) {
  ASSERT_TRUE(createTable("MEM:scratch", {{"A", 'C', 5, 0}, {"M", 'M', 10, 0}}));
  EXPECT_FALSE(fs::exists(path("scratch.dbf")));
  WorkArea* a = use("MEM:scratch", false);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->alias(), "SCRATCH");
  a->append();
  a->putField(1, Value("abc"));
  a->putField(2, Value("memo na memória"));
  closeAll();
  EXPECT_TRUE(plat::fileExists("MEM:SCRATCH.DBF"));
  EXPECT_TRUE(plat::fileExists("MEM:scratch.fpt"));
  a = use("mem:SCRATCH");
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->getField(1).str(), "abc  ");
  EXPECT_EQ(a->getField(2).str(), "memo na memória");
  closeAll();
  plat::removeFile("MEM:scratch.dbf");
  plat::removeFile("MEM:scratch.fpt");
  EXPECT_EQ(use("MEM:scratch"), nullptr);
  // After removal the open fails like a missing file, OS code 2.
  EXPECT_EQ(lastError()->osCode, 2);
}

// Encrypts a table with a password, then checks the header flag, the unchanged sizes, the hidden
// texts and the readable deleted flag. It then reopens with no key, a wrong key and the right one,
// and finally decrypts.
TEST_F(Table, EncryptionWithAPassword) {
  ASSERT_TRUE(createTable("seg", {{"NOME", 'C', 20, 0}, {"N", 'N', 4, 0}, {"OBS", 'M', 10, 0}}));
  WorkArea* a = use("seg", false);
  for (int i = 1; i <= 3; ++i) {
    a->append();
    a->putField(1, Value("segredo " + std::to_string(i)));
    a->putField(2, Value(i));
    a->putField(3, Value("nota secreta " + std::to_string(i)));
  }
  a->goTo(2);
  a->deleteRecord();
  ASSERT_TRUE(a->encrypt("s3nha"));
  EXPECT_TRUE(a->encrypted());
  // After encrypting, the same area still reads plain values.
  EXPECT_EQ(a->getField(1).str(), "segredo 2           ");  // the key stays installed
  closeAll();

  std::string b = bytes("seg.dbf");
  // Header byte 15 is 1 while encrypted and 0 again after decrypting.
  EXPECT_EQ(static_cast<uint8_t>(b[15]), 1);
  // Three 35-byte records (1 + 20 + 4 + 10) after the 129-byte header: encryption adds no bytes.
  EXPECT_EQ(b.size(), 32u * 4 + 1 + 3 * 35 + 1);   // record offsets unchanged
  EXPECT_EQ(b.find("segredo"), std::string::npos);
  EXPECT_EQ(bytes("seg.fpt").find("secreta"), std::string::npos);
  // The first byte of record 2, its deletion flag, is left unencrypted.
  EXPECT_EQ(b[32 * 4 + 1 + 35], '*');  // the deleted flag stays readable

  a = use("seg", false);
  EXPECT_TRUE(a->encrypted());
  // Without a key, writes fail with kSubEncrypted.
  EXPECT_FALSE(a->putField(1, Value("x")));  // no key: no writes
  EXPECT_EQ(lastError()->subCode, kSubEncrypted);
  errors.clear();
  EXPECT_FALSE(a->setPassword("errada"));
  ASSERT_EQ(errors.size(), 1u);
  // A wrong password fails with OS code 86 and kSubPassword, and leaves the table encrypted.
  EXPECT_EQ(errors[0].osCode, 86);
  EXPECT_EQ(errors[0].subCode, kSubPassword);
  ASSERT_TRUE(a->setPassword("s3nha"));
  EXPECT_EQ(a->getField(1).str(), "segredo 1           ");
  EXPECT_EQ(a->getField(3).str(), "nota secreta 1");
  // A record added under the key is encrypted too, and decrypt restores it along with the others.
  a->append();
  a->putField(1, Value("novo"));
  a->putField(3, Value("memo novo"));
  ASSERT_TRUE(a->decrypt("s3nha"));
  closeAll();

  b = bytes("seg.dbf");
  EXPECT_EQ(static_cast<uint8_t>(b[15]), 0);
  EXPECT_NE(b.find("segredo 3"), std::string::npos);
  a = use("seg");
  a->goBottom();
  EXPECT_EQ(a->getField(1).str(), "novo                ");
  EXPECT_EQ(a->getField(3).str(), "memo novo");
  a->goTo(2);
  EXPECT_TRUE(a->deleted());
  EXPECT_EQ(a->getField(3).str(), "nota secreta 2");
}

// A changed field stays in the record buffer until the area moves, commits or closes; a shared
// open lets the test read the file meanwhile.
TEST_F(Table, FlushHappensOnMoveCommitAndClose) {
  ASSERT_TRUE(createTable("fl", {{"A", 'C', 3, 0}}));
  WorkArea* a = use("fl");  // shared, so that the test can read the file meanwhile
  ASSERT_TRUE(a->lockFile());
  a->append();
  a->append();
  a->goTo(1);
  a->putField(1, Value("one"));
  // Record 1's field is at 66 (65-byte header plus flag) and still blank on disk.
  EXPECT_EQ(bytes("fl.dbf").substr(66, 3), "   ");  // still in the buffer
  a->skip(1);
  // Moving to the next record wrote the buffer out.
  EXPECT_EQ(bytes("fl.dbf").substr(66, 3), "one");
  a->putField(1, Value("two"));
  a->commit();
  // Record 2's field is at 70; commit wrote it without a move.
  EXPECT_EQ(bytes("fl.dbf").substr(70, 3), "two");
}

}  // namespace
}  // namespace kor::tables::testing
