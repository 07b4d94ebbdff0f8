#pragma once

#include <string>
#include <vector>

#include "core/http_client.h"
#include "platform/url_opener.h"
#include "stores/stores.h"
#include "supabase/backend.h"

namespace quorlet::cli {

// `quorlet-cli serve-ui [OPTIONS]`: the pages in a web browser against the real core, through
// the desktop program's own command bridge. Runs until SIGINT or SIGTERM; returns the exit
// status.
int serve_ui(std::vector<std::string> args, stores::Stores& stores,
             const supabase::Backend& backend, const HttpClientFactory& http,
             platform::UrlOpener& browser);

}  // namespace quorlet::cli
