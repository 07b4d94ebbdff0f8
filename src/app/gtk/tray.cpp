#include "app/gtk/tray.h"

#include <libayatana-appindicator/app-indicator.h>

#include "core/log.h"

namespace quorlet::app {

namespace {

// Indicators have no tooltip of their own; hosts show the title instead.
constexpr const char* k_tooltip = "Quorlet \u2014 Ctrl+Shift+Space";

GtkWidget* add_item(GtkWidget* menu, const char* text, std::function<void()>* action) {
  GtkWidget* item = gtk_menu_item_new_with_label(text);
  g_signal_connect(item, "activate", G_CALLBACK(+[](GtkMenuItem*, gpointer data) {
                     const auto& run = *static_cast<std::function<void()>*>(data);
                     if (run) {
                       run();
                     } else {
                       log::warn(log::k_lib, "tray item without an action");
                     }
                   }),
                   action);
  gtk_menu_shell_append(GTK_MENU_SHELL(menu), item);
  return item;
}

}  // namespace

Tray::Tray(Actions actions, const std::filesystem::path& icon) : actions_(std::move(actions)) {
  // The indicator looks for its icon folder in GTK's icon theme path with a loop that reads
  // past the end of the path list when the folder is missing from it; put it there first.
  gtk_icon_theme_append_search_path(gtk_icon_theme_get_default(), icon.parent_path().c_str());
  AppIndicator* indicator = app_indicator_new_with_path("quorlet", icon.stem().c_str(),
                                                        APP_INDICATOR_CATEGORY_APPLICATION_STATUS,
                                                        icon.parent_path().c_str());
  indicator_ = G_OBJECT(indicator);

  GtkWidget* menu = gtk_menu_new();
  GtkWidget* open = add_item(menu, "Open Quorlet", &actions_.open);
  add_item(menu, "Start / stop recording", &actions_.toggle_recording);
  add_item(menu, "Quit Quorlet", &actions_.quit);
  gtk_widget_show_all(menu);

  app_indicator_set_icon_full(indicator, icon.stem().c_str(), "Quorlet");
  app_indicator_set_title(indicator, k_tooltip);
  app_indicator_set_menu(indicator, GTK_MENU(menu));
  app_indicator_set_secondary_activate_target(indicator, open);
  app_indicator_set_status(indicator, APP_INDICATOR_STATUS_ACTIVE);
}

Tray::~Tray() {
  g_object_unref(indicator_);
}

}  // namespace quorlet::app
