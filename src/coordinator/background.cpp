#include "coordinator/background.h"

#include <thread>

namespace quorlet::coordinator {

void DetachedThreads::run(std::function<void()> task) {
  std::thread(std::move(task)).detach();
}

void DetachedThreads::run_after(std::chrono::milliseconds delay, std::function<void()> task) {
  std::thread([delay, task = std::move(task)] {
    std::this_thread::sleep_for(delay);
    task();
  }).detach();
}

}  // namespace quorlet::coordinator
