/*
 * Turns events into scripts under a lock and hands them to the web view in batches, one posted
 * drain per batch.
 */
#include "platform/gtk/page_events.hpp"

#include "platform/gtk/main_thread.hpp"

namespace doroze::gtk {

std::string event_script(std::string_view name, const Json& payload) {
  return "window.__dorozeEvent && window.__dorozeEvent(" + to_compact(Json(std::string(name))) +
         ", " + to_compact(payload) + ");";
}

void PageEvents::attach(WebKitWebView* view) { view_.reset(view); }

void PageEvents::emit(std::string_view name, const Json& payload) {
  std::lock_guard lock(mutex_);
  pending_.push_back(event_script(name, payload));
  // The drain already posted takes this script too: three quick emits post one drain.
  if (drain_queued_) return;
  drain_queued_ = true;
  post_to_main([this] { drain(); });
}

void PageEvents::drain() {
  std::deque<std::string> scripts;
  {
    std::lock_guard lock(mutex_);
    // Taken under the lock but run outside it, so emit() does not wait for WebKit.
    scripts.swap(pending_);
    drain_queued_ = false;
  }
  if (view_ == nullptr) return;
  for (const auto& script : scripts) {
    webkit_web_view_evaluate_javascript(view_, script.c_str(), -1, nullptr, nullptr, nullptr,
                                        nullptr, nullptr);
  }
}

}  // namespace doroze::gtk
