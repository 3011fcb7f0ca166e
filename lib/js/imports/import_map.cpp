#include "js/imports/import_map.h"

#include <algorithm>
#include <unordered_set>

namespace modules {
namespace {

template <class Pairs>
void sort_longest_first(Pairs& pairs) {
  std::stable_sort(pairs.begin(), pairs.end(),
                   [](const auto& a, const auto& b) { return a.first.size() > b.first.size(); });
}

bool is_url_like(std::string_view key) {
  if (key.empty()) return false;
  return key.starts_with("/") || key.starts_with("./") || key.starts_with("../") || net::Url::parse(key);
}

}  // namespace

SpecifierMap ImportMap::parse_specifier_map(const std::vector<json::Member>& members, const net::Url& base) {
  SpecifierMap map;
  for (const json::Member& m : members) {
    if (m.value.kind != json::Value::Kind::String) continue;
    std::string key = m.key;
    if (is_url_like(key)) {
      if (auto url = base.join(key)) key = url->serialize();
    }
    auto address = base.join(m.value.text);
    if (!address) continue;
    map.emplace_back(std::move(key), address->serialize());
  }
  sort_longest_first(map);
  return map;
}

ImportMap ImportMap::parse(std::string_view text, const net::Url& base) {
  ImportMap map;
  json::Reader reader{text, 0};
  auto top = json::parse_value(reader, 0);
  if (!top || top->kind != json::Value::Kind::Object) return map;
  for (const json::Member& m : top->members) {
    if (m.value.kind != json::Value::Kind::Object) continue;
    if (m.key == "imports") {
      map.imports = parse_specifier_map(m.value.members, base);
    } else if (m.key == "scopes") {
      for (const json::Member& scope : m.value.members) {
        if (scope.value.kind != json::Value::Kind::Object) continue;
        auto prefix = base.join(scope.key);
        map.scopes.emplace_back(prefix ? prefix->serialize() : scope.key,
                                parse_specifier_map(scope.value.members, base));
      }
    }
  }
  sort_longest_first(map.scopes);
  return map;
}

void ImportMap::merge(ImportMap other) {
  std::unordered_set<std::string> keys;
  for (const auto& pair : imports) keys.insert(pair.first);
  for (auto& pair : other.imports) {
    if (keys.insert(pair.first).second) imports.push_back(std::move(pair));
  }
  sort_longest_first(imports);
  for (auto& scope : other.scopes) scopes.push_back(std::move(scope));
  sort_longest_first(scopes);
}

}  // namespace modules
