// Shields, the content blocker: host rules that refuse requests, selectors that
// hide elements, a user filter file and a per-site switch.
#pragma once
#include <atomic>
#include <filesystem>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "net/url.h"

namespace shields {

struct ShieldsState {
  // Entry 0 is the built-in list; then one entry per "##" rule of filters.txt.
  std::vector<std::string> cosmetic_selectors;
  std::optional<std::filesystem::path> switch_off_file;  // shields-down.txt
  std::unordered_set<std::string> blocked_hosts;
  std::atomic<uint64_t> blocked_count{0};
  mutable std::shared_mutex switched_off_mutex;
  std::unordered_set<std::string> switched_off_sites;
  bool enabled = true;
};

// Built-in rules plus "filters.txt" and "shields-down.txt" of the profile
// folder when there is one. Never fails: unreadable files add nothing.
std::shared_ptr<ShieldsState> load(const std::optional<std::filesystem::path>& data_dir);

// A copy of `state` (rules, switched-off sites, master switch) that keeps no
// file: for private tabs, whose switches must leave no trace.
std::shared_ptr<ShieldsState> private_copy(const ShieldsState& state);

// Applies one line of filters.txt.
void apply_filter_line(ShieldsState& state, std::string_view line);

// True when Shields applies to pages of `site` (a registrable domain).
bool is_active_for(const ShieldsState& state, std::string_view site);

// True when a request to `url` made by a page of `site` is to be refused;
// counts the refusal.
bool blocks_url(ShieldsState& state, const net::Url& url, std::string_view site);

}  // namespace shields
