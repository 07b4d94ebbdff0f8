#pragma once

// All the stores of one data directory. Each change of a store file holds a lock file beside
// it, so changes made through any instance, in any process, never overlap.

#include "platform/app_data_dir.h"
#include "platform/autostart.h"
#include "platform/secret_protector.h"
#include "stores/history.h"
#include "stores/notes.h"
#include "stores/settings.h"
#include "stores/snippets.h"
#include "stores/token_store.h"

namespace quorlet::stores {

struct Stores {
  Stores(const platform::AppDataDir& data_dir, platform::SecretProtector& protector,
         platform::Autostart& autostart)
      : settings(data_dir, protector, autostart),
        history(data_dir),
        notes(data_dir),
        snippets(data_dir),
        tokens(data_dir, protector) {}

  SettingsStore settings;
  HistoryStore history;
  NotesStore notes;
  SnippetStore snippets;
  TokenStore tokens;
};

}  // namespace quorlet::stores
