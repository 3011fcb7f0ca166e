// shared_library: entry points of a shared library opened by name when first needed.
#pragma once

#include <dlfcn.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "base/fatal.h"

namespace base {

// The entry points a library gave, or why it gave none.
template <class Table>
struct LoadedLibrary {
  Table table;
  std::optional<std::string> failure;
};

// Opens soname, from the folder the environment variable dir_variable names
// when that is set (tests use it to hide or replace a library); null when it
// cannot be opened. The handle stays open for the life of the process.
inline void* open_library(const char* soname, const char* dir_variable = nullptr) {
  const char* dir = dir_variable ? std::getenv(dir_variable) : nullptr;
  std::string path = dir ? std::string(dir) + "/" + soname : std::string(soname);
  return ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
}

// Points slot at the entry point `name` of handle. When it is missing the
// whole table is dropped, the failure names the entry point, and the answer
// is false.
template <class Table, class F>
bool bind(LoadedLibrary<Table>& out, void* handle, const char* name, F*& slot) {
  slot = reinterpret_cast<F*>(::dlsym(handle, name));
  if (slot) return true;
  out.failure = std::string(name) + " not found";
  out.table = Table{};
  return false;
}

// The table of a library that loaded. Callers ask for the failure before
// their first call, so a call through a library that did not load is a fault
// in the program: it stops with the reason rather than jumping through a null
// pointer.
template <class Table>
const Table& table_of(const LoadedLibrary<Table>& loaded, std::string_view library) {
  if (loaded.failure) fatal(std::string(library) + " call without its library: " + *loaded.failure);
  return loaded.table;
}

}  // namespace base
