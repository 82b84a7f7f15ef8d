#include "app/framework/framework_commands.hpp"

#include <fmt/format.h>

#include <atomic>
#include <filesystem>

#include "app/framework/shell_open.hpp"
#include "app/window/window_queries.hpp"
#include "support/codec.hpp"
#include "support/files.hpp"
#include "support/identity.hpp"

namespace doroze {
namespace {

// The value under `key`, read by its codec; `refused` names what it must be.
template <class T>
Result<T> typed_arg(const Json& args, std::string_view key, std::string_view refused) {
  if (!args.is_object()) return fail(fmt::format("missing argument `{}`", key));
  const auto it = args.find(key);
  T value{};
  if (it == args.end() || Codec<T>::read(*it, value)) {
    return fail(fmt::format("argument `{}` must be {}", key, refused));
  }
  return value;
}

Result<std::string> text_arg(const Json& args, std::string_view key) {
  return typed_arg<std::string>(args, key, "a string");
}

// A finite number.
Result<double> number_arg(const Json& args, std::string_view key) {
  return typed_arg<double>(args, key, "a number");
}

const Json& options_of(const Json& args) {
  static const Json kEmpty = Json::object();
  if (args.is_object()) {
    const auto it = args.find("options");
    if (it != args.end() && it->is_object()) return *it;
  }
  return kEmpty;
}

std::string string_or_empty(const Json& object, std::string_view key) {
  const auto it = object.find(key);
  return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

std::vector<DialogFilter> filters_of(const Json& options) {
  std::vector<DialogFilter> filters;
  const auto it = options.find("filters");
  if (it == options.end() || !it->is_array()) return filters;
  for (const Json& item : *it) {
    if (!item.is_object()) continue;
    DialogFilter filter{string_or_empty(item, "name"), {}};
    if (const auto ext = item.find("extensions"); ext != item.end() && ext->is_array()) {
      for (const Json& e : *ext) {
        if (e.is_string()) filter.extensions.push_back(e.get<std::string>());
      }
    }
    filters.push_back(std::move(filter));
  }
  return filters;
}

Result<Json> done(Result<void> result) {
  if (!result) return fail(result.error());
  return Json(nullptr);
}

Result<std::shared_ptr<NativeWindow>> window_of(const FrameworkCall& call) {
  if (!call.window) return fail("no window");
  return call.window;
}

void add_dialog_commands(FrameworkCommands& commands, std::shared_ptr<PlatformServices> platform,
                         std::shared_ptr<WriteScope> scope) {
  commands.add("plugin:dialog|open", [platform](const FrameworkCall& call) -> Result<Json> {
    const Json& options = options_of(call.args);
    OpenDialogOptions open;
    open.directory = options.value("directory", false);
    open.multiple = options.value("multiple", false);
    open.title = string_or_empty(options, "title");
    open.default_path = string_or_empty(options, "defaultPath");
    open.filters = filters_of(options);
    auto chosen = platform->open_dialog(open);
    if (!chosen) return fail(chosen.error());
    if (!chosen->has_value() || (*chosen)->empty()) return Json(nullptr);
    if (!open.multiple) return Json((*chosen)->front());
    return Json(**chosen);
  });
  commands.add("plugin:dialog|save", [platform, scope](const FrameworkCall& call) -> Result<Json> {
    const Json& options = options_of(call.args);
    SaveDialogOptions save;
    save.title = string_or_empty(options, "title");
    save.default_path = string_or_empty(options, "defaultPath");
    save.filters = filters_of(options);
    auto chosen = platform->save_dialog(save);
    if (!chosen) return fail(chosen.error());
    if (!chosen->has_value()) return Json(nullptr);
    scope->admit(**chosen);
    return Json(**chosen);
  });
  for (const std::string_view kind : {"message", "ask", "confirm"}) {
    commands.add(fmt::format("plugin:dialog|{}", kind),
                 [platform, kind](const FrameworkCall& call) -> Result<Json> {
                   auto answer = platform->message_dialog(kind, call.args);
                   if (!answer) return fail(answer.error());
                   if (kind == "message") return Json(nullptr);
                   return Json(*answer);
                 });
  }
  commands.add("plugin:fs|write_text_file", [scope](const FrameworkCall& call) -> Result<Json> {
    auto path = text_arg(call.args, "path");
    if (!path) return fail(path.error());
    auto contents = text_arg(call.args, "contents");
    if (!contents) return fail(contents.error());
    if (!scope->admits(*path)) {
      return fail(fmt::format("forbidden path: {}, not chosen in the save dialog", *path));
    }
    return done(replace_chosen_file(*path, *contents));
  });
}

void add_shell_and_process_commands(FrameworkCommands& commands,
                                    std::shared_ptr<PlatformServices> platform) {
  commands.add("plugin:shell|open", [platform](const FrameworkCall& call) -> Result<Json> {
    auto url = text_arg(call.args, "path");
    if (!url) return fail(url.error());
    if (const auto with = call.args.find("with"); with != call.args.end() && !with->is_null()) {
      return fail("opening with a named program is not allowed");
    }
    const auto address = shell_open_address(*url);
    if (!address) return fail(fmt::format("not allowed to open {}", *url));
    return done(platform->open_url(*address));
  });
  commands.add("plugin:process|restart", [platform](const FrameworkCall&) -> Result<Json> {
    return done(platform->restart());
  });
  commands.add("plugin:updater|check", [platform](const FrameworkCall&) -> Result<Json> {
    auto offer = platform->check_update();
    if (!offer) return fail(offer.error());
    if (!offer->has_value()) return Json(nullptr);
    const UpdateOffer& update = **offer;
    Json answer = Json::object();
    answer["rid"] = update.id;
    answer["version"] = update.version;
    answer["currentVersion"] = update.current_version;
    answer["date"] = update.date ? Json(*update.date) : Json(nullptr);
    answer["body"] = update.notes ? Json(*update.notes) : Json(nullptr);
    return answer;
  });
  commands.add("plugin:updater|download_and_install",
               [platform](const FrameworkCall& call) -> Result<Json> {
                 auto rid = typed_arg<std::uint32_t>(call.args, "rid", "an update id");
                 if (!rid) return fail("argument `rid` must be an update id");
                 return done(platform->download_and_install(*rid));
               });
}

void add_window_commands(FrameworkCommands& commands) {
  commands.add("plugin:window|inner_size", [](const FrameworkCall& call) -> Result<Json> {
    auto window = window_of(call);
    if (!window) return fail(window.error());
    auto size = (*window)->inner_size();
    if (!size) return fail(size.error());
    Json answer = Json::object();
    answer["width"] = size->width;
    answer["height"] = size->height;
    return answer;
  });
  commands.add("plugin:window|scale_factor", [](const FrameworkCall& call) -> Result<Json> {
    auto window = window_of(call);
    if (!window) return fail(window.error());
    auto factor = (*window)->scale_factor();
    if (!factor) return fail(factor.error());
    return Json(*factor);
  });
  commands.add("plugin:window|set_size", [](const FrameworkCall& call) -> Result<Json> {
    auto window = window_of(call);
    if (!window) return fail(window.error());
    auto width = number_arg(call.args, "width");
    if (!width) return fail(width.error());
    auto height = number_arg(call.args, "height");
    if (!height) return fail(height.error());
    if (*width <= 0 || *height <= 0) return fail("a window size must be positive");
    return done((*window)->set_size(*width, *height));
  });
  commands.add("plugin:window|center", [](const FrameworkCall& call) -> Result<Json> {
    auto window = window_of(call);
    if (!window) return fail(window.error());
    return done((*window)->center());
  });
  commands.add("plugin:window|start_dragging", [](const FrameworkCall& call) -> Result<Json> {
    auto window = window_of(call);
    if (!window) return fail(window.error());
    return done((*window)->start_dragging());
  });
}

void add_app_and_event_commands(FrameworkCommands& commands) {
  commands.add("plugin:app|version",
               [](const FrameworkCall&) -> Result<Json> { return Json(kAppVersion); });
  commands.add("plugin:app|name",
               [](const FrameworkCall&) -> Result<Json> { return Json(kProductName); });
  commands.add("plugin:app|identifier",
               [](const FrameworkCall&) -> Result<Json> { return Json(kAppIdentifier); });
  // Events go to every window; a subscription is the page's own record, so the back end only
  // hands out its id.
  auto next_id = std::make_shared<std::atomic<std::uint32_t>>(1);
  commands.add("plugin:event|listen", [next_id](const FrameworkCall& call) -> Result<Json> {
    auto event = text_arg(call.args, "event");
    if (!event) return fail(event.error());
    if (event->empty()) return fail("an event name must not be empty");
    return Json(next_id->fetch_add(1));
  });
  commands.add("plugin:event|unlisten", [](const FrameworkCall& call) -> Result<Json> {
    auto event = text_arg(call.args, "event");
    if (!event) return fail(event.error());
    return Json(nullptr);
  });
}

}  // namespace

void FrameworkCommands::add(std::string full_name, FrameworkBody body) {
  bodies_[std::move(full_name)] = std::move(body);
}

const FrameworkBody* FrameworkCommands::find(std::string_view full_name) const {
  const auto it = bodies_.find(full_name);
  return it == bodies_.end() ? nullptr : &it->second;
}

void WriteScope::admit(const std::string& path) {
  std::lock_guard lock(mutex_);
  paths_.insert(path);
}

bool WriteScope::admits(const std::string& path) const {
  std::lock_guard lock(mutex_);
  return paths_.contains(path);
}

std::shared_ptr<const FrameworkCommands> make_framework_commands(
    std::shared_ptr<PlatformServices> platform) {
  auto commands = std::make_shared<FrameworkCommands>();
  auto scope = std::make_shared<WriteScope>();
  add_dialog_commands(*commands, platform, scope);
  add_shell_and_process_commands(*commands, platform);
  add_window_commands(*commands);
  add_window_query_commands(*commands);
  add_app_and_event_commands(*commands);
  return commands;
}

}  // namespace doroze
