// A realm's dedicated workers: starting one on a thread of its own, the table
// of running ones, their termination, and the delivery of what they send.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/result.h"
#include "base/thread.h"
#include "js/port_messages.h"
#include "js/worker_thread.h"

namespace js {

class RealmState;

namespace worker {

// The most workers one realm runs at once, and the deepest a worker may be
// nested and still start one.
inline constexpr size_t kMaxWorkersPerRealm = 32;
inline constexpr uint32_t kMaxStartingDepth = 2;
// How long a realm's teardown waits for all its worker threads together.
inline constexpr std::chrono::seconds kTeardownWait{2};

struct WorkerHandle {
  std::shared_ptr<Inbox> inbox;
  std::shared_ptr<DoneChannel> done;
  std::shared_ptr<std::atomic<bool>> terminate;
  std::shared_ptr<Activity> activity;
  std::shared_ptr<QueueBytes> bytes;
  base::Thread thread;

  bool ended() const { return done->is_closed(); }
  // Sets the flag first (a worker running script stops at its next
  // interrupt poll), then tells a waiting worker.
  void stop();
};

class WorkerTable {
 public:
  // `activity`: the count of the page's tree of workers this realm is in.
  explicit WorkerTable(std::shared_ptr<Activity> activity);
  ~WorkerTable();
  WorkerTable(const WorkerTable&) = delete;
  WorkerTable& operator=(const WorkerTable&) = delete;

  std::shared_ptr<Activity> activity;
  std::shared_ptr<MessageQueue> queue;
  std::shared_ptr<std::atomic<uint32_t>> live_threads;
  std::map<int32_t, WorkerHandle> table;
  std::vector<WorkerHandle> retired;
  bool torn_down = false;

  // Joins the retired workers whose threads have ended.
  void reap();
  // Takes the worker out of the table and stops it; an unknown id does nothing.
  void terminate(int32_t id);
  // Stops every worker and waits for their threads, all of them together no
  // longer than kTeardownWait; the ones still running are left to end alone.
  // Within a TeardownBatch the waiting is the batch's.
  void terminate_all();
  // Whether a worker of the tree has work in hand, or a message is on its way.
  bool busy() const { return activity->load() > 0; }
};

// Realms torn down together on one thread (a tab's page with its frames,
// every tab of an exiting browser): while a batch is open, each table torn
// down stops its workers at once and hands them to the batch, which waits
// for all of them against one deadline when it closes. So ten frames whose
// workers are slow to stop cost one wait, not ten in turn.
class TeardownBatch {
 public:
  TeardownBatch();
  ~TeardownBatch();
  TeardownBatch(const TeardownBatch&) = delete;
  TeardownBatch& operator=(const TeardownBatch&) = delete;

  // The batch open on this thread, if any (the innermost one).
  static TeardownBatch* current();
  // Takes workers already told to stop; the first ones start the deadline.
  void take(std::vector<WorkerHandle> stopped);

 private:
  TeardownBatch* outer_;
  std::vector<WorkerHandle> stopped_;
  std::optional<Clock::time_point> deadline_;
};

// What a script asks to start.
struct StartRequest {
  std::string url;
  bool module = false;
  std::string name;
  std::optional<std::string> source;
};

// Starts a worker of `realm`: its id, or the "Name: text" error to throw.
base::Result<int32_t> start_worker(RealmState& realm, StartRequest request);

// Sends a message to a worker of the realm; dropped for an unknown id.
// False, with the message left with the caller, when the messages already
// waiting for the worker leave no room for it.
bool post_to_worker(RealmState& realm, int32_t id, messages::Outgoing& message);

// Hands what the realm's workers sent to its scripts; run once per pump turn.
void deliver_from_worker(RealmState& realm);

// The bytes and type of the blob the realm registered under the blob: URL
// text `url` (URL.createObjectURL); no blob when it holds none (never made
// there, or revoked). A worker of the realm asks for its blobs this way.
BlobData registered_blob(RealmState& realm, const std::string& url);

}  // namespace worker
}  // namespace js
