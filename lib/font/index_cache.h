// A saved copy of the installed-font index, so a start reads the font files' names only when they changed.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "font/installed.h"

namespace font {

// What identifies a font file's contents without reading them.
struct FileStamp {
  std::filesystem::path path;
  uint64_t size = 0;
  int64_t modified_ns = 0;
  bool operator==(const FileStamp&) const = default;
};

// The stamps of `files`, in their order; a file that cannot be looked at
// gets size and time 0.
std::vector<FileStamp> stamp_files(const std::vector<std::filesystem::path>& files);

// The saved index: the stamps it was made from and its faces.
std::string encode_font_index(const std::vector<FileStamp>& stamps, const std::vector<InstalledFace>& faces);
// The faces of a saved index, when it was made from exactly `stamps`; none
// for any other file list, a changed file or bytes that do not decode.
std::optional<std::vector<InstalledFace>> decode_font_index(std::string_view bytes,
                                                            const std::vector<FileStamp>& stamps);

// The faces of the font files in `dirs` (and those files, in path order, in
// `files`), taken from the index saved at `cache` when it still matches
// them; otherwise read from the files and saved there for the next start.
// A cache that cannot be written only costs the next start a full read.
std::vector<InstalledFace> scan_with_cache(const std::vector<std::filesystem::path>& dirs,
                                           const std::filesystem::path& cache,
                                           std::vector<std::filesystem::path>* files = nullptr);

// Where the index is saved: $XDG_CACHE_HOME/larkspan/font-index, else
// ~/.cache/larkspan/font-index; none without either variable.
std::optional<std::filesystem::path> font_index_cache_path();

}  // namespace font
