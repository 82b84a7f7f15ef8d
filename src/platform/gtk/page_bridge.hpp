#pragma once
// The page's calls in the window: the script message handler "doroze" hands the page's value,
// as JSON text, and the page's address to app/ipc's PageCalls, and returns the answer's text
// to the page. Nothing here decodes, routes or slices.

#include <webkit2/webkit2.h>

#include <memory>

#include "app/ipc/page_calls.hpp"
#include "platform/gtk/glib_handles.hpp"

namespace doroze::gtk {

class PageBridge {
 public:
  // Main thread. The calls wait until listen().
  PageBridge(WebKitUserContentManager* content, WebKitWebView* view);
  PageBridge(const PageBridge&) = delete;
  PageBridge& operator=(const PageBridge&) = delete;

  // Registers the handler; the calls carry `window`, while it lives. Main thread.
  void listen(std::weak_ptr<NativeWindow> window);
  // Answers the calls through `router` from now on. Main thread, before the event loop.
  void serve(std::shared_ptr<const CallRouter> router);

 private:
  static gboolean on_message(WebKitUserContentManager*, JSCValue* value,
                             WebKitScriptMessageReply* reply, PageBridge* self);
  void forward(JSCValue* value, WebKitScriptMessageReply* reply);

  GRef<WebKitUserContentManager> content_;
  WeakPointer<WebKitWebView> view_;
  std::weak_ptr<NativeWindow> window_;
  PageCalls calls_;
  // Declared last, so it is disconnected first.
  SignalConnection message_;
};

}  // namespace doroze::gtk
