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

clone::Boxed copy_boxed(const clone::Boxed& b) {
  return b ? std::make_unique<CloneRecord>(copy_record(*b)) : nullptr;
}

std::vector<CloneRecord> copy_list(const std::vector<CloneRecord>& list) {
  std::vector<CloneRecord> out;
  out.reserve(list.size());
  for (const CloneRecord& r : list) out.push_back(copy_record(r));
  return out;
}

std::vector<std::pair<std::string, CloneRecord>> copy_properties(
    const std::vector<std::pair<std::string, CloneRecord>>& list) {
  std::vector<std::pair<std::string, CloneRecord>> out;
  out.reserve(list.size());
  for (const auto& [key, value] : list) out.emplace_back(key, copy_record(value));
  return out;
}

// The kinds made only of plain values copy as they are; the others hold
// records or owned blocks.
CloneRecord copy_one(const rec::Object& o) {
  rec::Object out;
  out.properties = copy_properties(o.properties);
  return {std::move(out)};
}
CloneRecord copy_one(const rec::Array& a) {
  rec::Array out;
  out.elements = copy_list(a.elements);
  out.properties = copy_properties(a.properties);
  return {std::move(out)};
}
CloneRecord copy_one(const rec::Map& m) {
  rec::Map out;
  for (const auto& [k, v] : m.entries) out.entries.emplace_back(copy_record(k), copy_record(v));
  return {std::move(out)};
}
CloneRecord copy_one(const rec::Set& s) { return {rec::Set{copy_list(s.members)}}; }
CloneRecord copy_one(const rec::ArrayBuffer& b) {
  rec::ArrayBuffer out{b.bytes, nullptr};
  if (b.moved && b.moved->block()) {
    const auto* bytes = static_cast<const uint8_t*>(b.moved->block());
    out.bytes.assign(bytes, bytes + b.moved->size());
  }
  return {std::move(out)};
}
CloneRecord copy_one(const rec::View& v) {
  return {rec::View{v.kind, copy_boxed(v.buffer), v.byte_offset, v.length}};
}
CloneRecord copy_one(const rec::ImageData& d) {
  return {rec::ImageData{d.colour_space, copy_boxed(d.data), d.width, d.height}};
}
CloneRecord copy_one(const rec::Boxed& b) { return {rec::Boxed{copy_boxed(b.primitive)}}; }
template <typename Plain>
CloneRecord copy_one(const Plain& p) {
  return {p};
}

}  // namespace

CloneRecord copy_record(const CloneRecord& record) {
  return std::visit([](const auto& v) { return copy_one(v); }, record.v);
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
