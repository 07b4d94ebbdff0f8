// A window with one text field: the application that the paste and copy tests type into.
//   quorlet-test-text-window TEXT [select|caret]
// starts with TEXT in the field, all of it selected or with the caret at its end, prints
// "window <X id>" once the window is on screen, "text <hex of UTF-8>" whenever the field
// changes and "key <GDK key name>" for every key pressed in it.

#include <gdk/gdkx.h>
#include <gtk/gtk.h>

#include <cstdio>
#include <cstring>

namespace {

void print_text(GtkEditable* field, gpointer) {
  const char* text = gtk_entry_get_text(GTK_ENTRY(field));
  std::printf("text ");
  for (const char* c = text; *c; ++c)
    std::printf("%02x", static_cast<unsigned char>(*c));
  std::printf("\n");
  std::fflush(stdout);
}

// Only reports the key: the field still handles it.
gboolean print_key(GtkWidget*, GdkEventKey* event, gpointer) {
  const char* name = gdk_keyval_name(event->keyval);
  std::printf("key %s\n", name ? name : "?");
  std::fflush(stdout);
  return FALSE;
}

struct Setup {
  GtkWidget* field;
  bool select;
};

gboolean on_mapped(GtkWidget* window, GdkEvent*, gpointer data) {
  const auto* setup = static_cast<const Setup*>(data);
  gtk_widget_grab_focus(setup->field);
  if (setup->select) {
    gtk_editable_select_region(GTK_EDITABLE(setup->field), 0, -1);
  } else {
    gtk_editable_set_position(GTK_EDITABLE(setup->field), -1);
  }
  std::printf("window %lu\n", gdk_x11_window_get_xid(gtk_widget_get_window(window)));
  std::fflush(stdout);
  return FALSE;
}

}  // namespace

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  Setup setup{gtk_entry_new(), !(argc > 2 && std::strcmp(argv[2], "caret") == 0)};
  gtk_entry_set_text(GTK_ENTRY(setup.field), argc > 1 ? argv[1] : "");

  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 400, 60);
  gtk_container_add(GTK_CONTAINER(window), setup.field);
  g_signal_connect(setup.field, "changed", G_CALLBACK(print_text), nullptr);
  g_signal_connect(window, "key-press-event", G_CALLBACK(print_key), nullptr);
  g_signal_connect(window, "map-event", G_CALLBACK(on_mapped), &setup);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}
