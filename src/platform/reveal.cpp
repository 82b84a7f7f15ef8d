#include "platform/reveal.hpp"

#include <gio/gio.h>

#include <memory>
#include <string>

namespace doroze {
namespace {

struct GErrorFree {
  void operator()(GError* error) const { g_error_free(error); }
};
using ErrorPtr = std::unique_ptr<GError, GErrorFree>;

struct GFreeChars {
  void operator()(gchar* text) const { g_free(text); }
};
using Chars = std::unique_ptr<gchar, GFreeChars>;

struct ObjectUnref {
  void operator()(gpointer object) const { g_object_unref(object); }
};
template <class T>
using Object = std::unique_ptr<T, ObjectUnref>;

struct VariantUnref {
  void operator()(GVariant* v) const { g_variant_unref(v); }
};

// A file manager can take a moment to start on first use (bus activation).
constexpr int kShowItemsTimeoutMs = 5000;

// A private connection for this one call, so that a session bus address that changes
// (tests, a desktop session restarted) is always honoured.
Result<void> show_items_over_dbus(const std::string& uri) {
  GError* raw = nullptr;
  Chars address(g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, &raw));
  ErrorPtr error(raw);
  if (!address) return fail(error ? error->message : "no session bus");

  raw = nullptr;
  Object<GDBusConnection> bus(g_dbus_connection_new_for_address_sync(
      address.get(),
      static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, &raw));
  error.reset(raw);
  if (!bus) return fail(error ? error->message : "cannot connect to the session bus");

  const gchar* uris[] = {uri.c_str(), nullptr};
  raw = nullptr;
  std::unique_ptr<GVariant, VariantUnref> reply(g_dbus_connection_call_sync(
      bus.get(), "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
      "org.freedesktop.FileManager1", "ShowItems", g_variant_new("(^ass)", uris, ""), nullptr,
      G_DBUS_CALL_FLAGS_NONE, kShowItemsTimeoutMs, nullptr, &raw));
  error.reset(raw);
  g_dbus_connection_close_sync(bus.get(), nullptr, nullptr);
  if (!reply) return fail(error ? error->message : "ShowItems failed");
  return {};
}

}  // namespace

Result<void> reveal_in_file_manager(const std::filesystem::path& path) {
  Object<GFile> file(g_file_new_for_path(path.c_str()));
  Chars uri(g_file_get_uri(file.get()));
  if (show_items_over_dbus(uri.get())) return {};

  // No file manager on the bus: open the folder that holds the file instead.
  Object<GFile> parent(g_file_get_parent(file.get()));
  Chars folder_uri(g_file_get_uri(parent ? parent.get() : file.get()));
  GError* raw = nullptr;
  const gboolean launched = g_app_info_launch_default_for_uri(folder_uri.get(), nullptr, &raw);
  ErrorPtr error(raw);
  if (!launched) return fail(error ? error->message : "no application opens folders");
  return {};
}

}  // namespace doroze
