#include "js/locks.h"

#include <algorithm>
#include <deque>
#include <map>
#include <unordered_map>
#include <utility>

namespace js::locks {
namespace {

struct Request {
  RequestId id;
  Mode mode;
  std::weak_ptr<Client> client;
  const Client* owner;
};

// The locks of one name in one scope: those held, in the order they were
// granted, and the requests waiting, in the order they were made.
struct Queue {
  std::vector<Request> held;
  std::deque<Request> waiting;
};

// Every lock of the browser under one lock, held only to change or read the
// queues, never while a script or a waker runs.
struct Registry {
  std::mutex mutex;
  std::map<std::string, Queue> queues;                // by scope '\n' name
  std::unordered_map<RequestId, std::string> key_of;  // every request held or waiting
  RequestId next = 0;
};

Registry& registry() {
  static Registry* r = new Registry;  // never destroyed: threads may outlive main's statics
  return *r;
}

std::string key(std::string_view scope, std::string_view name) {
  std::string k(scope);
  k += '\n';
  k += name;
  return k;
}

// Whether the request could be granted beside what the queue holds.
bool compatible(const Queue& q, Mode mode) {
  if (q.held.empty()) return true;
  return mode == Mode::shared && std::ranges::all_of(q.held, [](const Request& h) { return h.mode == Mode::shared; });
}

// The wakes a change owes, run once the registry's lock is let go.
using Wakes = std::vector<Waker>;

void tell(const Request& r, Outcome outcome, Wakes& wakes) {
  auto client = r.client.lock();
  if (!client) return;
  if (auto wake = client->notify(Notice{r.id, outcome}); wake && *wake) wakes.push_back(std::move(*wake));
}

// Grants the waiting requests at the head of the queue while they fit.
void grant_waiting(Queue& q, Wakes& wakes) {
  while (!q.waiting.empty() && compatible(q, q.waiting.front().mode)) {
    q.held.push_back(std::move(q.waiting.front()));
    q.waiting.pop_front();
    tell(q.held.back(), Outcome::granted, wakes);
  }
}

// Takes request `id` out of its queue (held or waiting), granting what it
// held up; answers whether it was found.
bool remove(Registry& r, RequestId id, bool waiting_only, Wakes& wakes) {
  auto where = r.key_of.find(id);
  if (where == r.key_of.end()) return false;
  auto it = r.queues.find(where->second);
  Queue& q = it->second;
  auto same = [id](const Request& x) { return x.id == id; };
  if (auto w = std::ranges::find_if(q.waiting, same); w != q.waiting.end()) {
    q.waiting.erase(w);
  } else if (waiting_only) {
    return false;
  } else {
    std::erase_if(q.held, same);
  }
  r.key_of.erase(where);
  grant_waiting(q, wakes);
  if (q.held.empty() && q.waiting.empty()) r.queues.erase(it);
  return true;
}

void run(Wakes& wakes) {
  for (Waker& wake : wakes) wake();
}

}  // namespace

std::optional<Waker> Client::notify(Notice notice) {
  std::lock_guard lock(mutex_);
  notices_.push_back(notice);
  return waker_;
}

std::vector<Notice> Client::take_all() {
  std::lock_guard lock(mutex_);
  return std::exchange(notices_, {});
}

bool Client::pending() {
  std::lock_guard lock(mutex_);
  return !notices_.empty();
}

RequestId request(const std::shared_ptr<Client>& client, std::string_view name, Options options) {
  Registry& r = registry();
  Wakes wakes;
  RequestId id;
  {
    std::lock_guard lock(r.mutex);
    id = ++r.next;
    std::string k = key(client->scope(), name);
    Queue& q = r.queues[k];
    Request req{id, options.mode, client, client.get()};
    if (options.steal) {
      // Every holder loses the lock; the thief holds it ahead of the queue.
      for (const Request& h : q.held) {
        r.key_of.erase(h.id);
        tell(h, Outcome::stolen, wakes);
      }
      q.held.clear();
      q.held.push_back(req);
      r.key_of.emplace(id, std::move(k));
      tell(req, Outcome::granted, wakes);
    } else if (options.if_available) {
      // Granted only with nobody waiting ahead and nothing held in its way.
      if (q.waiting.empty() && compatible(q, options.mode)) {
        q.held.push_back(req);
        r.key_of.emplace(id, std::move(k));
        tell(req, Outcome::granted, wakes);
      } else {
        if (q.held.empty() && q.waiting.empty()) r.queues.erase(k);
        tell(req, Outcome::not_available, wakes);
      }
    } else {
      q.waiting.push_back(req);
      r.key_of.emplace(id, std::move(k));
      grant_waiting(q, wakes);
    }
  }
  run(wakes);
  return id;
}

void release(RequestId id) {
  Registry& r = registry();
  Wakes wakes;
  {
    std::lock_guard lock(r.mutex);
    remove(r, id, false, wakes);
  }
  run(wakes);
}

bool abort(RequestId id) {
  Registry& r = registry();
  Wakes wakes;
  bool found;
  {
    std::lock_guard lock(r.mutex);
    found = remove(r, id, true, wakes);
  }
  run(wakes);
  return found;
}

void release_all(const Client& client) {
  Registry& r = registry();
  Wakes wakes;
  {
    std::lock_guard lock(r.mutex);
    std::vector<RequestId> ids;
    for (const auto& [k, q] : r.queues) {
      if (!k.starts_with(client.scope() + '\n')) continue;
      for (const Request& x : q.held) {
        if (x.owner == &client) ids.push_back(x.id);
      }
      for (const Request& x : q.waiting) {
        if (x.owner == &client) ids.push_back(x.id);
      }
    }
    for (RequestId id : ids) remove(r, id, false, wakes);
  }
  run(wakes);
}

Snapshot query(std::string_view scope) {
  Registry& r = registry();
  Snapshot s;
  std::string prefix = key(scope, "");
  std::lock_guard lock(r.mutex);
  for (auto it = r.queues.lower_bound(prefix); it != r.queues.end() && it->first.starts_with(prefix); ++it) {
    std::string name = it->first.substr(prefix.size());
    auto entry = [&](const Request& x) {
      auto c = x.client.lock();
      return Entry{name, x.mode, c ? c->client_id() : std::string()};
    };
    for (const Request& x : it->second.held) s.held.push_back(entry(x));
    for (const Request& x : it->second.waiting) s.pending.push_back(entry(x));
  }
  return s;
}

size_t count() {
  Registry& r = registry();
  std::lock_guard lock(r.mutex);
  return r.key_of.size();
}

}  // namespace js::locks
