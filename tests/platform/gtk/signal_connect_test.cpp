/*
 * Checks how handlers are attached to GObject signals. The first test compares handler types with
 * what the signal declares and emits nothing; the second emits "cancelled" and follows a counter
 * to see when a handler, or the data it owns, goes away.
 */
#include "platform/gtk/signal_connect.hpp"

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <vector>

namespace doroze {
namespace {

// Handlers of GCancellable::cancelled (no parameters, no value) and GObject::notify (one
// GParamSpec*, no value), right and wrong.
void cancelled(GCancellable*, int*) {}
// One parameter too many: "cancelled" passes nothing between the instance and the data.
void cancelled_with_extra(GCancellable*, int, int*) {}
gboolean cancelled_returning(GCancellable*, int*) { return FALSE; }
void notified(GObject*, GParamSpec*, int*) {}
void notified_as_number(GObject*, double, int*) {}
// The last parameter counts as the data, which leaves none for the GParamSpec that notify passes.
void notified_without_data(GObject*, GParamSpec*) {}

TEST(SignalConnect, AHandlerIsCheckedAgainstTheSignalsOwnSignature) {
  struct Case {
    const char* signal;
    Result<void> accepted;
    const char* error_part;  // empty when accepted
  };
  const GType type = G_TYPE_CANCELLABLE;
  // The check takes the handler's type alone, so the functions above are not called.
  // "notify::name" shows that a signal name with a detail is accepted.
  const std::vector<Case> cases = {
      {"cancelled", signal_accepts<decltype(&cancelled)>(type, "cancelled"), ""},
      {"notify::name", signal_accepts<decltype(&notified)>(type, "notify::name"), ""},
      {"cancelled", signal_accepts<decltype(&cancelled_with_extra)>(type, "cancelled"),
       "gives 0 parameters"},
      {"cancelled", signal_accepts<decltype(&cancelled_returning)>(type, "cancelled"),
       "returns void"},
      {"notify", signal_accepts<decltype(&notified_as_number)>(type, "notify"),
       "parameter 1 is a GParam"},
      {"notify", signal_accepts<decltype(&notified_without_data)>(type, "notify"),
       "gives 1 parameters"},
      {"no-such-signal", signal_accepts<decltype(&cancelled)>(type, "no-such-signal"),
       "has no signal no-such-signal"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.signal);
    if (*c.error_part == '\0') {
      EXPECT_TRUE(c.accepted) << c.accepted.error();
    } else {
      ASSERT_FALSE(c.accepted);
      EXPECT_NE(c.accepted.error().find(c.error_part), std::string::npos) << c.accepted.error();
    }
  }
}

void count(GCancellable*, int* calls) { ++*calls; }

// A connection moved keeps one handler, which goes with the last owner; a handler connected for
// the instance's life takes its data along when the instance goes.
TEST(SignalConnect, AMovedConnectionDisconnectsOnceAndOwnedDataGoesWithItsInstance) {
  auto object = GRef<GCancellable>::adopt(g_cancellable_new());
  int calls = 0;
  {
    SignalConnection first = connect_signal(object.get(), "cancelled", count, &calls);
    SignalConnection second = std::move(first);
    EXPECT_FALSE(first.connected());
    EXPECT_TRUE(second.connected());
    g_cancellable_cancel(object.get());
    EXPECT_EQ(calls, 1);
  }
  // Without the reset a second cancel would emit nothing, and the count would stay at 1 even with
  // a handler still connected.
  g_cancellable_reset(object.get());
  g_cancellable_cancel(object.get());
  EXPECT_EQ(calls, 1);

  // Reports its own destruction through gone, which therefore has to outlive the instance that
  // ends up owning it.
  struct Owned {
    int* calls;
    bool* gone;
    ~Owned() { *gone = true; }
  };
  bool gone = false;
  {
    auto instance = GRef<GCancellable>::adopt(g_cancellable_new());
    connect_for_life(
        instance.get(), "cancelled", +[](GCancellable*, Owned* owned) { ++*owned->calls; },
        std::make_unique<Owned>(&calls, &gone));
    g_cancellable_cancel(instance.get());
    EXPECT_EQ(calls, 2);
    // The data must survive the emission; it goes when the last reference to the instance is
    // dropped at the end of this block.
    EXPECT_FALSE(gone);
  }
  EXPECT_TRUE(gone);
}

}  // namespace
}  // namespace doroze
