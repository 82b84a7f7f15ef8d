/*
 * Carries script messages from the page to calls_ and the answers back. listen() connects the
 * signal that leads through on_message to forward, which passes on the value's JSON text, the
 * view's current address and the window. An answer ready at once goes straight back; a later one,
 * from whatever thread, returns through post_to_main. Both end in return_to_page, which resolves
 * or rejects the page's call.
 */
#include "platform/gtk/page_bridge.hpp"

#include "platform/gtk/main_thread.hpp"
#include "platform/gtk/page_policy.hpp"
#include "platform/gtk/signal_connect.hpp"
#include "platform/gtk/startup_trace.hpp"

namespace doroze::gtk {
namespace {

struct ScriptReplyTraits {
  static WebKitScriptMessageReply* ref(WebKitScriptMessageReply* p) {
    return webkit_script_message_reply_ref(p);
  }
  static void unref(WebKitScriptMessageReply* p) { webkit_script_message_reply_unref(p); }
};
using ScriptReply = GRef<WebKitScriptMessageReply, ScriptReplyTraits>;

// Hands the answer's text to the page as one string (or rejects its call with the refusal).
void return_to_page(JSCContext* js, WebKitScriptMessageReply* reply, const PageReply& answer) {
  if (answer.refused) {
    webkit_script_message_reply_return_error_message(reply, answer.text.c_str());
    return;
  }
  // Passing the length keeps a zero byte inside the text, where a C string would end early.
  const auto bytes = GBytesRef::adopt(g_bytes_new(answer.text.data(), answer.text.size()));
  const auto result = GRef<JSCValue>::adopt(jsc_value_new_string_from_bytes(js, bytes.get()));
  if (!result) {
    webkit_script_message_reply_return_error_message(reply, "unreadable reply");
  } else {
    webkit_script_message_reply_return_value(reply, result.get());
  }
}

CallSteps startup_steps() {
  if (!startup_trace_enabled()) return {};
  return [](std::string_view step) { trace_startup(step); };
}

}  // namespace

PageBridge::PageBridge(WebKitUserContentManager* content, WebKitWebView* view)
    : content_(GRef<WebKitUserContentManager>::share(content)),
      view_(view),
      calls_(kAppOrigin, startup_steps()) {}

void PageBridge::listen(std::weak_ptr<NativeWindow> window) {
  // Set before the signal is connected, so the first message already finds it.
  window_ = std::move(window);
  webkit_user_content_manager_register_script_message_handler_with_reply(content_.get(), "doroze",
                                                                         nullptr);
  message_ = connect_signal(content_.get(), "script-message-with-reply-received::doroze",
                            on_message, this);
}

void PageBridge::serve(std::shared_ptr<const CallRouter> router) {
  calls_.serve(std::move(router));
}

gboolean PageBridge::on_message(WebKitUserContentManager*, JSCValue* value,
                                WebKitScriptMessageReply* reply, PageBridge* self) {
  self->forward(value, reply);
  // TRUE marks the message as handled even when the answer is still to come; the reference forward
  // took keeps the reply usable until then.
  return TRUE;
}

void PageBridge::forward(JSCValue* value, WebKitScriptMessageReply* reply) {
  // The page's context and the reply are taken over by the answer, which releases them on the
  // main thread whatever thread the call ends on: copies of the responder that the call's task
  // drops elsewhere only hold the empty shell.
  struct Pending {
    GRef<JSCContext> js;
    ScriptReply reply;
  };
  auto pending = std::make_shared<Pending>(
      Pending{GRef<JSCContext>::share(jsc_value_get_context(value)), ScriptReply::share(reply)});
  const GChars text(jsc_value_to_json(value, 0));
  // The address is read anew for each message; with the view gone, or no address yet, receive gets
  // an empty string.
  const char* address = view_ != nullptr ? webkit_web_view_get_uri(view_) : nullptr;
  auto at_once = calls_.receive(text ? text.get() : "", address != nullptr ? address : "",
                                window_.lock(), [pending](PageReply answer) {
                                  post_to_main([pending, answer = std::move(answer)] {
                                    const Pending owned = std::move(*pending);
                                    return_to_page(owned.js.get(), owned.reply.get(), answer);
                                  });
                                });
  // This still runs inside the signal handler on the main thread, where the caller holds the value
  // and the reply, so no hand-over is needed.
  if (at_once) return_to_page(jsc_value_get_context(value), reply, *at_once);
}

}  // namespace doroze::gtk
