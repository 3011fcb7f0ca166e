// Module specifier resolution and the import scanner that finds the modules a
// module source imports, so that a page's module graph can be fetched ahead.
#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include "base/result.h"
#include "js/imports/import_map.h"

namespace modules {

// The URL text `specifier` names for a module whose URL text is `base`,
// looked up in `map` (scopes first, then imports) when one is given.
base::Result<std::string> resolve_specifier(const ImportMap* map, std::string_view base, std::string_view specifier);
// The first entry of `map` that yields for `key`: an equal key, or a key and
// address both ending in "/" whose key begins `key`.
std::optional<std::string> map_lookup(const SpecifierMap& map, std::string_view key);

// Appends to `list`, in source order, every module URL that `source` imports
// statically, re-exports or imports dynamically with a plain string, resolved
// against `base`, unless `seen` holds it already; adds each to `seen`.
void scan_imports(const ImportMap* map, std::string_view base, std::string_view source,
                  std::unordered_set<std::string>& seen, std::vector<std::string>& list);

// The source without its import attributes; the URLs imported with type
// "json" join `json_urls`.
std::string strip_import_attributes(std::string_view source, std::string_view base, const ImportMap& map,
                                    std::unordered_set<std::string>& json_urls);

// The text of the string or template literal at `pos` (no escape decoding)
// and the position after it; no text for an unterminated literal, a raw line
// break in a quoted one or a template with a substitution.
std::pair<std::optional<std::string>, size_t> read_string_literal(std::string_view source, size_t pos);
// The quoted specifier after "from" in an import or export clause at `pos`.
std::optional<std::string> find_from_specifier(std::string_view source, size_t pos);
// The position of the next character that is neither white space nor in a comment.
size_t skip_space(std::string_view source, size_t pos);

}  // namespace modules
