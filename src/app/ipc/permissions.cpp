/*
 * Decides whether a caller may run a command, by the command's full name and where the call comes
 * from. The main window's table is expanded once from plugin sets into names such as
 * "plugin:window|title", each with a grant for local pages in the window "main". check_call lets
 * names without the plugin prefix through to the program's dispatcher, then consults denials, then
 * looks for one grant that admits the caller. Whatever is not granted is refused, so a new plugin
 * command needs an entry in the sets before the page can call it.
 */
#include "app/ipc/permissions.hpp"

#include <fmt/format.h>

#include <array>

namespace doroze {
namespace {

// The views point at string literals, which last as long as the program; text built at run time
// must not be stored here.
struct PermissionSet {
  std::string_view plugin;
  std::vector<std::string_view> commands;
};

// The main window's permission sets, resolved to commands: the core default sets, three single
// window allowances, and the default sets of the dialog, shell, updater, process and
// window-state plugins; plus the text-file write (limited further by the save dialog's scope).
const std::vector<PermissionSet>& main_window_permissions() {
  static const std::vector<PermissionSet> sets = {
      {"app",
       {"bundle_type", "identifier", "name", "register_listener", "remove_listener", "version",
        "framework_version"}},
      {"dialog", {"ask", "confirm", "message", "open", "save"}},
      {"event", {"emit", "emit_to", "listen", "unlisten"}},
      {"image", {"from_bytes", "from_path", "new", "rgba", "size"}},
      {"menu",
       {"append",
        "create_default",
        "get",
        "insert",
        "is_checked",
        "is_enabled",
        "items",
        "new",
        "popup",
        "prepend",
        "remove",
        "remove_at",
        "set_accelerator",
        "set_as_app_menu",
        "set_as_help_menu_for_nsapp",
        "set_as_window_menu",
        "set_as_windows_menu_for_nsapp",
        "set_checked",
        "set_enabled",
        "set_icon",
        "set_text",
        "text"}},
      {"path",
       {"basename", "dirname", "extname", "is_absolute", "join", "normalize", "resolve",
        "resolve_directory"}},
      {"process", {"exit", "restart"}},
      {"resources", {"close"}},
      {"shell", {"open"}},
      {"tray",
       {"get_by_id", "new", "remove_by_id", "set_icon", "set_icon_as_template", "set_menu",
        "set_show_menu_on_left_click", "set_temp_dir_path", "set_title", "set_tooltip",
        "set_visible"}},
      {"updater", {"check", "download", "download_and_install", "install"}},
      {"webview",
       {"get_all_webviews", "internal_toggle_devtools", "webview_position", "webview_size"}},
      {"window",
       {"available_monitors",
        "current_monitor",
        "cursor_position",
        "get_all_windows",
        "inner_position",
        "inner_size",
        "internal_toggle_maximize",
        "is_always_on_top",
        "is_closable",
        "is_decorated",
        "is_enabled",
        "is_focused",
        "is_fullscreen",
        "is_maximizable",
        "is_maximized",
        "is_minimizable",
        "is_minimized",
        "is_resizable",
        "is_visible",
        "monitor_from_point",
        "outer_position",
        "outer_size",
        "primary_monitor",
        "scale_factor",
        "theme",
        "title",
        "center",
        "set_size",
        "start_dragging"}},
      {"window-state", {"filename", "restore_state", "save_window_state"}},
      {"fs", {"write_text_file"}},
  };
  return sets;
}

// The page's origin must fit first: a local grant admits only local pages, a remote one only other
// pages whose address matches its pattern. After that one matching label is enough, webview or
// window. The built-in grants list no webviews, so a local caller in "main" passes through the
// second loop. A grant with both lists empty admits nobody.
bool grant_admits(const CommandGrant& grant, const CallerContext& caller) {
  const bool context =
      grant.local ? caller.local_page
                  : !caller.local_page && label_matches(grant.remote_pattern, caller.page_url);
  if (!context) return false;
  for (const std::string& pattern : grant.webviews) {
    if (label_matches(pattern, caller.webview_label)) return true;
  }
  for (const std::string& pattern : grant.windows) {
    if (label_matches(pattern, caller.window_label)) return true;
  }
  return false;
}

}  // namespace

const CommandGrantTable& CommandGrantTable::main_window() {
  static const CommandGrantTable table = [] {
    CommandGrantTable built;
    for (const PermissionSet& set : main_window_permissions()) {
      for (std::string_view command : set.commands) {
        // The grant is local, so its empty remote pattern is not consulted.
        built.allow(
            fmt::format("plugin:{}|{}", set.plugin, command),
            CommandGrant{.local = true, .remote_pattern = {}, .windows = {"main"}, .webviews = {}});
      }
    }
    return built;
  }();
  return table;
}

void CommandGrantTable::allow(std::string full_name, CommandGrant grant) {
  // Grants for the same name add up, and a caller needs to satisfy just one of them.
  allowed_[std::move(full_name)].push_back(std::move(grant));
}

void CommandGrantTable::deny(std::string full_name, CommandGrant grant) {
  denied_[std::move(full_name)].push_back(std::move(grant));
}

// The result points into the table, so it is borrowed and must not outlive it; null means the name
// has no grants.
const std::vector<CommandGrant>* CommandGrantTable::grants_for(std::string_view full_name) const {
  const auto it = allowed_.find(full_name);
  return it == allowed_.end() ? nullptr : &it->second;
}

// "plugin:window|title" gives "window" and "title"; "plugin:window" gives an empty command; a name
// without the prefix gives nothing. The split is at the first bar, so "plugin:a|b|c" gives "a" and
// "b|c". Both parts are views into the given name, whose text must stay alive while they are used.
std::optional<PluginCommandName> split_plugin_command(std::string_view name) {
  constexpr std::string_view kPrefix = "plugin:";
  if (!name.starts_with(kPrefix)) return std::nullopt;
  name.remove_prefix(kPrefix.size());
  const std::size_t bar = name.find('|');
  if (bar == std::string_view::npos) return PluginCommandName{name, {}};
  return PluginCommandName{name.substr(0, bar), name.substr(bar + 1)};
}

// "?" stands for one character and "*" for a run that may be empty. With "ma*n" and "main", "ma"
// matches, the star first takes nothing, "n" fails against "i", so the star takes the "i" and "n"
// then matches the end.
bool label_matches(std::string_view pattern, std::string_view label) {
  // Iterative wildcard match with one backtrack point for the last "*".
  std::size_t p = 0, l = 0, star = std::string_view::npos, resume = 0;
  while (l < label.size()) {
    if (p < pattern.size() && (pattern[p] == '?' || pattern[p] == label[l])) {
      ++p;
      ++l;
    } else if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      // The star starts out empty; resume marks where the text after it is being tried.
      resume = l;
    } else if (star != std::string_view::npos) {
      p = star + 1;
      // After a mismatch the star takes one more character and the rest of the pattern is tried
      // again from there.
      l = ++resume;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  // The label is used up, so the pattern must be too: "main?" does not match "main".
  return p == pattern.size();
}

std::string not_allowed_text(std::string_view name) {
  return fmt::format("Command {} not allowed by ACL", name);
}

Result<CallRoute> check_call(const CommandGrantTable& table, std::string_view name,
                             const CallerContext& caller) {
  // The prefix alone decides this, so "plugin:window" without a bar is still held to the grants.
  if (!split_plugin_command(name)) return CallRoute::kProgramCommand;
  // Denials come before grants and are looked up by name alone, so they win whoever calls.
  if (table.is_denied(name)) return fail(not_allowed_text(name));
  if (const auto* grants = table.grants_for(name)) {
    for (const CommandGrant& grant : *grants) {
      if (grant_admits(grant, caller)) return CallRoute::kPluginCommand;
    }
  }
  // A denied, ungranted or nonexistent plugin command gets the same text.
  return fail(not_allowed_text(name));
}

}  // namespace doroze
