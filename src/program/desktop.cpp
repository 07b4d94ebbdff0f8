/*
 * Joins the core, the updater, the page bridge and the hotkeys into one running desktop and takes
 * them down in order. Page messages enter through the bridge, while tray clicks and hotkeys reach
 * the coordinator without it. Shutdown first stops whatever can start new work, and only then
 * waits for the work in progress.
 */
#include "program/desktop.h"

#include "app/bridge/command_table.h"
#include "app/bridge/main_window.h"
#include "program/hotkey_actions.h"
#include "updates/update_commands.h"

namespace quorlet::program {

Updates system_updates() {
  // The system's own installer always exists.
  auto installer = package_installer();
  return {updates::built_in_update_config(), std::move(*installer), update_downloads()};
}

// Members are initialised in the order the class declares them. The later ones read `form_`,
// `devices_` and `updates_` rather than the parameters, which have been moved from by then.
Desktop::Desktop(Form form, Devices devices, const Profile& profile, Updates updates)
    : form_(std::move(form)),
      devices_(std::move(devices)),
      core_(form_.shell, devices_, profile),
      updates_(std::move(updates)),
      updater_(updates_.config, std::string(updates::running_version()), profile.http,
               *updates_.installer, updates_.downloads),
      bridge_(app::command_table(core_.dispatcher), form_.workers, form_.shell, profile.browser,
              form_.to_page),
      bindings_(profile.data_dir),
      hotkeys_([this] { return bindings_.read(); },
               hotkey_actions(core_.coordinator, core_.ask_services)) {
  updates::register_update_commands(core_.dispatcher, updater_, form_.shell);
}

Desktop::~Desktop() {
  // The sources stop before the wait for the workers; otherwise a key press could start new work
  // just after the workers were found idle.
  core_.coordinator->shut_down();
  if (devices_.keys) devices_.keys->stop();
  if (devices_.actions) devices_.actions->stop();
  // Set only when listening on this source did start, so nothing is stopped that never ran.
  if (handed_over_) handed_over_->stop();
  form_.workers.wait_until_idle();
  core_.background.shut_down();
}

void Desktop::receive(std::string_view label, std::string_view message) {
  bridge_.receive(label, message);
}

app::TrayActions Desktop::tray_actions() {
  return {.open = [&shell = form_.shell] { app::open_main_window(shell); },
          // Opening the microphone takes up to 750 ms: not on the window thread.
          .toggle_recording =
              [&workers = form_.workers, coordinator = core_.coordinator] {
                // The tray has no page waiting for an answer, so the task returns null and the
                // completion callback ignores the result. The task holds its own shared pointer,
                // which keeps the coordinator alive while it runs.
                workers.run(
                    [coordinator]() -> Result<nlohmann::ordered_json> {
                      coordinator->toggle_dictation(coordinator::DictationMode::Transcribe);
                      return nlohmann::ordered_json(nullptr);
                    },
                    [](Result<nlohmann::ordered_json>) {});
              },
          .quit = [&shell = form_.shell] { shell.exit(0); }};
}

// Each source is optional and is started independently, so one that is absent or fails does not
// hold back the next.
void Desktop::listen_to_hotkeys(platform::ActionSource* handed_over) {
  if (devices_.keys) hotkey::start_listening(*devices_.keys, hotkeys_);
  if (devices_.actions) hotkey::start_listening(*devices_.actions, hotkeys_);
  if (handed_over && hotkey::start_listening(*handed_over, hotkeys_)) handed_over_ = handed_over;
}

}  // namespace quorlet::program
