/*
 * Takes a page message from text to answer. The message is decoded first: a slice request is
 * answered by return value from the kept answers, while a command call gets its window and caller
 * and goes to the router, whose reply comes back through one closure that traces, encodes and
 * sends it. Fronts that decode calls themselves enter at route() and shape the reply with
 * bare_reply().
 */
#include "app/ipc/page_calls.hpp"

#include <cstdio>
#include <cstdlib>

namespace doroze {
namespace {

// The variable is read once, at the first answer, so later changes have no effect; an empty value
// counts as off.
bool trace_calls() {
  static const bool enabled = [] {
    const char* value = std::getenv("DOROZE_TRACE_CALLS");
    return value != nullptr && *value != '\0';
  }();
  return enabled;
}

void step(const CallSteps& steps, std::string_view what, std::string_view name) {
  // Calling an empty std::function would throw, so a front without a trace is skipped here.
  if (!steps) return;
  std::string text(what);
  text += ' ';
  text += name;
  steps(text);
}

PageReply no_such_slice() { return {true, "no such slice"}; }

}  // namespace

PageCalls::PageCalls(std::string app_origin, CallSteps steps)
    : app_origin_(std::move(app_origin)), steps_(std::move(steps)) {}

// The pointer is read without a lock by the calls, which is why it has to be set before they
// start.
void PageCalls::serve(std::shared_ptr<const CallRouter> router) { router_ = std::move(router); }

CallerContext PageCalls::caller_at(std::string_view page_address) const {
  CallerContext caller;
  caller.window_label = "main";
  caller.webview_label = "main";
  caller.local_page = page_address.starts_with(app_origin_);
  // The address is kept only for a page outside the program's origin, where remote grants are
  // matched against it.
  if (!caller.local_page) caller.page_url = std::string(page_address);
  return caller;
}

std::optional<PageReply> PageCalls::receive(std::string_view text, std::string_view page_address,
                                            std::shared_ptr<NativeWindow> window,
                                            PageResponder respond) {
  // The envelope goes to the page as one string, which the page parses: a large answer (a
  // scanned library, a long document) crosses to the web process as one block of text instead
  // of as a graph of many small values, and from some size on in slices, the first one at once.
  auto answer = [steps = steps_, answers = answers_, respond = std::move(respond)](
                    const std::string& name, Reply value) {
    step(steps, "answered", name);
    if (trace_calls()) {
      std::fprintf(stderr, "doroze: call %s answered %s\n", name.c_str(), value ? "ok" : "error");
    }
    respond({false, answers->reply(encode_envelope(std::move(value)))});
  };
  auto message = decode_page_message(text);
  if (!message) {
    // No name could be decoded, so the trace shows "?" in its place.
    answer("?", fail(message.error()));
    return std::nullopt;
  }
  if (const auto* request = std::get_if<SliceRequest>(&*message)) {
    return hand_over_slice(*request, page_address.starts_with(app_origin_));
  }
  auto& call = std::get<IncomingCall>(*message);
  if (!router_) {
    answer(call.name, fail("the program is still starting"));
    return std::nullopt;
  }
  call.window = std::move(window);
  // Copied before the call is moved on, because the answer is traced under this name later.
  const std::string name = call.name;
  route(std::move(call), caller_at(page_address),
        [answer = std::move(answer), name](Reply value) { answer(name, std::move(value)); });
  return std::nullopt;
}

void PageCalls::route(IncomingCall call, const CallerContext& caller, Responder respond) const {
  if (!router_) {
    respond(fail("the program is still starting"));
    return;
  }
  step(steps_, "call", call.name);
  router_->route(std::move(call), caller, std::move(respond));
}

BareReply PageCalls::bare_reply(Reply reply, bool joins_slices) {
  EncodedReply encoded = encode_reply(std::move(reply));
  // This test comes before the ok check, so a large error also goes out as a sliced envelope, not
  // as kError. An envelope of exactly kSliceFromBytes is already sliced.
  if (joins_slices && envelope_size(encoded) >= kSliceFromBytes) {
    return {BareReply::Kind::kSliced, answers_->keep(encode_envelope(std::move(encoded)))};
  }
  return {encoded.ok ? BareReply::Kind::kValue : BareReply::Kind::kError, std::move(encoded.json)};
}

PageReply PageCalls::hand_over_slice(const SliceRequest& request, bool local_page) {
  // A page from elsewhere and a request without an id get the same text as a slice that is not
  // kept.
  if (!local_page || !request.id) return no_such_slice();
  if (!request.index) return {true, "a slice index is a whole number from 0"};
  auto slice = answers_->take(*request.id, *request.index);
  if (!slice) return no_such_slice();
  return {false, std::move(*slice)};
}

}  // namespace doroze
