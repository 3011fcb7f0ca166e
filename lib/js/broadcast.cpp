#include "js/broadcast.h"

#include <algorithm>
#include <map>
#include <unordered_map>
#include <utility>

namespace js::broadcast {
namespace {

struct Member {
  MemberId id;
  std::weak_ptr<Mailbox> box;
  const Mailbox* owner;
};

// Every group of the browser under one lock: it is held only to change a
// group or to read one, never while a script or a waker runs.
struct Registry {
  // Held through a whole post, so that every realm's mailbox receives the
  // group's posts in one order, whichever threads make them.
  std::mutex posting;
  std::mutex mutex;
  std::map<std::string, std::vector<Member>> groups;  // members in the order they joined
  std::unordered_map<MemberId, std::string> group_of;
  MemberId next = 0;
};

Registry& registry() {
  static Registry* r = new Registry;  // never destroyed: threads may outlive main's statics
  return *r;
}

void forget(Registry& r, MemberId id) {
  auto it = r.group_of.find(id);
  if (it == r.group_of.end()) return;
  auto group = r.groups.find(it->second);
  std::erase_if(group->second, [id](const Member& m) { return m.id == id; });
  if (group->second.empty()) r.groups.erase(group);
  r.group_of.erase(it);
}

using clone::CloneRecord;
namespace rec = clone::rec;

// A record is copied with a list of its own, as deep as it nests: each
// node is copied with its parts left empty, and the pairs of a part and the
// copy's place for it go on the list.
using Todo = std::vector<std::pair<const CloneRecord*, CloneRecord*>>;

void copy_list(const std::vector<CloneRecord>& from, std::vector<CloneRecord>& to, Todo& todo) {
  to.resize(from.size());
  for (size_t i = 0; i < from.size(); ++i) todo.emplace_back(&from[i], &to[i]);
}

void copy_properties(const std::vector<std::pair<std::string, CloneRecord>>& from,
                     std::vector<std::pair<std::string, CloneRecord>>& to, Todo& todo) {
  to.reserve(from.size());
  for (const auto& [key, value] : from) to.emplace_back(key, CloneRecord{});
  for (size_t i = 0; i < from.size(); ++i) todo.emplace_back(&from[i].second, &to[i].second);
}

clone::Boxed copy_boxed(const clone::Boxed& b, Todo& todo) {
  if (!b) return nullptr;
  auto out = std::make_unique<CloneRecord>();
  todo.emplace_back(b.get(), out.get());
  return out;
}

// The kinds made only of plain values copy as they are; the others hold
// records or owned blocks.
CloneRecord copy_one(const rec::Object& o, Todo& todo) {
  rec::Object out;
  copy_properties(o.properties, out.properties, todo);
  return {std::move(out)};
}
CloneRecord copy_one(const rec::Array& a, Todo& todo) {
  rec::Array out;
  out.indices = a.indices;
  out.length = a.length;
  out.sparse = a.sparse;
  copy_list(a.elements, out.elements, todo);
  copy_properties(a.properties, out.properties, todo);
  return {std::move(out)};
}
CloneRecord copy_one(const rec::Map& m, Todo& todo) {
  rec::Map out;
  out.entries.resize(m.entries.size());
  for (size_t i = 0; i < m.entries.size(); ++i) {
    todo.emplace_back(&m.entries[i].first, &out.entries[i].first);
    todo.emplace_back(&m.entries[i].second, &out.entries[i].second);
  }
  return {std::move(out)};
}
CloneRecord copy_one(const rec::Set& s, Todo& todo) {
  rec::Set out;
  copy_list(s.members, out.members, todo);
  return {std::move(out)};
}
CloneRecord copy_one(const rec::ArrayBuffer& b, Todo&) {
  rec::ArrayBuffer out{b.bytes, nullptr};
  if (b.moved && b.moved->block()) {
    const auto* bytes = static_cast<const uint8_t*>(b.moved->block());
    out.bytes.assign(bytes, bytes + b.moved->size());
  }
  return {std::move(out)};
}
CloneRecord copy_one(const rec::View& v, Todo& todo) {
  return {rec::View{v.kind, copy_boxed(v.buffer, todo), v.byte_offset, v.length}};
}
CloneRecord copy_one(const rec::ImageData& d, Todo& todo) {
  return {rec::ImageData{d.colour_space, copy_boxed(d.data, todo), d.width, d.height}};
}
CloneRecord copy_one(const rec::Boxed& b, Todo& todo) { return {rec::Boxed{copy_boxed(b.primitive, todo)}}; }
template <typename Plain>
CloneRecord copy_one(const Plain& p, Todo&) {
  return {p};
}

}  // namespace

// The places the list names stay put: a node's parts live in vectors and
// boxes that keep their addresses when the node is moved into its place.
CloneRecord copy_record(const CloneRecord& record) {
  CloneRecord out;
  Todo todo{{&record, &out}};
  while (!todo.empty()) {
    auto [from, to] = todo.back();
    todo.pop_back();
    *to = std::visit([&](const auto& v) { return copy_one(v, todo); }, from->v);
  }
  return out;
}

std::optional<Waker> Mailbox::enqueue(Delivery delivery) {
  std::lock_guard lock(mutex_);
  if (delivery.bytes > limit_ || bytes_ > limit_ - delivery.bytes) return std::nullopt;
  bytes_ += delivery.bytes;
  queue_.push_back(std::move(delivery));
  return waker_;
}

std::deque<Delivery> Mailbox::take_all() {
  std::lock_guard lock(mutex_);
  bytes_ = 0;
  return std::exchange(queue_, {});
}

bool Mailbox::pending() {
  std::lock_guard lock(mutex_);
  return !queue_.empty();
}

MemberId join(const std::shared_ptr<Mailbox>& box, std::string_view name) {
  std::string group = box->origin() + '\n' + std::string(name);
  Registry& r = registry();
  std::lock_guard lock(r.mutex);
  MemberId id = ++r.next;
  r.groups[group].push_back(Member{id, box, box.get()});
  r.group_of.emplace(id, std::move(group));
  return id;
}

void leave(MemberId id) {
  Registry& r = registry();
  std::lock_guard lock(r.mutex);
  forget(r, id);
}

void leave_all(const Mailbox& box) {
  Registry& r = registry();
  std::lock_guard lock(r.mutex);
  std::vector<MemberId> ids;
  for (const auto& [name, members] : r.groups) {
    for (const Member& m : members) {
      if (m.owner == &box) ids.push_back(m.id);
    }
  }
  for (MemberId id : ids) forget(r, id);
}

namespace {

// The realms with another member of the sender's group, in the order their
// first member joined, each with its members.
std::vector<std::pair<std::shared_ptr<Mailbox>, std::vector<MemberId>>> receivers(Registry& r, MemberId from) {
  std::vector<std::pair<std::shared_ptr<Mailbox>, std::vector<MemberId>>> to;
  std::lock_guard lock(r.mutex);
  auto it = r.group_of.find(from);
  if (it == r.group_of.end()) return to;
  for (const Member& m : r.groups[it->second]) {
    if (m.id == from) continue;
    auto box = m.box.lock();
    if (!box) continue;
    auto same = std::find_if(to.begin(), to.end(), [&](const auto& t) { return t.first == box; });
    if (same == to.end()) same = to.emplace(to.end(), std::move(box), std::vector<MemberId>{});
    same->second.push_back(m.id);
  }
  return to;
}

}  // namespace

void post(MemberId from, const CloneRecord& record) {
  Registry& r = registry();
  std::vector<Waker> wakes;
  {
    std::lock_guard posting(r.posting);
    for (auto& [box, members] : receivers(r, from)) {
      Delivery delivery{copy_record(record), std::move(members), clone::record_bytes(record)};
      if (auto wake = box->enqueue(std::move(delivery))) wakes.push_back(std::move(*wake));
    }
  }
  // Wakers run with no lock held.
  for (Waker& wake : wakes) {
    if (wake) wake();
  }
}

size_t count() {
  Registry& r = registry();
  std::lock_guard lock(r.mutex);
  return r.group_of.size();
}

}  // namespace js::broadcast
