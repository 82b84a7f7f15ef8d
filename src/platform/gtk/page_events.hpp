#pragma once
// Events to the page: each becomes a call of the page's event function, run in the page on the
// main thread, in the order emitted.

#include <webkit2/webkit2.h>

#include <deque>
#include <mutex>
#include <string>

#include "app/ipc/events.hpp"
#include "platform/gtk/glib_handles.hpp"

namespace doroze::gtk {

// The script that delivers one event; name and payload are both JSON-encoded, never pasted.
std::string event_script(std::string_view name, const Json& payload);

class PageEvents final : public EventSink {
 public:
  // Events emitted before a page is attached are dropped (no page could receive them).
  void attach(WebKitWebView* view);  // main thread
  void emit(std::string_view name, const Json& payload) override;

 private:
  void drain();  // main thread

  std::mutex mutex_;
  std::deque<std::string> pending_;
  bool drain_queued_ = false;
  WeakPointer<WebKitWebView> view_;  // main thread only
};

}  // namespace doroze::gtk
