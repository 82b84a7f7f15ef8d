#include "platform/gtk/reveal.hpp"

#include <fmt/format.h>
#include <gio/gio.h>
#include <sys/stat.h>

#include <cerrno>
#include <string>

#include "platform/gtk/glib_handles.hpp"
#include "support/files.hpp"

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
  // A relative path would count from wherever the program was started.
  if (holds_nul(path.native())) return fail(os_error(EINVAL));
  if (!path.is_absolute()) return fail(fmt::format("not an absolute path: {}", path.string()));
  const auto file = GRef<GFile>::adopt(g_file_new_for_path(path.c_str()));
  GChars uri(g_file_get_uri(file.get()));
  auto shown = show_items_over_dbus(uri.get());
  if (shown) return {};

  // No file manager on the bus: open the folder that holds the file instead, and only a folder
  // (the default handler of a file would run or open that file).
  const auto parent = GRef<GFile>::adopt(g_file_get_parent(file.get()));
  if (!parent) return shown;
  GChars folder_path(g_file_get_path(parent.get()));
  struct stat st {};
  if (!folder_path || ::stat(folder_path.get(), &st) != 0 || !S_ISDIR(st.st_mode)) return shown;
  GChars folder_uri(g_file_get_uri(parent.get()));
  GError* raw = nullptr;
  const gboolean launched = g_app_info_launch_default_for_uri(folder_uri.get(), nullptr, &raw);
  GErrorPtr error(raw);
  if (!launched) return fail(error ? error->message : "no application opens folders");
  return {};
}

}  // namespace doroze
