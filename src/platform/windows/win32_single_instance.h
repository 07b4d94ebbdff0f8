#pragma once

#include <string>

#include "platform/single_instance.h"

namespace quorlet::platform {

// Owns a named mutex: the system closes it when the process ends, however it ends, so a killed
// instance never blocks the next start. The handle is not inherited by programs started later.
class Win32SingleInstance final : public SingleInstance {
 public:
  // The program's own name, in the namespace all logon sessions share; tests pass others.
  static constexpr const wchar_t* k_name = L"Global\\Quorlet.Windows.SingleInstance";

  explicit Win32SingleInstance(std::wstring name = k_name);
  ~Win32SingleInstance() override;
  Win32SingleInstance(const Win32SingleInstance&) = delete;
  Win32SingleInstance& operator=(const Win32SingleInstance&) = delete;

  // False too when the name cannot be opened at all, such as another user's instance holding
  // it.
  bool acquire() override;
  // The mutex carries no messages: `quorlet --action` is not offered on Windows yet.
  Result<void> hand_over(DesktopAction action) override;
  ActionSource* handed_over_actions() override { return nullptr; }

 private:
  std::wstring name_;
  void* mutex_ = nullptr;
};

}  // namespace quorlet::platform
