/*
 * Runs work on GLib threads while counting it in running_, guarded by mutex_, so that
 * wait_until_idle can block until the count is zero. A Job carries the closures and the outcome to
 * the worker and back to the callback that deletes it.
 */
#include "app/gtk/gtask_runner.h"

#include <gio/gio.h>

#include <optional>

namespace quorlet::app {

namespace {

struct Job {
  GTaskRunner* runner;
  std::function<Result<nlohmann::ordered_json>()> work;
  std::function<void(Result<nlohmann::ordered_json>)> done;
  std::optional<Result<nlohmann::ordered_json>> outcome;
};

}  // namespace

void GTaskRunner::run(std::function<Result<nlohmann::ordered_json>()> work,
                      std::function<void(Result<nlohmann::ordered_json>)> done) {
  {
    // Counted before the task starts, so a wait right after run() cannot miss it.
    std::lock_guard lock(mutex_);
    ++running_;
  }
  auto* job = new Job{this, std::move(work), std::move(done), std::nullopt};
  GTask* task = g_task_new(
      nullptr, nullptr,
      [](GObject*, GAsyncResult*, gpointer data) {
        auto* finished = static_cast<Job*>(data);
        finished->done(std::move(*finished->outcome));
        delete finished;
      },
      job);
  g_task_set_task_data(task, job, nullptr);
  g_task_run_in_thread(task, [](GTask* running, gpointer, gpointer data, GCancellable*) {
    auto* job = static_cast<Job*>(data);
    job->outcome.emplace(job->work());
    // Comes before the task returns: idle means that no work runs, not that done was called.
    job->runner->work_finished();
    g_task_return_boolean(running, TRUE);
  });
  g_object_unref(task);
}

void GTaskRunner::work_finished() {
  std::lock_guard lock(mutex_);
  if (--running_ == 0) idle_.notify_all();
}

void GTaskRunner::wait_until_idle() {
  std::unique_lock lock(mutex_);
  idle_.wait(lock, [this] { return running_ == 0; });
}

}  // namespace quorlet::app
