#include <signal.h>

#include <thread>

#include "stop_on_interrupt.h"

namespace quorlet::cli {

// SIGINT and SIGTERM are blocked before any other thread exists, so every thread inherits the
// mask and only the waiter takes them.
struct StopOnInterrupt::Waiter {
  std::jthread thread;
};

StopOnInterrupt::StopOnInterrupt(std::function<void()> stop) : waiter_(std::make_unique<Waiter>()) {
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);
  waiter_->thread = std::jthread([stop = std::move(stop), signals](std::stop_token stopping) {
    int signal_number = 0;
    sigwait(&signals, &signal_number);
    if (!stopping.stop_requested()) stop();
  });
}

// The waiter is woken by a signal of its own.
StopOnInterrupt::~StopOnInterrupt() {
  waiter_->thread.request_stop();
  pthread_kill(waiter_->thread.native_handle(), SIGTERM);
}

}  // namespace quorlet::cli
