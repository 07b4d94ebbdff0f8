#pragma once

// A signed-out user profile in a private temporary data directory, with its token store.

#include "platform/fake/fake_app_data_dir.h"
#include "platform/fake/fake_secret_protector.h"
#include "stores/token_store.h"
#include "support/temp_dir.h"

namespace quorlet::testing {

struct Profile {
  TempDir dir;
  platform::FakeAppDataDir data_dir{dir.path()};
  platform::FakeSecretProtector protector;
  stores::TokenStore tokens{data_dir, protector};

  void sign_in(const std::string& access, const std::string& refresh, const std::string& email) {
    (void)tokens.save_secret("access_token", access);
    (void)tokens.save_secret("refresh_token", refresh);
    (void)tokens.save_secret("email", email);
  }
};

}  // namespace quorlet::testing
