/*
 * Answers desktop and window requests from a script instead of the real desktop. Each method packs
 * its arguments into a JSON request, has Script::take record it and pick the answer, then turns
 * that answer into a typed result through unwrap or unit. A scripted error comes back as a failed
 * Result. FakePlatform and FakeWindow can hold the same Script, and its one record then keeps the
 * calls of both in the order they were made.
 */
#include "testhost/doubles.hpp"

#include <cmath>

#include "support/identity.hpp"

namespace doroze::testhost {
namespace {

// What a service answers when nothing was scripted.
Json default_answer(const std::string& service) {
  if (service == "dialog.message") return {{"ok", true}};
  if (service == "window.scale_factor") return {{"ok", 1.0}};
  // Null reads as no choice in the file dialogs, as no offer in check_update and as the remembered
  // size in inner_size.
  return {{"ok", nullptr}};
}

Result<Json> unwrap(const Json& answer) {
  if (answer.is_object()) {
    // The error is looked for first, so it wins over an "ok" beside it. One that is not a string
    // fails with its JSON text: {"error": 5} gives "5".
    if (const auto error = answer.find("error"); error != answer.end()) {
      return fail(error->is_string() ? error->get<std::string>() : error->dump());
    }
    if (const auto ok = answer.find("ok"); ok != answer.end()) return *ok;
  }
  return fail("test host: malformed scripted answer " + answer.dump());
}

// For requests without a result: the value under "ok" is dropped, but the key must still be there,
// or unwrap fails.
Result<void> unit(const Json& answer) {
  auto value = unwrap(answer);
  if (!value) return fail(value.error());
  return {};
}

Json filters_json(const std::vector<DialogFilter>& filters) {
  Json out = Json::array();
  for (const DialogFilter& f : filters)
    out.push_back({{"name", f.name}, {"extensions", f.extensions}});
  return out;
}

}  // namespace

void Script::push(const std::string& service, const Json& answer) {
  std::lock_guard lock(mutex_);
  answers_[service].push_back(answer);
}

// Drops unused answers along with the record. The size a FakeWindow remembers is kept outside the
// script and stays.
void Script::reset() {
  std::lock_guard lock(mutex_);
  answers_.clear();
  calls_ = Json::array();
}

Json Script::take(const std::string& service, const Json& request) {
  // One lock covers recording and choosing, so with concurrent callers the order of the record is
  // also the order in which answers were handed out.
  std::lock_guard lock(mutex_);
  calls_.push_back({{"service", service}, {"request", request}});
  auto& queue = answers_[service];
  if (queue.empty()) return default_answer(service);
  Json answer = std::move(queue.front());
  queue.pop_front();
  return answer;
}

Json Script::calls() const {
  std::lock_guard lock(mutex_);
  return calls_;
}

Result<std::optional<std::vector<std::string>>> FakePlatform::open_dialog(
    const OpenDialogOptions& options) {
  auto value = unwrap(script_->take("dialog.open", {{"directory", options.directory},
                                                    {"multiple", options.multiple},
                                                    {"title", options.title},
                                                    {"defaultPath", options.default_path},
                                                    {"filters", filters_json(options.filters)}}));
  if (!value) return fail(value.error());
  // Null means no selection, while an array without strings still gives a list, an empty one. A
  // lone string counts as one path, and ["/a", 3] gives just "/a".
  if (value->is_null()) return std::optional<std::vector<std::string>>();
  std::vector<std::string> paths;
  if (value->is_string()) {
    paths.push_back(value->get<std::string>());
  } else if (value->is_array()) {
    for (const Json& p : *value) {
      if (p.is_string()) paths.push_back(p.get<std::string>());
    }
  }
  return std::optional(std::move(paths));
}

Result<std::optional<std::string>> FakePlatform::save_dialog(const SaveDialogOptions& options) {
  auto value = unwrap(script_->take("dialog.save", {{"title", options.title},
                                                    {"defaultPath", options.default_path},
                                                    {"filters", filters_json(options.filters)}}));
  if (!value) return fail(value.error());
  if (!value->is_string()) return std::optional<std::string>();
  return std::optional(value->get<std::string>());
}

Result<bool> FakePlatform::message_dialog(std::string_view kind,
                                          const MessageDialogOptions& options) {
  // The options as the page sent them: what it left out stays out.
  Json sent = {{"message", options.message}};
  const std::pair<const char*, const std::optional<std::string>*> optional[] = {
      {"title", &options.title},
      {"kind", &options.kind},
      {"okLabel", &options.ok_label},
      {"cancelLabel", &options.cancel_label}};
  for (const auto& [key, value] : optional) {
    // The table holds pointers to the optionals: one star tests whether the option was set, two
    // reach its text.
    if (*value) sent[key] = **value;
  }
  auto value = unwrap(script_->take("dialog.message", {{"kind", kind}, {"options", sent}}));
  if (!value) return fail(value.error());
  return value->is_boolean() ? value->get<bool>() : false;
}

Result<void> FakePlatform::open_url(const std::string& url) {
  return unit(script_->take("shell.open", {{"url", url}}));
}

Result<void> FakePlatform::reveal(const std::string& path) {
  return unit(script_->take("file_manager.reveal", {{"path", path}}));
}

Result<void> FakePlatform::restart() { return unit(script_->take("process.restart", nullptr)); }

Result<std::optional<UpdateOffer>> FakePlatform::check_update() {
  auto value = unwrap(script_->take("updater.check", nullptr));
  if (!value) return fail(value.error());
  // An object of any content is an offer, so {} gives one with id 1, an empty version and the
  // app's own version as the current one.
  if (!value->is_object()) return std::optional<UpdateOffer>();
  UpdateOffer offer;
  offer.id = value->value("rid", 1u);
  offer.version = value->value("version", std::string());
  offer.current_version = value->value("currentVersion", std::string(kAppVersion));
  if (value->contains("date") && (*value)["date"].is_string()) offer.date = (*value)["date"];
  if (value->contains("body") && (*value)["body"].is_string()) offer.notes = (*value)["body"];
  return std::optional(std::move(offer));
}

Result<void> FakePlatform::download_and_install(std::uint32_t offer_id) {
  return unit(script_->take("updater.install", {{"rid", offer_id}}));
}

Result<void> FakeWindow::set_theme(bool dark) {
  return unit(script_->take("window.set_theme", {{"dark", dark}}));
}

Result<void> FakeWindow::set_vibrancy(bool enabled) {
  return unit(script_->take("window.set_vibrancy", {{"enabled", enabled}}));
}

Result<PhysicalSize> FakeWindow::inner_size() {
  // Asked before the size, so each call also records a window.scale_factor request and uses up one
  // of its queued answers; if that fails, window.inner_size is never requested.
  auto factor = scale_factor();
  if (!factor) return fail(factor.error());
  auto value = unwrap(script_->take("window.inner_size", nullptr));
  if (!value) return fail(value.error());
  if (value->is_object()) {
    // A scripted size is taken as physical pixels and not scaled; a missing side is 0.
    return PhysicalSize{value->value("width", 0u), value->value("height", 0u)};
  }
  std::lock_guard lock(mutex_);
  // The remembered size is logical: 500 by 600 at a factor of 1.5 gives 750 by 900.
  return PhysicalSize{static_cast<std::uint32_t>(std::lround(width_ * *factor)),
                      static_cast<std::uint32_t>(std::lround(height_ * *factor))};
}

Result<double> FakeWindow::scale_factor() {
  auto value = unwrap(script_->take("window.scale_factor", nullptr));
  if (!value) return fail(value.error());
  return value->is_number() ? value->get<double>() : 1.0;
}

Result<void> FakeWindow::set_size(double width, double height) {
  auto done = unit(script_->take("window.set_size", {{"width", width}, {"height", height}}));
  // Remembered only on success, so after a scripted error inner_size still works from the old
  // size.
  if (done) {
    std::lock_guard lock(mutex_);
    width_ = width;
    height_ = height;
  }
  return done;
}

Result<void> FakeWindow::center() { return unit(script_->take("window.center", nullptr)); }

Result<void> FakeWindow::start_dragging() {
  return unit(script_->take("window.start_dragging", nullptr));
}

}  // namespace doroze::testhost
