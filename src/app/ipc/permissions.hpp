#pragma once
// Which commands the page may call. The program's own commands need no permission; a framework
// command ("plugin:<namespace>|<command>") runs only when a grant allows that exact command for
// the calling window and the kind of page that calls it.

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/framework/caller.hpp"
#include "support/result.hpp"

namespace doroze {

// One allowance of one command.
struct CommandGrant {
  bool local = true;           // for the application's own pages
  std::string remote_pattern;  // else: the page addresses it admits (a label-style pattern)
  std::vector<std::string> windows;
  std::vector<std::string> webviews;
};

class CommandGrantTable {
 public:
  // The resolved grant of the main window: every command of its permission sets, for window
  // "main" and local pages only.
  static const CommandGrantTable& main_window();

  void allow(std::string full_name, CommandGrant grant);
  void deny(std::string full_name, CommandGrant grant);

  const std::map<std::string, std::vector<CommandGrant>, std::less<>>& allowed() const {
    return allowed_;
  }
  bool is_denied(std::string_view full_name) const { return denied_.contains(full_name); }
  const std::vector<CommandGrant>* grants_for(std::string_view full_name) const;

 private:
  std::map<std::string, std::vector<CommandGrant>, std::less<>> allowed_;
  std::map<std::string, std::vector<CommandGrant>, std::less<>> denied_;
};

struct PluginCommandName {
  std::string_view plugin;   // namespace: "window"
  std::string_view command;  // "set_size"
};

// Splits "plugin:<namespace>|<command>" at the first "|"; nothing for any other name.
std::optional<PluginCommandName> split_plugin_command(std::string_view name);

// Matches a label against a pattern where "*" stands for any run of characters and "?" for
// one; without wildcards only the exact label matches.
bool label_matches(std::string_view pattern, std::string_view label);

enum class CallRoute {
  kProgramCommand,  // goes to the command dispatcher
  kPluginCommand,   // goes to the framework command of that name
};

std::string not_allowed_text(std::string_view name);

// Decides a call before any command code runs; refuses with "Command {} not allowed by ACL".
Result<CallRoute> check_call(const CommandGrantTable& table, std::string_view name,
                             const CallerContext& caller);

}  // namespace doroze
