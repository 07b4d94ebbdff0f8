/*
 * Assembles the running program's profile and picks its backend, logging which one serves; a
 * problem with backend.json is logged and does not stop the start.
 */
#include "program/profile.h"

#include "core/log.h"

namespace quorlet::program {

namespace {

supabase::BackendConfig logged_backend() {
  auto in_use = backend_in_use();
  if (in_use.problem) log::error(log::k_lib, "{}", *in_use.problem);
  log::info(log::k_lib, "backend {} ({})", in_use.config.base_url,
            in_use.file ? in_use.file->string() : "built in");
  return std::move(in_use.config);
}

}  // namespace

supabase::BackendInUse backend_in_use() {
  return supabase::load_backend_config(backend_config_directory(),
                                       supabase::built_in_backend_config());
}

// Members are built in the order the class declares them: stores_ borrows from system_ and
// backend_ takes http_, so those must stay declared first.
UserProfile::UserProfile()
    : system_(system_forms()),
      stores_(*system_.data_dir, *system_.protector, *system_.autostart),
      backend_{logged_backend(), http_} {}

}  // namespace quorlet::program
