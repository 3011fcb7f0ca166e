// Import maps: where bare module specifiers such as "ui" or "lib/" point,
// parsed from the JSON of importmap scripts and merged map after map.
#pragma once
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "js/imports/json.h"
#include "net/url.h"

namespace modules {

// (key, address) pairs; the longest key first, equal lengths in source order.
// Addresses are absolute URL texts; keys are bare specifiers as written or,
// when URL-like, the absolute URL text they resolve to.
using SpecifierMap = std::vector<std::pair<std::string, std::string>>;

struct ImportMap {
  SpecifierMap imports;
  // (prefix, map) pairs, the longest prefix first.
  std::vector<std::pair<std::string, SpecifierMap>> scopes;

  // Never fails: text that is not a JSON object gives the empty map.
  static ImportMap parse(std::string_view text, const net::Url& base);
  static SpecifierMap parse_specifier_map(const std::vector<json::Member>& members, const net::Url& base);
  // Adds `other`'s imports whose key this map lacks (mappings once made are
  // never replaced) and all of its scopes.
  void merge(ImportMap other);
};

}  // namespace modules
