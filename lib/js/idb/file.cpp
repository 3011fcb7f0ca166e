/*
 * Keeps a database in one file: an eight-byte magic, then frames made of a length, a checksum and
 * a payload of tagged records. A full write puts a header and the whole state, spelled as changes,
 * into a temporary file and renames it over the old one; a commit appends one frame. Loading
 * checks and decodes a frame completely before applying it and stops at the first bad one, so the
 * frames before it survive. DatabaseFile::length carries the end of the valid content from one
 * write to the next. Encoder and decoder must agree on tags and field order.
 */
#include "js/idb/file.h"

#include <fcntl.h>
#include <nettle/sha2.h>
#include <sys/stat.h>
#include <unistd.h>

#include <bit>
#include <cerrno>
#include <cstring>
#include <ctime>

#include "base/file.h"
#include "base/overload.h"

namespace js::idb {
namespace {

constexpr size_t kMagicSize = 8;
// Four bytes of payload length, then eight of checksum, both little-endian. make_frame,
// FullWriter::emit and the loading code all rely on this layout.
constexpr size_t kFrameHead = 12;
constexpr size_t kWriteBuffer = 8192;
// 2^34 is 17179869184 bytes: a file of exactly that size is loaded, one byte more is refused.
// Files are read into memory whole, so this bounds the allocation.
constexpr uint64_t kLoadLimit = uint64_t(1) << 34;

const char kHex[] = "0123456789abcdef";

// The high half of a byte goes first, so 0x4a becomes "4a". File names are built from this.
void hex_into(std::string& out, std::span<const uint8_t> bytes) {
  for (uint8_t b : bytes) out += kHex[b >> 4], out += kHex[b & 15];
}

// The span points into `s`, so it must not outlive the string or a change to it.
std::span<const uint8_t> as_bytes(const std::string& s) {
  return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
}

std::string os_error(const char* what, int err) {
  return std::string(what) + ": " + std::strerror(err) + " (os error " + std::to_string(err) + ")";
}

// Writes all of `data` at the descriptor's position, retrying interrupted writes.
base::Result<void> write_all(int fd, std::span<const uint8_t> data) {
  while (!data.empty()) {
    ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return base::fail(os_error("write", errno));
    // A zero count makes no progress, so it is an error and not a reason to loop forever.
    if (n == 0) return base::fail(std::string("failed to write whole buffer"));
    // A write may take fewer bytes than asked; the loop goes on with the rest.
    data = data.subspan(size_t(n));
  }
  return {};
}

void put_u32(wire::Bytes& out, uint32_t v) {
  for (int i = 0; i < 4; i++) out.push_back(uint8_t(v >> (8 * i)));
}

void put_u64(wire::Bytes& out, uint64_t v) {
  for (int i = 0; i < 8; i++) out.push_back(uint8_t(v >> (8 * i)));
}

// Does no range check: the caller must know that `at + n` lies within `b`, with `n` at most 8. The
// bytes 01 02 00 00 give 0x0201, which is 513.
uint64_t get_le(std::span<const uint8_t> b, size_t at, int n) {
  uint64_t v = 0;
  for (int i = 0; i < n; i++) v |= uint64_t(b[at + i]) << (8 * i);
  return v;
}

void put_key(wire::Bytes& out, const Key& k) { wire::put_bytes(out, as_bytes(k)); }

void put_keys(wire::Bytes& out, const std::vector<Key>& keys) {
  wire::put_varint(out, keys.size());
  for (const Key& k : keys) put_key(out, k);
}

// A range bound: the bytes of a key, or none for an absent bound.
std::optional<Key> read_bound(wire::Reader& r) {
  auto b = wire::read_bytes(r);
  if (!b) return std::nullopt;
  return Key(reinterpret_cast<const char*>(b->data()), b->size());
}

// A key of a record or an index entry: exactly one whole key, since index
// entries join a record's keys and could not be told apart otherwise.
std::optional<Key> read_key(wire::Reader& r) {
  auto k = read_bound(r);
  if (!k || key_length(*k) != k->size()) return std::nullopt;
  return k;
}

std::optional<std::vector<Key>> read_keys(wire::Reader& r) {
  auto n = wire::read_count(r);
  if (!n) return std::nullopt;
  std::vector<Key> keys;
  keys.reserve(size_t(*n));
  // One bad key fails the whole list, and with it the record and the frame that hold it.
  for (uint64_t i = 0; i < *n; i++) {
    auto k = read_key(r);
    if (!k) return std::nullopt;
    keys.push_back(std::move(*k));
  }
  return keys;
}

std::optional<Change> decode_change(wire::Reader& r, uint8_t tag) {
  using R = std::optional<Change>;
  // The tags are the numbers encode_change writes, and the fields are read in the order it writes
  // them. Tag 1, the header, is handled by decode_database_frame before it gets here. An unknown
  // tag gives nothing, which a load takes as damage.
  switch (tag) {
    case 2: {
      auto v = wire::read_varint(r);
      return v ? R(change::SetVersion{*v}) : R();
    }
    case 3: {
      auto id = wire::read_u32(r);
      if (!id) return R();
      auto name = wire::read_text(r);
      if (!name) return R();
      auto path = wire::read_text(r);
      if (!path) return R();
      auto flag = wire::read_byte(r);
      if (!flag) return R();
      return change::CreateStore{*id, std::move(*name), std::move(*path), *flag != 0};
    }
    case 4: {
      auto id = wire::read_u32(r);
      return id ? R(change::DeleteStore{*id}) : R();
    }
    case 5: {
      auto id = wire::read_u32(r);
      if (!id) return R();
      auto name = wire::read_text(r);
      return name ? R(change::RenameStore{*id, std::move(*name)}) : R();
    }
    case 6: {
      auto store = wire::read_u32(r);
      if (!store) return R();
      auto index = wire::read_u32(r);
      if (!index) return R();
      auto name = wire::read_text(r);
      if (!name) return R();
      auto path = wire::read_text(r);
      if (!path) return R();
      auto flags = wire::read_byte(r);
      if (!flags) return R();
      // Bit 0 is unique and bit 1 multi_entry, so a byte of 3 sets both; higher bits are ignored.
      return change::CreateIndex{*store, *index, std::move(*name), std::move(*path), (*flags & 1) != 0,
                                 (*flags & 2) != 0};
    }
    case 7: {
      auto store = wire::read_u32(r);
      if (!store) return R();
      auto index = wire::read_u32(r);
      return index ? R(change::DeleteIndex{*store, *index}) : R();
    }
    case 8: {
      auto store = wire::read_u32(r);
      if (!store) return R();
      auto index = wire::read_u32(r);
      if (!index) return R();
      auto name = wire::read_text(r);
      return name ? R(change::RenameIndex{*store, *index, std::move(*name)}) : R();
    }
    case 9: {
      auto store = wire::read_u32(r);
      if (!store) return R();
      auto key = read_key(r);
      if (!key) return R();
      auto value = wire::read_bytes(r);
      if (!value) return R();
      auto groups = wire::read_count(r);
      if (!groups) return R();
      Record record;
      // Makes a copy of its own, so the record does not depend on the bytes being decoded.
      record.value = std::make_shared<const wire::Bytes>(value->begin(), value->end());
      for (uint64_t i = 0; i < *groups; i++) {
        auto index = wire::read_u32(r);
        if (!index) return R();
        auto keys = read_keys(r);
        if (!keys) return R();
        record.index_keys.push_back(IndexKeys{*index, std::move(*keys)});
      }
      return change::PutRecord{*store, std::move(*key), std::move(record)};
    }
    case 10: {
      auto store = wire::read_u32(r);
      if (!store) return R();
      auto key = read_key(r);
      return key ? R(change::DeleteRecord{*store, std::move(*key)}) : R();
    }
    case 11: {
      auto store = wire::read_u32(r);
      if (!store) return R();
      // Bounds are read with read_bound and not read_key, because an absent one is stored as zero
      // bytes and must be accepted.
      auto lower = read_bound(r);
      if (!lower) return R();
      auto upper = read_bound(r);
      if (!upper) return R();
      auto flags = wire::read_byte(r);
      if (!flags) return R();
      return change::DeleteRange{*store, KeyRange{std::move(*lower), std::move(*upper), (*flags & 1) != 0,
                                                  (*flags & 2) != 0}};
    }
    case 12: {
      auto store = wire::read_u32(r);
      if (!store) return R();
      auto n = wire::read_varint(r);
      return n ? R(change::SetKeyGenerator{*store, *n}) : R();
    }
    case 13: {
      auto store = wire::read_u32(r);
      if (!store) return R();
      auto index = wire::read_u32(r);
      if (!index) return R();
      auto key = read_key(r);
      if (!key) return R();
      auto keys = read_keys(r);
      if (!keys) return R();
      return change::SetIndexKeys{*store, *index, std::move(*key), std::move(*keys)};
    }
    case 14: {
      auto n = wire::read_u32(r);
      return n ? R(change::SetNextId{*n}) : R();
    }
    default:
      return R();
  }
}

// An open descriptor closed on every way out.
struct Fd {
  int fd = -1;
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
};

// The full writer: frames of at most about kFramePayloadCut bytes of
// payload, streamed through a small buffer.
class FullWriter {
 public:
  // The magic is only placed in the buffer here: it reaches the file with the first flush, and
  // total() starts at 8.
  explicit FullWriter(int fd) : fd_(fd), buffer_(kDatabaseMagic, kDatabaseMagic + kMagicSize) {
    buffer_.reserve(kWriteBuffer);
  }

  // Filled from outside by write_records; emit turns it into one frame and empties it for the
  // next.
  wire::Bytes payload;

  base::Result<void> emit() {
    // Nothing gathered makes no frame, so the closing emit of write_records may follow directly on
    // a cut.
    if (payload.empty()) return {};
    wire::Bytes head;
    put_u32(head, uint32_t(payload.size()));
    put_u64(head, frame_checksum(payload));
    if (auto ok = put(head); !ok) return ok;
    if (auto ok = put(payload); !ok) return ok;
    payload.clear();
    return {};
  }
  base::Result<void> flush() {
    auto ok = write_all(fd_, buffer_);
    // Counted even when the write failed; write_database_file then returns before it would use
    // total().
    written_ += buffer_.size();
    buffer_.clear();
    return ok;
  }
  // Includes what is still buffered, so a flush does not change the figure.
  uint64_t total() const { return written_ + buffer_.size(); }

 private:
  // Keeps the byte order: data that does not fit first pushes out what is buffered. With 20 bytes
  // buffered and 9000 coming, the 20 are flushed and the 9000, being at least 8192, go straight to
  // the descriptor.
  base::Result<void> put(std::span<const uint8_t> data) {
    if (buffer_.size() + data.size() <= kWriteBuffer) {
      buffer_.insert(buffer_.end(), data.begin(), data.end());
      return {};
    }
    if (auto ok = flush(); !ok) return ok;
    if (data.size() >= kWriteBuffer) {
      written_ += data.size();
      return write_all(fd_, data);
    }
    buffer_.insert(buffer_.end(), data.begin(), data.end());
    return {};
  }
  int fd_;
  wire::Bytes buffer_;
  uint64_t written_ = 0;
};

// The header comes first because loading drops changes until a header has made the database. A
// store comes before its key generator, indexes and records, so that loading meets its id before
// anything that refers to it.
base::Result<void> write_records(FullWriter& w, const Database& db) {
  encode_header(w.payload, db.name);
  encode_change(w.payload, change::SetVersion{db.version});
  encode_change(w.payload, change::SetNextId{db.next_id});
  for (const auto& [id, store] : db.stores) {
    encode_change(w.payload, change::CreateStore{id, store.name, store.key_path, store.auto_increment});
    encode_change(w.payload, change::SetKeyGenerator{id, store.next_key});
    for (const auto& [iid, index] : store.indexes) {
      encode_change(w.payload, change::CreateIndex{id, iid, index.name, index.key_path, index.unique,
                                                   index.multi_entry});
    }
    for (const auto& [key, record] : store.records) {
      // Writes the layout encode_change gives PutRecord, but straight from the stored record and
      // without the groups of indexes the store no longer has. A change to the layout must be made
      // here, there and in decode_change.
      w.payload.push_back(9);
      wire::put_varint(w.payload, id);
      put_key(w.payload, key);
      wire::put_bytes(w.payload, record.value ? std::span(*record.value) : std::span<const uint8_t>());
      size_t groups = 0;
      // The count stands before the groups, so it is taken in a pass of its own with the same test
      // as the loop below: groups for indexes 1, 2 and 5 with 2 gone give 2. If the two tests
      // differed, the decoder would lose its place in the payload.
      for (const IndexKeys& g : record.index_keys) groups += store.indexes.contains(g.index);
      wire::put_varint(w.payload, groups);
      for (const IndexKeys& g : record.index_keys) {
        if (!store.indexes.contains(g.index)) continue;
        wire::put_varint(w.payload, g.index);
        put_keys(w.payload, g.keys);
      }
      // Cuts only after a whole record, since frames are decoded one by one and none may hold half
      // a record. The limit is thus a threshold that a payload can pass, not a maximum.
      if (w.payload.size() >= kFramePayloadCut) {
        if (auto ok = w.emit(); !ok) return ok;
      }
    }
  }
  return w.emit();
}

base::Result<void> sync_folder(const std::filesystem::path& folder) {
  // The folder is opened just to have a descriptor for fsync, which makes a rename inside it
  // durable.
  Fd dir{::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
  if (dir.fd < 0) return base::fail(os_error("open folder", errno));
  if (::fsync(dir.fd) != 0) return base::fail(os_error("sync folder", errno));
  return {};
}

// Cuts the file back to `length` and forces the cut to disk.
bool cut_back(int fd, uint64_t length) { return ::ftruncate(fd, off_t(length)) == 0 && ::fsync(fd) == 0; }

}  // namespace

// Maps the bytes of a name to hex, so no path separator gets through, and names differing only in
// letter case get different files even where the file system ignores case: "A" gives db-41 and "a"
// gives db-61. The mapping must stay fixed, or existing files would no longer be found.
std::string database_file_name(const std::string& name) {
  std::string stem = "db-";
  auto bytes = as_bytes(name);
  // Up to 100 bytes the name is spelled out in full, at most 3 + 200 = 203 characters. A longer
  // one gives its first 40 bytes, a dash and the SHA-256 of the whole name: 3 + 80 + 1 + 64 = 148.
  // Hex has no dash, so the two forms cannot meet.
  if (bytes.size() <= 100) {
    hex_into(stem, bytes);
    return stem;
  }
  hex_into(stem, bytes.subspan(0, 40));
  sha256_ctx ctx;
  uint8_t digest[SHA256_DIGEST_SIZE];
  sha256_init(&ctx);
  sha256_update(&ctx, bytes.size(), bytes.data());
  sha256_digest(&ctx, sizeof digest, digest);
  stem += '-';
  hex_into(stem, digest);
  return stem;
}

std::filesystem::path database_file_path(const std::filesystem::path& directory, const std::string& name) {
  return directory / (database_file_name(name) + ".idb");
}

// Starts from the length, mixes in eight bytes at a time and then the remaining ones singly: 19
// bytes make two words and three bytes. It finds accidental damage and is no cryptographic hash.
// Stored frames hold its results, so changing it would make existing files load as damaged.
uint64_t frame_checksum(std::span<const uint8_t> p) {
  uint64_t h = uint64_t(p.size()) ^ 0x9e3779b97f4a7c15ull;
  size_t i = 0;
  for (; i + 8 <= p.size(); i += 8) h = std::rotl((h ^ get_le(p, i, 8)) * 0x9fb21c651e98df25ull, 29);
  for (; i < p.size(); i++) h = std::rotl((h ^ p[i]) * 0x100000001b3ull, 13);
  return h ^ (h >> 31);
}

// Builds in memory the layout that FullWriter::emit streams; a payload of 30 bytes gives a frame
// of 42.
wire::Bytes make_frame(std::span<const uint8_t> payload) {
  wire::Bytes out;
  out.reserve(kFrameHead + payload.size());
  put_u32(out, uint32_t(payload.size()));
  put_u64(out, frame_checksum(payload));
  out.insert(out.end(), payload.begin(), payload.end());
  return out;
}

void encode_header(wire::Bytes& out, const std::string& name) {
  out.push_back(1);
  wire::put_text(out, name);
}

// Stored files contain these tags, so none can be reused, nor its fields reordered, without
// breaking them. A new kind of change fails to compile until it has a lambda here, but nothing
// enforces the matching case in decode_change.
void encode_change(wire::Bytes& out, const Change& c) {
  using wire::put_text, wire::put_varint;
  std::visit(base::Overload{
                 [&](const change::SetVersion& s) { out.push_back(2), put_varint(out, s.version); },
                 [&](const change::CreateStore& s) {
                   out.push_back(3), put_varint(out, s.store), put_text(out, s.name), put_text(out, s.key_path);
                   out.push_back(s.auto_increment ? 1 : 0);
                 },
                 [&](const change::DeleteStore& s) { out.push_back(4), put_varint(out, s.store); },
                 [&](const change::RenameStore& s) {
                   out.push_back(5), put_varint(out, s.store), put_text(out, s.name);
                 },
                 [&](const change::CreateIndex& s) {
                   out.push_back(6), put_varint(out, s.store), put_varint(out, s.index);
                   put_text(out, s.name), put_text(out, s.key_path);
                   out.push_back(uint8_t((s.unique ? 1 : 0) | (s.multi_entry ? 2 : 0)));
                 },
                 [&](const change::DeleteIndex& s) {
                   out.push_back(7), put_varint(out, s.store), put_varint(out, s.index);
                 },
                 [&](const change::RenameIndex& s) {
                   out.push_back(8), put_varint(out, s.store), put_varint(out, s.index), put_text(out, s.name);
                 },
                 [&](const change::PutRecord& s) {
                   out.push_back(9), put_varint(out, s.store), put_key(out, s.key);
                   // A null value is written as zero bytes, so it comes back as an empty value and
                   // not as null.
                   wire::put_bytes(out, s.record.value ? std::span(*s.record.value) : std::span<const uint8_t>());
                   put_varint(out, s.record.index_keys.size());
                   for (const IndexKeys& g : s.record.index_keys) put_varint(out, g.index), put_keys(out, g.keys);
                 },
                 [&](const change::DeleteRecord& s) {
                   out.push_back(10), put_varint(out, s.store), put_key(out, s.key);
                 },
                 [&](const change::DeleteRange& s) {
                   out.push_back(11), put_varint(out, s.store), put_key(out, s.range.lower);
                   put_key(out, s.range.upper);
                   out.push_back(uint8_t((s.range.lower_open ? 1 : 0) | (s.range.upper_open ? 2 : 0)));
                 },
                 [&](const change::SetKeyGenerator& s) {
                   out.push_back(12), put_varint(out, s.store), put_varint(out, s.next_key);
                 },
                 [&](const change::SetIndexKeys& s) {
                   out.push_back(13), put_varint(out, s.store), put_varint(out, s.index), put_key(out, s.key);
                   put_keys(out, s.keys);
                 },
                 [&](const change::SetNextId& s) { out.push_back(14), put_varint(out, s.next_id); },
             },
             c);
}

std::optional<FileRecord> decode_database_frame(wire::Reader& r) {
  // Takes one record, of which a frame may hold many. The work is done on a copy of the reader and
  // `r` moves on only after success, so a failed call leaves the caller's position alone.
  wire::Reader probe = r;
  auto tag = wire::read_byte(probe);
  if (!tag) return std::nullopt;
  std::optional<FileRecord> out;
  if (*tag == 1) {
    auto name = wire::read_text(probe);
    if (name) out = Header{std::move(*name)};
  } else if (auto c = decode_change(probe, *tag)) {
    out = std::move(*c);
  }
  if (out) r = probe;
  return out;
}

// The old file is untouched until the rename, so an earlier failure leaves it and `file.length` as
// they were. The temporary file may then stay behind; the next attempt truncates it.
base::Result<void> write_database_file(DatabaseFile& file, const Database& db) {
  const std::filesystem::path folder = file.path.parent_path();
  if (auto ok = base::make_private_folders(folder.string()); !ok) return ok;
  std::filesystem::path tmp = file.path;
  // Gives db-61.tmp beside db-61.idb: a rename can replace its target in one step only within one
  // file system.
  tmp.replace_extension("tmp");
  Fd out{::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600)};
  if (out.fd < 0) return base::fail(os_error("create", errno));
  FullWriter w(out.fd);
  if (auto ok = write_records(w, db); !ok) return ok;
  if (auto ok = w.flush(); !ok) return ok;
  // The content must be on disk before the name points at it, or a crash after the rename could
  // leave a partial file where the old one was.
  if (::fsync(out.fd) != 0) return base::fail(os_error("sync", errno));
  // Taken out of `out` so that its destructor does not close the same number again, which might by
  // then belong to another file. Closing by hand lets an error be reported before the rename.
  const int fd = std::exchange(out.fd, -1);
  if (::close(fd) != 0) return base::fail(os_error("close", errno));
  if (::rename(tmp.c_str(), file.path.c_str()) != 0) return base::fail(os_error("rename", errno));
  // The rename is durable only once the folder is; the data is in place either way.
  (void)sync_folder(folder);
  file.length = w.total();
  return {};
}

// All the changes go into one frame, so a load applies them together or not at all. The file must
// already exist, since it is opened without O_CREAT, and `file.length` must be the end of its
// valid content.
base::Result<void> append_changes(DatabaseFile& file, const std::vector<Change>& changes, bool strict) {
  wire::Bytes payload;
  for (const Change& c : changes) encode_change(payload, c);
  const wire::Bytes frame = make_frame(payload);
  Fd out{::open(file.path.c_str(), O_WRONLY | O_CLOEXEC)};
  if (out.fd < 0) return base::fail(os_error("open", errno));
  // Whatever follows the valid content (the partial frame of an interrupted
  // commit, a damaged tail kept by a failed repair) would hide this frame
  // from the next load: cut it away first.
  struct stat st{};
  if (::fstat(out.fd, &st) != 0) return base::fail(os_error("stat", errno));
  if (uint64_t(st.st_size) != file.length && !cut_back(out.fd, file.length)) {
    return base::fail(os_error("truncate", errno));
  }
  // A fresh descriptor stands at 0 and truncating does not move it, so without this the frame
  // would overwrite the magic.
  if (::lseek(out.fd, off_t(file.length), SEEK_SET) < 0) return base::fail(os_error("seek", errno));
  auto ok = write_all(out.fd, frame);
  // Only a strict commit waits for the disk; after another one a crash of the system may still
  // lose the frame.
  if (ok && strict && ::fsync(out.fd) != 0) ok = base::fail(os_error("sync", errno));
  if (!ok) {
    // A frame that may have reached the file must not come back on the next
    // load of a transaction reported as failed.
    if (!cut_back(out.fd, file.length)) file.length = 0;
    return ok;
  }
  // Moves on only after success, say from 500 to 542 for a 42-byte frame, because the failure path
  // needs the old value to cut back to.
  file.length += frame.size();
  return {};
}

namespace {
// Sets the flag but keeps the database and valid_length gathered so far, so the caller still gets
// the good part.
LoadedDatabase damaged(LoadedDatabase out) {
  out.damaged = true;
  return out;
}
}  // namespace

LoadedDatabase load_database_bytes(std::span<const uint8_t> bytes) {
  LoadedDatabase out;
  // Every file this code writes starts with the magic: one that does not
  // (even an empty one) was damaged.
  if (bytes.size() < kMagicSize || std::memcmp(bytes.data(), kDatabaseMagic, kMagicSize) != 0) {
    return damaged(std::move(out));
  }
  size_t at = kMagicSize;
  // A file of nothing but the magic is not damaged: it gives no database and a valid_length of 8.
  out.valid_length = at;
  while (at < bytes.size()) {
    const size_t left = bytes.size() - at;
    // Has to come before the next length test, whose subtraction would wrap around with fewer than
    // 12 bytes left.
    if (left < kFrameHead) return damaged(std::move(out));
    const uint64_t length = get_le(bytes, at, 4);
    if (left - kFrameHead < length) return damaged(std::move(out));
    auto payload = bytes.subspan(at + kFrameHead, size_t(length));
    if (frame_checksum(payload) != get_le(bytes, at + 4, 8)) return damaged(std::move(out));
    // The whole frame is decoded before any of it is applied: a bad third record must not leave
    // the first two in the database.
    std::vector<FileRecord> records;
    wire::Reader r{payload};
    while (!r.done()) {
      auto rec = decode_database_frame(r);
      if (!rec) return damaged(std::move(out));
      records.push_back(std::move(*rec));
    }
    for (FileRecord& rec : records) {
      if (auto* h = std::get_if<Header>(&rec)) {
        // The first header makes the database and later ones are ignored. Changes met before it
        // are dropped.
        if (!out.db) out.db = std::make_unique<Database>(), out.db->name = std::move(h->name);
      } else if (out.db) {
        apply_change(*out.db, std::get<Change>(rec));
      }
    }
    at += kFrameHead + size_t(length);
    // Advances by whole frames, so on damage it is the end of the last good one. A 30-byte payload
    // right after the magic gives 8 + 12 + 30 = 50; five stray bytes behind it set the flag and
    // leave 50.
    out.valid_length = at;
  }
  return out;
}

base::Result<LoadedDatabase> load_database_file(const std::filesystem::path& path) {
  Fd in{::open(path.c_str(), O_RDONLY | O_CLOEXEC)};
  // A missing file is no error and gives a default result, while an existing empty file comes back
  // flagged as damaged.
  if (in.fd < 0 && errno == ENOENT) return LoadedDatabase{};
  if (in.fd < 0) return base::fail(os_error("open", errno));
  struct stat st{};
  if (::fstat(in.fd, &st) != 0) return base::fail(os_error("stat", errno));
  if (!S_ISREG(st.st_mode)) return base::fail(std::string("not a regular file"));
  if (uint64_t(st.st_size) > kLoadLimit) return base::fail(std::string("file too large"));
  wire::Bytes bytes(size_t(st.st_size));
  size_t got = 0;
  while (got < bytes.size()) {
    ssize_t n = ::read(in.fd, bytes.data() + got, bytes.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return base::fail(os_error("read", errno));
    if (n == 0) break;
    got += size_t(n);
  }
  // A file cut shorter while it was read loads as far as it went.
  bytes.resize(got);
  return load_database_bytes(bytes);
}

// The copy is made before the original is removed, so a failed copy loses nothing. With `move`
// false the original stays as well. If just the removal fails, an error is returned although the
// copy exists.
base::Result<std::filesystem::path> set_aside_damaged_file(const std::filesystem::path& path, bool move) {
  auto bytes = base::read_file(path.string(), size_t(kLoadLimit));
  if (!bytes) return base::fail(bytes.error());
  char stamp[32];
  const std::time_t now = std::time(nullptr);
  std::tm utc{};
  ::gmtime_r(&now, &utc);
  // Sixteen characters in UTC, exact to the second, so two calls within one second need the
  // numbered names below.
  std::strftime(stamp, sizeof stamp, "%Y%m%dT%H%M%SZ", &utc);
  const std::string stem = path.string() + ".damaged-" + stamp;
  for (int n = 1; n <= 65536; n++) {
    const std::string name = n == 1 ? stem : stem + "-" + std::to_string(n);
    std::error_code ec;
    // symlink_status does not follow links, so a dangling link also counts as a taken name.
    if (std::filesystem::exists(std::filesystem::symlink_status(name, ec))) continue;
    auto made = base::create_file_atomic(name, *bytes, 0600);
    if (!made) return base::fail(made.error());
    // The name may be taken between the check and the creation; a false answer moves on to the
    // next number.
    if (!*made) continue;
    if (move && ::unlink(path.c_str()) != 0) return base::fail(os_error("remove", errno));
    return std::filesystem::path(name);
  }
  return base::fail(std::string("every name for a copy is taken"));
}

// Gets the database name from the first frame without building the database. Any failure gives
// nullopt, with no reason reported.
std::optional<std::string> peek_database_file(const std::filesystem::path& path) {
  Fd in{::open(path.c_str(), O_RDONLY | O_CLOEXEC)};
  if (in.fd < 0) return std::nullopt;
  auto read_exact = [&](size_t n) -> std::optional<wire::Bytes> {
    wire::Bytes b(n);
    size_t got = 0;
    while (got < n) {
      ssize_t r = ::read(in.fd, b.data() + got, n - got);
      if (r < 0 && errno == EINTR) continue;
      // An early end of file is a failure here, unlike in load_database_file, since a partial head
      // or payload is of no use.
      if (r <= 0) return std::nullopt;
      got += size_t(r);
    }
    return b;
  };
  auto head = read_exact(kMagicSize + kFrameHead);
  if (!head || std::memcmp(head->data(), kDatabaseMagic, kMagicSize) != 0) return std::nullopt;
  const uint64_t length = get_le(*head, kMagicSize, 4);
  // Tested before the payload is allocated, because the length comes from the file and four bytes
  // could ask for almost 4 GiB.
  if (length > kCompactAbove) return std::nullopt;
  auto payload = read_exact(size_t(length));
  if (!payload) return std::nullopt;
  wire::Reader r{*payload};
  // Decodes the first record alone: write_records puts the header there, so the rest of the frame
  // is not needed.
  auto rec = decode_database_frame(r);
  if (!rec) return std::nullopt;
  if (auto* h = std::get_if<Header>(&*rec)) return h->name;
  return std::nullopt;
}

}  // namespace js::idb
