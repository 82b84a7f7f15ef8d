#include "platform/reveal.hpp"

#include <gio/gio.h>

#include <string>

#include "platform/glib_handles.hpp"

namespace doroze {
namespace {

// A file manager can take a moment to start on first use (bus activation).
constexpr int kShowItemsTimeoutMs = 5000;

// A private connection for this one call, so that a session bus address that changes
// (tests, a desktop session restarted) is always honoured.
Result<void> show_items_over_dbus(const std::string& uri) {
  GError* raw = nullptr;
  GChars address(g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, &raw));
  GErrorPtr error(raw);
  if (!address) return fail(error ? error->message : "no session bus");

  raw = nullptr;
  const auto bus = GRef<GDBusConnection>::adopt(g_dbus_connection_new_for_address_sync(
      address.get(),
      static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, &raw));
  error.reset(raw);
  if (!bus) return fail(error ? error->message : "cannot connect to the session bus");

  const gchar* uris[] = {uri.c_str(), nullptr};
  raw = nullptr;
  const auto reply = GVariantRef::adopt(g_dbus_connection_call_sync(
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
  const auto file = GRef<GFile>::adopt(g_file_new_for_path(path.c_str()));
  GChars uri(g_file_get_uri(file.get()));
  if (show_items_over_dbus(uri.get())) return {};

  // No file manager on the bus: open the folder that holds the file instead.
  const auto parent = GRef<GFile>::adopt(g_file_get_parent(file.get()));
  GChars folder_uri(g_file_get_uri(parent ? parent.get() : file.get()));
  GError* raw = nullptr;
  const gboolean launched = g_app_info_launch_default_for_uri(folder_uri.get(), nullptr, &raw);
  GErrorPtr error(raw);
  if (!launched) return fail(error ? error->message : "no application opens folders");
  return {};
}

}  // namespace doroze
