// Which answers may run as scripts or apply as style sheets, by the type
// their servers declare for them.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "net/headers.h"

namespace net {

// What an answer says it is: its MIME essence (lower-case, empty without a
// Content-Type) and whether X-Content-Type-Options forbids sniffing (its
// first comma-separated token is "nosniff", in any case).
struct DeclaredType {
  std::string essence;
  bool nosniff = false;
  static DeclaredType of(const Headers& headers);
};

// Whether a lower-case MIME essence is one of the types that name JavaScript.
bool is_javascript_mime(std::string_view essence);

// What a script answer is asked for as.
enum class ScriptUse {
  Classic,       // a classic script or classic worker
  Module,        // a module script or an import of one
  ModuleWorker,  // the script of a module worker
  Imported,      // a script a worker imports with importScripts()
  JsonModule,    // a module imported with type "json"
};

// The console text refusing the answer for `url` as a script of that use;
// none when it may run. Module scripts, module workers and imported
// scripts need a JavaScript type, JSON modules a JSON one
// (json_module_type_refusal). Classic ones may have any type but
// images, audio, video and CSV, and only a JavaScript one when the server
// forbids sniffing: a server saying what a file is keeps it from running
// as code a page did not mean.
std::optional<std::string> script_type_refusal(const DeclaredType& type, ScriptUse use, std::string_view url);

// The console text refusing an answer as a JSON module: its type must be
// application/json, text/json or end in "+json"; none when it may load.
std::optional<std::string> json_module_type_refusal(const DeclaredType& type);

// The console text refusing a style sheet answer for `url`: when the
// server forbids sniffing, only text/css applies; none when it may apply.
std::optional<std::string> sheet_type_refusal(const DeclaredType& type, std::string_view url);

}  // namespace net
