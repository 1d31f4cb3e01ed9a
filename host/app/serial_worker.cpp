#include "app/serial_worker.hpp"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace corvane {

// Shared with the thread, so a thread left behind at exit still finds it.
struct SerialWorker::State {
  std::mutex mu;
  std::condition_variable wake;
  std::condition_variable idleChanged;
  std::deque<std::function<void()>> jobs;
  bool stopping = false;
  bool idle = true;
  std::thread thread;
};

namespace {

void runJobs(const std::shared_ptr<SerialWorker::State>& state) {
  std::unique_lock lock(state->mu);
  for (;;) {
    state->wake.wait(lock, [&] { return state->stopping || !state->jobs.empty(); });
    if (state->stopping) break;
    auto job = std::move(state->jobs.front());
    state->jobs.pop_front();
    state->idle = false;
    lock.unlock();
    job();
    job = nullptr;
    lock.lock();
    state->idle = true;
    state->idleChanged.notify_all();
  }
}

}  // namespace

SerialWorker::SerialWorker() : state_(std::make_shared<State>()) {
  state_->thread = std::thread([state = state_] { runJobs(state); });
}

SerialWorker::~SerialWorker() {
  std::unique_lock lock(state_->mu);
  state_->stopping = true;
  state_->jobs.clear();
  state_->wake.notify_all();
  const bool finished =
      state_->idleChanged.wait_for(lock, std::chrono::seconds(1), [&] { return state_->idle; });
  lock.unlock();
  if (finished)
    state_->thread.join();
  else
    state_->thread.detach();
}

void SerialWorker::post(std::function<void()> job) {
  std::lock_guard lock(state_->mu);
  if (state_->stopping) return;
  state_->jobs.push_back(std::move(job));
  state_->wake.notify_one();
}

}  // namespace corvane
