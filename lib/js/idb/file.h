// IndexedDB database files: a magic and checksummed frames of changes. A
// full write lays the whole database down; each commit appends one frame;
// loading replays the frames and stops at the first damaged one.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "base/result.h"
#include "js/idb/model.h"
#include "js/idb/wire.h"

namespace js::idb {

inline constexpr char kDatabaseMagic[] = "LKIDB01\n";
// A full write cuts frames once their payload reaches this.
inline constexpr size_t kFramePayloadCut = 4194304;
// Appends past this file length compact a file twice the size of its data.
inline constexpr uint64_t kCompactAbove = 1048576;

// The file stem of a database name: "db-" and the name's bytes in hex; a
// name longer than 100 bytes gives the hex of its first 40 bytes, "-" and
// the SHA-256 of the whole name, so that no two names share a file.
std::string database_file_name(const std::string& name);
std::filesystem::path database_file_path(const std::filesystem::path& directory, const std::string& name);

uint64_t frame_checksum(std::span<const uint8_t> payload);
wire::Bytes make_frame(std::span<const uint8_t> payload);

// The first record of every file: the database name.
struct Header { std::string name; };
using FileRecord = std::variant<Header, Change>;

void encode_header(wire::Bytes& out, const std::string& name);
void encode_change(wire::Bytes& out, const Change& change);
// The next record of a payload, or none when it is bad.
std::optional<FileRecord> decode_database_frame(wire::Reader& r);

// Writes the whole database to a temporary file, forces it to disk and
// renames it over the database file; `file.length` becomes the size written.
base::Result<void> write_database_file(DatabaseFile& file, const Database& db);
// Appends one frame of `changes` at the file's valid length, cutting away
// whatever lies behind it first (a partial frame, a damaged tail). On a
// failure the file is cut back to its valid length again; when even that
// fails, `file.length` becomes 0 so that the next commit rewrites it whole.
base::Result<void> append_changes(DatabaseFile& file, const std::vector<Change>& changes, bool strict);

struct LoadedDatabase {
  std::unique_ptr<Database> db;  // none: the file held no database
  uint64_t valid_length = 0;
  bool damaged = false;
};
// Replays a database file's bytes; never fails, a damaged frame only ends the replay.
LoadedDatabase load_database_bytes(std::span<const uint8_t> bytes);
// Replays the file at `path`: a missing file holds no database; a file that
// is there but cannot be read (no permission, an I/O error, not a regular
// file) is an error, so that nothing takes it for a new database.
base::Result<LoadedDatabase> load_database_file(const std::filesystem::path& path);
// Keeps the bytes of a damaged database file beside it, under the file's
// name and ".damaged-" with the UTC time (and "-2", "-3"… when that is
// taken), readable by the owner only, never replacing an earlier copy. With
// `move` the damaged file is removed once its copy is safe on disk (nothing
// in it could be read); otherwise it stays for the repair to rewrite.
// Answers the copy's path.
base::Result<std::filesystem::path> set_aside_damaged_file(const std::filesystem::path& path, bool move);
// The database name in a file's first record, reading at most its first frame.
std::optional<std::string> peek_database_file(const std::filesystem::path& path);

}  // namespace js::idb
