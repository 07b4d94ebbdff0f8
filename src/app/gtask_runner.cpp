/*
 * Carries work to a GLib thread and its outcome back in a heap-allocated Job: the worker stores
 * the outcome, then the task's callback passes it to done and deletes the Job.
 */
#include "app/gtask_runner.h"

#include <gio/gio.h>

#include <optional>

namespace quorlet::app {

namespace {

struct Job {
  std::function<Result<nlohmann::ordered_json>()> work;
  std::function<void(Result<nlohmann::ordered_json>)> done;
  std::optional<Result<nlohmann::ordered_json>> outcome;
};

}  // namespace

void GTaskRunner::run(std::function<Result<nlohmann::ordered_json>()> work,
                      std::function<void(Result<nlohmann::ordered_json>)> done) {
  auto* job = new Job{std::move(work), std::move(done), std::nullopt};
  GTask* task = g_task_new(
      nullptr, nullptr,
      [](GObject*, GAsyncResult*, gpointer data) {
        auto* finished = static_cast<Job*>(data);
        finished->done(std::move(*finished->outcome));
        delete finished;
      },
      job);
  // No destroy function is given, because the completion callback already deletes the job.
  g_task_set_task_data(task, job, nullptr);
  g_task_run_in_thread(task, [](GTask* running, gpointer, gpointer data, GCancellable*) {
    auto* job = static_cast<Job*>(data);
    job->outcome.emplace(job->work());
    g_task_return_boolean(running, TRUE);
  });
  // The running task holds its own reference, so the caller's can go.
  g_object_unref(task);
}

}  // namespace quorlet::app
