#pragma once
// The page's calls as every front hands them over: the front passes the page's text and where
// the page is; this decodes it, names the caller, routes the call, traces it, writes the answer
// and slices a large one (sliced_answers.hpp). The window and the test host answer through it
// alike; each only moves text.
//
// Set DOROZE_TRACE_CALLS to see every page call and how it was answered on stderr.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "app/ipc/call_router.hpp"
#include "app/ipc/sliced_answers.hpp"
#include "app/ipc/wire.hpp"

namespace doroze {

// What goes back to the page: the answer's text, or a refusal, which rejects the page's call
// with its text (a slice that cannot be had).
struct PageReply {
  bool refused = false;
  std::string text;
};
using PageResponder = std::function<void(PageReply)>;

// A step of a call for a front's own trace (the window's start-up trace): "call <name>" when it
// is routed, "answered <name>" when its answer is written. Any thread.
using CallSteps = std::function<void(std::string_view)>;

// How a front that carries the value bare (the test host's HTTP replies) answers: the value's
// JSON text, the error text as a JSON string, or, for a page that joins slices, a large answer
// as the window sends it (its envelope, sliced).
struct BareReply {
  enum class Kind { kValue, kError, kSliced };
  Kind kind = Kind::kError;
  std::string text;
};

class PageCalls {
 public:
  // `app_origin`: the address prefix of the program's own pages.
  explicit PageCalls(std::string app_origin, CallSteps steps = {});

  // Answers the calls through `router` from now on; until then they are answered "the program
  // is still starting". Before the first call is received.
  void serve(std::shared_ptr<const CallRouter> router);

  // The window's message, as the JSON text of the page's value, from the page at
  // `page_address` ("" when it has none) in `window`. A request for a slice is answered at
  // once, as the value returned; a call through `respond`, once, on whatever thread its
  // command ends.
  std::optional<PageReply> receive(std::string_view text, std::string_view page_address,
                                   std::shared_ptr<NativeWindow> window, PageResponder respond);

  // A call the front decoded itself, from `caller`; `respond` gets the command's reply.
  void route(IncomingCall call, const CallerContext& caller, Responder respond) const;

  // The answer of a bare front; sliced only when `joins_slices` and from kSliceFromBytes.
  BareReply bare_reply(Reply reply, bool joins_slices);

  // A request for a slice ({"slice": <id>, "index": n}); only the program's own pages took
  // the answers whose slices are kept.
  PageReply hand_over_slice(const SliceRequest& request, bool local_page);

 private:
  CallerContext caller_at(std::string_view page_address) const;

  std::string app_origin_;
  CallSteps steps_;
  std::shared_ptr<const CallRouter> router_;
  // Shared with the answers under way, which may end after this object.
  std::shared_ptr<SlicedAnswers> answers_ = std::make_shared<SlicedAnswers>();
};

}  // namespace doroze
