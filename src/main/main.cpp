// The larkspan program: starts the UI thread and turns its result into the exit code.
#include <malloc.h>

#include <cstdio>
#include <cstdlib>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "base/fatal.h"
#include "base/heap_ahead.h"
#include "base/thread.h"
#include "install/install.h"
#include "main/first_run.h"
#include "main/ui.h"

namespace {

constexpr size_t kUiStack = size_t(256) << 20;
constexpr int kHeapPad = 16 << 20;
constexpr int kMmapThreshold = 32 << 20;

// The heap grows by kHeapPad beyond each request, so loading a long page
// takes a handful of brk calls instead of one per 128 KiB; the room costs no
// page until it is written, and a trim still gives back what lies past it.
// Blocks below kMmapThreshold come from the heap, so a large buffer freed
// (a page's bytes, a grown vector) is reused by the next one instead of
// being unmapped and a new mapping faulted in page by page. Setting either
// fixes the threshold, which glibc would otherwise start at 128 KiB and
// raise only as mapped blocks are freed.
void set_heap_growth() {
  ::mallopt(M_TOP_PAD, kHeapPad);
  ::mallopt(M_MMAP_THRESHOLD, kMmapThreshold);
}

}  // namespace

#if !defined(__SANITIZE_ADDRESS__)
// The program's C++ blocks come from malloc as the standard library's
// operator new takes them, and each is noted so that the heap's pages are
// made present ahead of it (the other forms of new call this one). Builds
// with memory checkers keep the checker's own.
void* operator new(std::size_t bytes) {
  for (;;) {
    if (void* p = std::malloc(bytes ? bytes : 1)) {
      base::note_heap_block(p, bytes);
      return p;
    }
    std::new_handler handler = std::get_new_handler();
    if (!handler) throw std::bad_alloc();
    handler();
  }
}
#endif

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  if (auto code = install::uninstall(args)) return *code;
  if (args.empty()) {
    if (auto code = entry::first_run_offer()) return *code;
  }
  // Every thread allocates from the process's main heap, which grows through
  // brk by 128 KiB and more at a time. An arena of its own would grow a page
  // at a time, each step an mprotect call: thousands over the load of a long
  // page for the UI thread, which makes most of the allocations. The limit
  // is read once, when a thread first allocates, so it is set before any starts.
  ::mallopt(M_ARENA_MAX, 1);
  set_heap_growth();
  base::start_heap_ahead();
  base::Result<int> result = base::fail("the UI thread did not finish");
  auto ui = base::spawn_thread("larkspan-ui", kUiStack,
                               [&result, moved = std::move(args)]() mutable { result = entry::ui_thread_main(std::move(moved)); });
  if (!ui) base::fatal("spawn ui thread: " + ui.error());
  ui->join();
  if (result) return *result;
  std::fprintf(stderr, "larkspan: %s\n", result.error().c_str());
  return 1;
}
