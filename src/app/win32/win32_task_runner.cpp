/*
 * Each piece of work travels as a heap-allocated job from run to a thread pool callback and on to
 * finish, which posts the completion to the UI queue and then lowers the count of running work.
 * The mutex guards that count, and wait_until_idle sleeps until it is zero. The callback reaches
 * back through a raw pointer, so the runner must outlive its jobs.
 */
#include "app/win32/win32_task_runner.h"

#include <memory>

namespace quorlet::app {

struct Win32TaskRunner::Job {
  Win32TaskRunner* runner;
  std::function<Result<nlohmann::ordered_json>()> work;
  std::function<void(Result<nlohmann::ordered_json>)> done;
};

namespace {

void CALLBACK run_job(PTP_CALLBACK_INSTANCE, void* context) {
  std::unique_ptr<Win32TaskRunner::Job> job(static_cast<Win32TaskRunner::Job*>(context));
  auto outcome = std::make_shared<Result<nlohmann::ordered_json>>(job->work());
  // The answer is handed over before the work counts as finished, so that it is queued before
  // wait_until_idle lets the program go on to tear down.
  job->runner->finish(std::move(job->done), std::move(outcome));
}

}  // namespace

void Win32TaskRunner::run(std::function<Result<nlohmann::ordered_json>()> work,
                          std::function<void(Result<nlohmann::ordered_json>)> done) {
  {
    std::lock_guard lock(mutex_);
    // Counted before submission: a quick job could otherwise finish first and take the count to
    // -1.
    ++running_;
  }
  auto* job = new Job{this, std::move(work), std::move(done)};
  // Once accepted, the job belongs to the callback and may already be gone. A refused job is
  // reclaimed here, and its completion still gets an error through the UI queue.
  if (!::TrySubmitThreadpoolCallback(&run_job, job, nullptr)) {
    const auto error = ::GetLastError();
    std::unique_ptr<Job> refused(job);
    finish(std::move(refused->done),
           std::make_shared<Result<nlohmann::ordered_json>>(
               Error{"no worker thread could be started (error " + std::to_string(error) + ")"}));
  }
}

void Win32TaskRunner::finish(std::function<void(Result<nlohmann::ordered_json>)> done,
                             std::shared_ptr<Result<nlohmann::ordered_json>> outcome) {
  ui_.post([done = std::move(done), outcome] { done(std::move(*outcome)); });
  std::lock_guard lock(mutex_);
  if (--running_ == 0) idle_.notify_all();
}

void Win32TaskRunner::wait_until_idle() {
  std::unique_lock lock(mutex_);
  idle_.wait(lock, [this] { return running_ == 0; });
}

}  // namespace quorlet::app
