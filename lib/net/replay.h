// One hop of a request: counted, then answered from a replay folder, recorded into
// a record folder, or sent over the network by HTTP/3, HTTP/2 or HTTP/1.1.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "net/client.h"

namespace net {

struct ReplayMode {
  enum class Kind : uint8_t { Record, Replay };
  Kind kind = Kind::Record;
  std::filesystem::path dir;
};

// Sets the process's mode once ("--record DIR" / "--replay DIR"); later calls
// change nothing. Record mode creates the folder first.
void set_replay_mode(ReplayMode::Kind kind, const std::filesystem::path& dir);
// The mode set, if any.
const ReplayMode* replay_mode();

// Sends one hop under the process's mode.
base::Result<Fetched> send_with_replay(NetClient& client, const Request& request, bool whole_body);

// Sends one hop over the network: HTTP/3, then HTTP/2, then HTTP/1.1.
base::Result<Fetched> dispatch_request(NetClient& client, const Request& request);

namespace replay {

// "METHOD url-without-fragment BODYHASH", the hash a 64-bit FNV-1a as 16 hex digits.
std::string record_key(const Request& request);
// The record file of a key: its FNV-1a hash as 16 hex digits, in `dir`.
std::filesystem::path record_path(const std::filesystem::path& dir, std::string_view key);
uint64_t fnv1a(std::string_view bytes);

// send_with_replay with an explicit mode (none: live).
base::Result<Fetched> send(NetClient& client, const Request& request, bool whole_body, const ReplayMode* mode);

}  // namespace replay
}  // namespace net
