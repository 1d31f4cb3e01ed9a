#pragma once
// Runs jobs on a thread of their own, one at a time in the order they were
// posted: the credential vault's calls (a Secret Service that never answers
// holds a call for its D-Bus time-out, ~25 s, and stalls only the vault,
// never the UI thread, the pill or the hotkeys) and the store files' writes.
#include <functional>
#include <memory>

namespace corvane {

class SerialWorker {
 public:
  SerialWorker();
  // Drops the jobs not yet started; waits for the running one for up to a
  // second, then leaves it behind: the process is ending and must not hang
  // on the vault. A job left behind must reach nothing of its poster's
  // without checking that it still exists.
  ~SerialWorker();
  SerialWorker(const SerialWorker&) = delete;
  SerialWorker& operator=(const SerialWorker&) = delete;

  // Any thread. The job runs on the worker's thread.
  void post(std::function<void()> job);

  // Shared with the thread (internal).
  struct State;

 private:
  std::shared_ptr<State> state_;
};

}  // namespace corvane
