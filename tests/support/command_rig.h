#pragma once

// The command table over in-memory platform objects, real stores in a temporary folder and a
// scripted HTTP client: what the page commands see, without a machine or a network.

#include <string_view>

#include "commands/commands.h"
#include "platform/fake/fake_app_data_dir.h"
#include "platform/fake/fake_autostart.h"
#include "platform/fake/fake_secret_protector.h"
#include "platform/fake/fake_url_opener.h"
#include "support/fake_http.h"
#include "support/temp_dir.h"

namespace quorlet::testing {

struct CommandRig {
  commands::CommandResult invoke(std::string_view name, std::string_view arguments = "{}") {
    return dispatcher.invoke(name, nlohmann::json::parse(arguments));
  }

  TempDir dir;
  platform::FakeAppDataDir data_dir{dir.path()};
  platform::FakeSecretProtector protector;
  platform::FakeAutostart autostart;
  stores::Stores stores{data_dir, protector, autostart};
  FakeHttp http;
  supabase::Backend backend{{"http://backend.test", "anon"}, http};
  platform::FakeUrlOpener browser;
  commands::CommandContext context{stores, backend, browser};
  commands::Dispatcher dispatcher = [this] {
    commands::Dispatcher d;
    commands::register_commands(d, context);
    return d;
  }();
};

}  // namespace quorlet::testing
