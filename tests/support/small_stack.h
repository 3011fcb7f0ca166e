// Runs work on a thread with a small stack: a walk that recursed once per
// level of a deep value would overflow it.
#pragma once

#include <gtest/gtest.h>
#include <pthread.h>

#include <functional>

namespace testsupport {

inline void on_small_stack(std::function<void()> work, size_t stack_bytes = 256 << 10) {
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, stack_bytes);
  pthread_t thread;
  auto run = [](void* w) -> void* {
    (*static_cast<std::function<void()>*>(w))();
    return nullptr;
  };
  ASSERT_EQ(pthread_create(&thread, &attr, run, &work), 0);
  pthread_join(thread, nullptr);
  pthread_attr_destroy(&attr);
}

}  // namespace testsupport
