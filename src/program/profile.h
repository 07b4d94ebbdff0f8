#pragma once

// What a desktop form works on: the user's stores, the backend in use, the network and the
// browser.

#include "core/http_client.h"
#include "net/native_http_client.h"
#include "platform/url_opener.h"
#include "program/system_forms.h"
#include "stores/stores.h"
#include "supabase/backend.h"
#include "supabase/backend_config_file.h"

namespace quorlet::program {

struct Profile {
  stores::Stores& stores;
  const supabase::Backend& backend;
  const HttpClientFactory& http;
  platform::UrlOpener& browser;
  // The stores' folder, where the hotkeys find their bindings.
  const platform::AppDataDir& data_dir;
};

// backend.json in the system's place for it, else the build's backend.
supabase::BackendInUse backend_in_use();

// The running program's own profile: its data folder, backend.json (what is wrong with it and
// which backend serves go to the log) and the system's network client and browser.
class UserProfile {
 public:
  UserProfile();
  UserProfile(const UserProfile&) = delete;
  UserProfile& operator=(const UserProfile&) = delete;

  Profile profile() { return {stores_, backend_, http_, *system_.browser, *system_.data_dir}; }
  const supabase::Backend& backend() const { return backend_; }

 private:
  SystemForms system_;
  net::NativeHttpClientFactory http_;
  stores::Stores stores_;
  supabase::Backend backend_;
};

}  // namespace quorlet::program
