// Database files: the byte format, file names, full writes and appends, and
// loading a file that was cut or damaged anywhere in its last commit.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <functional>

#include "idb/fixture.h"
#include "js/idb/registry.h"
#include "support/servers.h"

namespace {

using namespace idbtest;
using namespace js::idb;
namespace fs = std::filesystem;

std::span<const uint8_t> span_of(const std::string& s) { return {reinterpret_cast<const uint8_t*>(s.data()), s.size()}; }

TEST(IdbFile, ChecksumsPayloads) {
  EXPECT_EQ(frame_checksum(span_of("")), 0x9e3779b843248f67ull);
  EXPECT_EQ(frame_checksum(span_of("abc")), 0x8e0b8eef767a5fa1ull);
  EXPECT_EQ(frame_checksum(span_of("abcdefgh")), 0x2c03ed7dc8f88117ull);
}

TEST(IdbFile, NamesFilesAfterTheDatabaseName) {
  EXPECT_EQ(database_file_name(""), "db-");
  EXPECT_EQ(database_file_name("abc"), "db-616263");
  std::string hex100;
  for (int i = 0; i < 100; i++) hex100 += "61";
  EXPECT_EQ(database_file_name(std::string(100, 'a')), "db-" + hex100);
  // Long names keep a readable start and a digest of the whole name, so
  // names that differ anywhere get files of their own.
  const std::string a = std::string(200, 'a'), b = std::string(199, 'a') + "b";
  const std::string stem = database_file_name(a);
  std::string prefix = "db-";
  for (int i = 0; i < 40; i++) prefix += "61";
  EXPECT_EQ(stem.substr(0, prefix.size() + 1), prefix + "-");
  EXPECT_EQ(stem.size(), prefix.size() + 1 + 64);
  EXPECT_NE(database_file_name(a), database_file_name(b));
  EXPECT_EQ(database_file_path("/d", "abc"), fs::path("/d/db-616263.idb"));
}

TEST(IdbFile, WritesADatabaseAsMagicAndFrames) {
  nettest::TempDir dir;
  Database db;
  db.name = "abc";
  db.version = 1;
  DatabaseFile file{dir / "db-616263.idb", 0};
  ASSERT_TRUE(write_database_file(file, db));
  const std::string expect("LKIDB01\n\x09\0\0\0\x23\x34\x1a\xbd\x29\x78\xa5\xde\x01\x03" "abc\x02\x01\x0e\x01", 29);
  EXPECT_EQ(read_bytes(file.path), expect);
  EXPECT_EQ(file.length, 29u);
  EXPECT_EQ(peek_database_file(file.path), "abc");
}

TEST(IdbFile, LoadsNoDatabaseFromAFileWithoutFrames) {
  nettest::TempDir dir;
  write_bytes(dir / "x.idb", "LKIDB01\n");
  EXPECT_FALSE(load_database_file(dir / "x.idb").value().db);
  write_bytes(dir / "y.idb", "LKIDB02\n");
  EXPECT_FALSE(load_database_file(dir / "y.idb").value().db);
  EXPECT_FALSE(load_database_file(dir / "missing.idb").value().db);
}

TEST(IdbFile, AFrameWithABadRecordIsNotAppliedAtAll) {
  wire::Bytes first, second;
  encode_header(first, "d");
  encode_change(first, change::SetVersion{3});
  encode_change(second, change::SetVersion{4});
  second.push_back(15);
  std::string file = "LKIDB01\n";
  for (const auto& p : {first, second}) {
    auto f = make_frame(p);
    file.append(f.begin(), f.end());
  }
  LoadedDatabase l = load_database_bytes(span_of(file));
  ASSERT_TRUE(l.db);
  EXPECT_EQ(l.db->version, 3u);
  EXPECT_TRUE(l.damaged);
  EXPECT_EQ(l.valid_length, 8 + 12 + first.size());
}

// Every record kind is written and read back as itself.
TEST(IdbFile, RecordsRoundTrip) {
  const std::vector<Change> changes = {
      change::SetVersion{uint64_t(1) << 60},
      change::SetNextId{7},
      change::CreateStore{1, "s", "[\"a\",\"b\"]", true},
      change::DeleteStore{2},
      change::RenameStore{1, "t"},
      change::CreateIndex{1, 3, "i", "\"x\"", true, false},
      change::DeleteIndex{1, 3},
      change::RenameIndex{1, 3, "j"},
      put(1, 5, "value", {IndexKeys{3, {str(u"k"), num(1)}}}),
      change::DeleteRecord{1, num(5)},
      change::DeleteRange{1, KeyRange{num(1), "", false, true}},
      change::SetKeyGenerator{1, 99},
      change::SetIndexKeys{1, 3, num(5), {num(2)}},
  };
  for (const Change& c : changes) {
    wire::Bytes once, twice;
    encode_change(once, c);
    wire::Reader r{once};
    auto back = decode_database_frame(r);
    ASSERT_TRUE(back);
    ASSERT_TRUE(r.done());
    encode_change(twice, std::get<Change>(*back));
    EXPECT_EQ(once, twice) << c.index();
  }
  wire::Bytes bad = {3, 0x80, 0x80, 0x80, 0x80, 0x10, 0x00, 0x00, 0x00, 0x00};  // store id of 2^32
  wire::Reader r{bad};
  EXPECT_FALSE(decode_database_frame(r));
}

// Store and index names come from script strings in the engine's 8-bit
// form, where a lone surrogate takes three bytes; such names load back.
TEST(IdbFile, NamesWithLoneSurrogatesRoundTrip) {
  for (const std::string name : {"\xED\xA0\x80", "s\xED\xBF\xBF", "\xED\xAF\xBF\xF0\x9F\x98\x80"}) {
    const std::vector<Change> changes = {change::CreateStore{1, name, "null", false}, change::RenameStore{1, name},
                                         change::CreateIndex{1, 3, name, "\"x\"", false, true},
                                         change::RenameIndex{1, 3, name}};
    for (const Change& c : changes) {
      wire::Bytes once, twice;
      encode_change(once, c);
      wire::Reader r{once};
      auto back = decode_database_frame(r);
      ASSERT_TRUE(back) << c.index();
      encode_change(twice, std::get<Change>(*back));
      EXPECT_EQ(once, twice) << c.index();
    }
  }
}

// A record or index key in a damaged file that is not exactly one whole key
// (empty, cut short, or with bytes after it) makes its record bad.
TEST(IdbFile, KeysThatAreNotOneWholeKeyAreBad) {
  const Key whole = num(5);
  for (const Key& k : {Key(), whole.substr(0, 4), whole + "\x10", Key("\x30" "ab")}) {
    for (const Change& c : {put(1, 5, "v"), put(1, 5, "v", {IndexKeys{3, {num(1)}}}),
                            Change(change::SetIndexKeys{1, 3, num(5), {num(2)}})}) {
      Change broken = c;
      if (auto* p = std::get_if<change::PutRecord>(&broken)) {
        (p->record.index_keys.empty() ? p->key : p->record.index_keys[0].keys[0]) = k;
      } else {
        std::get<change::SetIndexKeys>(broken).keys[0] = k;
      }
      wire::Bytes bytes;
      encode_change(bytes, broken);
      wire::Reader r{bytes};
      EXPECT_FALSE(decode_database_frame(r)) << testing::PrintToString(k) << " " << c.index();
    }
  }
}

// A database with two commits: a full write, then one appended frame.
struct TwoCommits {
  nettest::TempDir dir;
  fs::path path = dir / "db-64.idb";
  uint64_t first_length = 0;
  std::string bytes;

  TwoCommits() {
    Database db;
    db.name = "d";
    db.file = DatabaseFile{path, 0};
    EXPECT_EQ(run(db, {change::SetVersion{1}, make_store(1, "s"), put(1, 1, "one"), put(1, 2, "two")}), "");
    first_length = db.file->length;
    EXPECT_EQ(run(db, {put(1, 3, "three"), change::DeleteRecord{1, num(1)}, put(1, 4, "four")}), "");
    bytes = read_bytes(path);
    EXPECT_EQ(bytes.size(), db.file->length);
  }
};

TEST(IdbFile, AFileCutInItsLastCommitLoadsTheCommitsBefore) {
  TwoCommits t;
  for (size_t cut = t.first_length; cut <= t.bytes.size(); cut++) {
    LoadedDatabase l = load_database_bytes(span_of(t.bytes.substr(0, cut)));
    ASSERT_TRUE(l.db) << cut;
    const bool whole = cut == t.bytes.size();
    const std::vector<double> expect = whole ? std::vector<double>{2, 3, 4} : std::vector<double>{1, 2};
    EXPECT_EQ(keys_of(*l.db, 1), expect) << cut;
    EXPECT_EQ(l.damaged, cut != t.first_length && !whole) << cut;
    EXPECT_EQ(l.valid_length, (whole ? t.bytes.size() : t.first_length)) << cut;
  }
}

TEST(IdbFile, AFileDamagedInItsLastCommitLoadsTheCommitsBefore) {
  TwoCommits t;
  for (size_t at = t.first_length; at < t.bytes.size(); at++) {
    std::string damaged = t.bytes;
    damaged[at] = char(damaged[at] ^ 0x5A);
    LoadedDatabase l = load_database_bytes(span_of(damaged));
    ASSERT_TRUE(l.db) << at;
    EXPECT_EQ(keys_of(*l.db, 1), (std::vector<double>{1, 2})) << at;
    EXPECT_TRUE(l.damaged) << at;
  }
}

// A cut file is repaired when opened, and commits made afterwards survive
// the next load.
TEST(IdbFile, CommitsAfterACutFileAreKept) {
  TwoCommits t;
  const OriginInfo origin{t.dir.path().string(), t.dir.path()};
  for (size_t cut = t.first_length + 1; cut < t.bytes.size(); cut++) {
    write_bytes(t.path, t.bytes.substr(0, cut));
    Registry reg;
    auto db = reg.open_database(origin, "d", false).value();
    ASSERT_TRUE(db);
    EXPECT_EQ(read_bytes(t.path).size(), t.first_length) << cut;
    ASSERT_EQ(run(*db, {put(1, 9, "nine")}), "");
    LoadedDatabase l = load_database_file(t.path).value();
    ASSERT_TRUE(l.db);
    EXPECT_FALSE(l.damaged);
    EXPECT_EQ(keys_of(*l.db, 1), (std::vector<double>{1, 2, 9})) << cut;
  }
}

// When the repair cannot rewrite the file, the damaged tail stays on disk;
// the next commit must not be appended behind it, where a load never reads.
TEST(IdbFile, CommitsAfterAFailedRepairAreKept) {
  TwoCommits t;
  const OriginInfo origin{t.dir.path().string(), t.dir.path()};
  write_bytes(t.path, t.bytes.substr(0, t.bytes.size() - 3));
  fs::create_directory(t.dir / "db-64.tmp");  // the full write's temporary file cannot be made
  Registry reg;
  auto db = reg.open_database(origin, "d", false).value();
  ASSERT_TRUE(db);
  EXPECT_EQ(read_bytes(t.path).size(), t.bytes.size() - 3);
  ASSERT_EQ(run(*db, {put(1, 9, "nine")}), "");
  LoadedDatabase l = load_database_file(t.path).value();
  ASSERT_TRUE(l.db);
  EXPECT_FALSE(l.damaged);
  EXPECT_EQ(keys_of(*l.db, 1), (std::vector<double>{1, 2, 9}));
}

// A write that stops part-way fails the commit: memory is rolled back, the
// partial frame is cut out of the file, and the next commit is kept.
TEST(IdbFile, APartlyWrittenCommitFailsAndIsCutBack) {
  TwoCommits t;
  Registry reg;
  auto db = reg.open_database(OriginInfo{t.dir.path().string(), t.dir.path()}, "d", false).value();
  ASSERT_TRUE(db);
  const int64_t size = db->size;
  std::signal(SIGXFSZ, SIG_IGN);
  rlimit old{};
  getrlimit(RLIMIT_FSIZE, &old);
  rlimit small = old;
  small.rlim_cur = t.bytes.size() + 20;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  const std::string failed = run(*db, {put(1, 7, std::string(100, 'x'))});
  setrlimit(RLIMIT_FSIZE, &old);
  EXPECT_TRUE(failed.starts_with("UnknownError: The database could not be written: ")) << failed;
  EXPECT_EQ(keys_of(*db, 1), (std::vector<double>{2, 3, 4}));
  EXPECT_EQ(db->size, size);
  EXPECT_EQ(read_bytes(t.path).size(), t.bytes.size());
  ASSERT_EQ(run(*db, {put(1, 8, "eight")}), "");
  LoadedDatabase l = load_database_file(t.path).value();
  ASSERT_TRUE(l.db);
  EXPECT_FALSE(l.damaged);
  EXPECT_EQ(keys_of(*l.db, 1), (std::vector<double>{2, 3, 4, 8}));
}

TEST(IdbFile, AnAppendToARemovedFileFailsAndRollsBack) {
  TwoCommits t;
  Database db = std::move(*load_database_file(t.path).value().db);
  db.file = DatabaseFile{t.path, t.bytes.size()};
  fs::remove(t.path);
  const std::string failed = run(db, {put(1, 7, "seven"), change::SetVersion{5}});
  EXPECT_TRUE(failed.starts_with("UnknownError: The database could not be written: ")) << failed;
  EXPECT_EQ(keys_of(db, 1), (std::vector<double>{2, 3, 4}));
  EXPECT_EQ(db.version, 1u);
}

TEST(IdbFile, AFullWriteCutsFramesAtFourMebibytes) {
  nettest::TempDir dir;
  Database db;
  db.name = "big";
  db.file = DatabaseFile{dir / "big.idb", 0};
  std::vector<Change> changes = {make_store(1, "s")};
  for (int i = 0; i < 5; i++) changes.push_back(put(1, i, std::string(1 << 20, char('a' + i))));
  ASSERT_EQ(run(db, std::move(changes)), "");
  const std::string bytes = read_bytes(db.file->path);
  std::vector<uint32_t> frames;
  for (size_t at = 8; at + 12 <= bytes.size();) {
    uint32_t n = uint8_t(bytes[at]) | uint8_t(bytes[at + 1]) << 8 | uint8_t(bytes[at + 2]) << 16 |
                 uint32_t(uint8_t(bytes[at + 3])) << 24;
    frames.push_back(n);
    at += 12 + n;
  }
  ASSERT_EQ(frames.size(), 2u);
  EXPECT_GE(frames[0], kFramePayloadCut);
  EXPECT_LT(frames[1], 2u << 20);
  EXPECT_EQ(keys_of(*load_database_file(db.file->path).value().db, 1), (std::vector<double>{0, 1, 2, 3, 4}));
  // A first frame above 1 MiB is not read by the peek.
  EXPECT_EQ(peek_database_file(db.file->path), std::nullopt);
}

TEST(IdbFile, AppendsCompactAFileTwiceTheSizeOfItsData) {
  nettest::TempDir dir;
  Database db;
  db.name = "c";
  db.file = DatabaseFile{dir / "c.idb", 0};
  ASSERT_EQ(run(db, {make_store(1, "s"), put(1, 1, std::string(400000, 'a'))}), "");
  ASSERT_EQ(run(db, {put(1, 1, std::string(400000, 'b'))}), "");
  EXPECT_GT(db.file->length, 800000u);  // not above 1 MiB: not compacted
  ASSERT_EQ(run(db, {put(1, 1, std::string(400000, 'c'))}), "");
  EXPECT_LT(db.file->length, 500000u);
  EXPECT_EQ(read_bytes(db.file->path).size(), db.file->length);
  auto loaded = load_database_file(db.file->path).value();
  EXPECT_EQ(loaded.db->stores.at(1).records.begin()->second.value->at(0), 'c');
}

}  // namespace

// A full write while another readwrite transaction is under way lays down
// the committed changes only: memory keeps the other's changes, its abort
// takes them away, and its commit appends them.
TEST(IdbFile, AFullWriteLeavesOutTransactionsUnderWay) {
  const std::vector<std::pair<const char*, bool>> table = {{"compaction", false}, {"rewrite of a lost file", true}};
  for (const auto& [what, lost] : table) {
    for (const bool commits : {false, true}) {
      nettest::TempDir dir;
      Database db;
      db.name = "c";
      db.file = DatabaseFile{dir / "c.idb", 0};
      ASSERT_EQ(run(db, {make_store(1, "s"), make_store(2, "t"), put(1, 1, std::string(400000, 'a'))}), "");
      ASSERT_EQ(run(db, {put(1, 1, std::string(400000, 'b'))}), "");
      // Store 2's transaction puts two records and changes its key generator.
      begin(db, 1, {2}, 1, 0);
      ASSERT_TRUE(try_start(db, 1));
      apply_logged(db, 1, put(2, 7, "live"));
      apply_logged(db, 1, change::SetKeyGenerator{2, 9});
      apply_logged(db, 1, put(2, 8, "live too"));
      const int64_t size = db.size;
      if (lost) db.file->length = 0;
      ASSERT_EQ(run(db, {put(1, 1, std::string(400000, 'c'))}), "") << what;
      EXPECT_LT(db.file->length, 500000u) << what;
      auto written = load_database_file(db.file->path).value();
      ASSERT_TRUE(written.db) << what;
      EXPECT_EQ(keys_of(*written.db, 2), std::vector<double>{}) << what;
      EXPECT_EQ(written.db->stores.at(2).next_key, 1u) << what;
      EXPECT_EQ(written.db->stores.at(1).records.begin()->second.value->at(0), 'c') << what;
      EXPECT_EQ(keys_of(db, 2), (std::vector<double>{7, 8})) << what;
      EXPECT_EQ(db.size, size) << what;
      if (commits) {
        ASSERT_EQ(commit(db, 1, true), "") << what;
      } else {
        rollback(db, 1);
        EXPECT_EQ(keys_of(db, 2), std::vector<double>{}) << what;
        EXPECT_EQ(db.stores.at(2).next_key, 1u) << what;
      }
      auto later = load_database_file(db.file->path).value();
      ASSERT_TRUE(later.db) << what;
      EXPECT_EQ(keys_of(*later.db, 2), commits ? (std::vector<double>{7, 8}) : std::vector<double>{}) << what;
      EXPECT_EQ(later.db->stores.at(2).next_key, commits ? 9u : 1u) << what;
      EXPECT_EQ(later.db->size, db.size) << what;
    }
  }
}

// Only a missing file is a new database. One that is there but cannot be
// read fails to open, and stays as it was, however the opener asks.
TEST(IdbFile, AFileThatCannotBeReadIsNotOpened) {
  TwoCommits t;
  const OriginInfo origin{t.dir.path().string(), t.dir.path()};
  const fs::path elsewhere = t.dir / "elsewhere";
  fs::rename(t.path, elsewhere);
  const std::vector<std::pair<const char*, std::function<void()>>> table = {
      {"folder in its place", [&] { fs::create_directory(t.path); }},
      {"link that loops", [&] { fs::create_symlink(t.path.filename(), t.path); }},
      {"no permission", [&] { fs::copy_file(elsewhere, t.path), fs::permissions(t.path, fs::perms::none); }},
  };
  for (const auto& [what, make] : table) {
    make();
    if (std::string(what) == "no permission" && ::geteuid() == 0) {
      fs::remove_all(t.path);
      continue;  // root reads it anyway
    }
    EXPECT_FALSE(load_database_file(t.path)) << what;
    for (const bool create : {true, false}) {
      Registry reg;
      EXPECT_FALSE(reg.open_database(origin, "d", create)) << what;
    }
    Registry reg;
    EXPECT_EQ(list_databases(reg, origin), "[]") << what;
    EXPECT_TRUE(fs::exists(fs::symlink_status(t.path))) << what;
    fs::remove_all(t.path);
  }
}

namespace {

// The copies of a damaged file kept beside it, in name order.
std::vector<fs::path> copies_of(const fs::path& file) {
  std::vector<fs::path> out;
  for (const auto& entry : fs::directory_iterator(file.parent_path())) {
    if (entry.path().filename().string().starts_with(file.filename().string() + ".damaged-")) {
      out.push_back(entry.path());
    }
  }
  std::sort(out.begin(), out.end());
  return out;
}

// TwoCommits and one more commit, so that the second frame lies between two.
struct ThreeCommits : TwoCommits {
  uint64_t second_length = bytes.size();
  ThreeCommits() {
    Database db = std::move(*load_database_file(path).value().db);
    db.file = DatabaseFile{path, bytes.size()};
    EXPECT_EQ(run(db, {put(1, 5, "five")}), "");
    bytes = read_bytes(path);
  }
};

}  // namespace

// A damaged file is copied aside, byte for byte, before anything is written
// over it, and the opener is told; the changes before the damage are kept.
// A file with nothing readable is moved aside and a new database begins.
TEST(IdbFile, ADamagedFileIsKeptAsideAndTold) {
  struct Case {
    const char* what;
    std::function<std::string(const ThreeCommits&)> damage;
    std::vector<double> kept;  // the keys that survive; none: nothing readable
    bool readable;
  };
  auto flip = [](std::string s, size_t at) { return s[at] = char(s[at] ^ 0x5A), s; };
  const std::vector<Case> table = {
      {"cut in the last commit", [](const ThreeCommits& t) { return t.bytes.substr(0, t.bytes.size() - 3); },
       {2, 3, 4}, true},
      {"cut in a middle commit", [](const ThreeCommits& t) { return t.bytes.substr(0, t.first_length + 20); },
       {1, 2}, true},
      {"byte flipped in a middle commit", [&](const ThreeCommits& t) { return flip(t.bytes, t.first_length + 14); },
       {1, 2}, true},
      {"byte flipped in the first frame", [&](const ThreeCommits& t) { return flip(t.bytes, 8 + 14); }, {}, false},
      {"byte flipped in the magic", [&](const ThreeCommits& t) { return flip(t.bytes, 3); }, {}, false},
      {"cut inside the magic", [](const ThreeCommits& t) { return t.bytes.substr(0, 5); }, {}, false},
  };
  for (const Case& c : table) {
    ThreeCommits t;
    const OriginInfo origin{t.dir.path().string(), t.dir.path()};
    const std::string damaged = c.damage(t);
    write_bytes(t.path, damaged);
    Registry reg;
    auto db = reg.open_database(origin, "d", true).value();
    ASSERT_TRUE(db) << c.what;
    EXPECT_EQ(keys_of(*db, 1), c.kept) << c.what;
    EXPECT_EQ(db->version, c.readable ? 1u : 0u) << c.what;
    const std::vector<fs::path> copies = copies_of(t.path);
    ASSERT_EQ(copies.size(), 1u) << c.what;
    EXPECT_EQ(read_bytes(copies[0]), damaged) << c.what;
    EXPECT_EQ(fs::status(copies[0]).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write)
        << c.what;
    const std::vector<std::string> notices = reg.take_notices();
    ASSERT_EQ(notices.size(), 1u) << c.what;
    EXPECT_NE(notices[0].find("\"d\""), std::string::npos) << notices[0];
    EXPECT_NE(notices[0].find(copies[0].string()), std::string::npos) << notices[0];
    EXPECT_TRUE(reg.take_notices().empty());
    // Nothing readable: the file is gone until the first commit writes one.
    EXPECT_EQ(fs::exists(t.path), c.readable) << c.what;
    ASSERT_EQ(run(*db, {c.readable ? Change(put(1, 9, "nine")) : Change(change::SetVersion{2})}), "") << c.what;
    LoadedDatabase later = load_database_file(t.path).value();
    ASSERT_TRUE(later.db) << c.what;
    EXPECT_FALSE(later.damaged) << c.what;
    std::vector<double> expect = c.kept;
    if (c.readable) expect.push_back(9);
    EXPECT_EQ(keys_of(*later.db, 1), expect) << c.what;
    EXPECT_EQ(read_bytes(copies[0]), damaged) << c.what;
  }
}

// The same damage met again keeps a second copy beside the first.
TEST(IdbFile, ACopyOfADamagedFileNeverReplacesAnEarlierOne) {
  ThreeCommits t;
  const OriginInfo origin{t.dir.path().string(), t.dir.path()};
  const std::vector<std::string> damaged = {t.bytes.substr(0, t.bytes.size() - 1), t.bytes.substr(0, t.bytes.size() - 2)};
  for (const std::string& bytes : damaged) {
    write_bytes(t.path, bytes);
    Registry reg;
    ASSERT_TRUE(reg.open_database(origin, "d", false).value());
  }
  const std::vector<fs::path> copies = copies_of(t.path);
  ASSERT_EQ(copies.size(), 2u);
  std::vector<std::string> held = {read_bytes(copies[0]), read_bytes(copies[1])};
  std::sort(held.begin(), held.end());
  EXPECT_EQ(held, (std::vector<std::string>{damaged[1], damaged[0]}));
  // Listing is not fooled by the copies: only the database itself is named.
  Registry reg;
  EXPECT_EQ(list_databases(reg, origin), "[[\"d\",1]]");
}
