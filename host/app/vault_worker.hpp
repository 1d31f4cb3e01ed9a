#pragma once
// Runs credential vault calls on a thread of their own, one at a time in the
// order they were posted. A Secret Service that never answers holds a call
// for its D-Bus time-out (~25 s); here that stalls only the vault, never the
// UI thread, the pill or the hotkeys.
#include <functional>
#include <memory>

namespace corvane {

class VaultWorker {
 public:
  VaultWorker();
  // Drops the jobs not yet started; waits for the running one for up to a
  // second, then leaves it behind: the process is ending and must not hang
  // on the vault. A job left behind must reach nothing of its poster's
  // without checking that it still exists.
  ~VaultWorker();
  VaultWorker(const VaultWorker&) = delete;
  VaultWorker& operator=(const VaultWorker&) = delete;

  // Any thread. The job runs on the vault thread.
  void post(std::function<void()> job);

  // Shared with the thread (internal).
  struct State;

 private:
  std::shared_ptr<State> state_;
};

}  // namespace corvane
