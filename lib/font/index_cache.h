// A saved copy of the installed-font index, so a start neither walks the font folders nor reads the font files' names unless they changed.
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

// What a walk of the font folders found: the stamps of the folders it was
// given (in their order, missing ones too) and then of every other folder it
// read, and the font files, in path order. A file added, removed or renamed
// changes its folder's time, so while every folder keeps its stamp a new walk
// would find the same files.
struct FolderListing {
  // When the walk began (ns of the real-time clock). A folder whose time is
  // not well before it may change again within the same tick of the file
  // system's clock without its time moving, so such a listing is not trusted.
  int64_t walked_ns = 0;
  size_t roots = 0;
  std::vector<FileStamp> folders;
  std::vector<std::filesystem::path> files;
};

FolderListing walk_font_folders(const std::vector<std::filesystem::path>& dirs);
// The listing a saved index was made from, when its folders still carry
// their stamps and it was made from `dirs`; none otherwise.
std::optional<FolderListing> unchanged_listing(std::string_view bytes, const std::vector<std::filesystem::path>& dirs);

// The saved index: the folders walked, the stamps of the files it was made from, and its faces.
std::string encode_font_index(const FolderListing& walk, const std::vector<FileStamp>& stamps,
                              const std::vector<InstalledFace>& faces);
// The faces of a saved index, when it was made from exactly `stamps`; none
// for any other file list, a changed file or bytes that do not decode.
std::optional<std::vector<InstalledFace>> decode_font_index(std::string_view bytes,
                                                            const std::vector<FileStamp>& stamps);

// The faces of the font files in `dirs` (and those files, in path order, in
// `files`), taken from the index saved at `cache` when it still matches
// them; otherwise read from the files and saved there for the next start.
// The folders are walked again only when one of them changed its stamp; each
// listed file's stamp is checked at every start, so a font rewritten in place
// (which keeps its folder's time) is read again.
// A cache that cannot be written only costs the next start a full read.
std::vector<InstalledFace> scan_with_cache(const std::vector<std::filesystem::path>& dirs,
                                           const std::filesystem::path& cache,
                                           std::vector<std::filesystem::path>* files = nullptr);

// Where the index is saved: $XDG_CACHE_HOME/larkspan/font-index-2, else
// ~/.cache/larkspan/font-index-2 (the number is the saved layout's); none
// without either variable.
std::optional<std::filesystem::path> font_index_cache_path();

}  // namespace font
