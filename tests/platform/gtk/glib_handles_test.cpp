#include "platform/gtk/glib_handles.hpp"

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <optional>

#include "platform/gtk/signal_connect.hpp"

namespace doroze {
namespace {

guint refs(gpointer object) { return G_OBJECT(object)->ref_count; }

TEST(GlibHandles, ReferencesAreTakenAndReleasedExactlyOnce) {
  GCancellable* raw = g_cancellable_new();
  g_object_ref(raw);  // the test's own reference, to watch the count
  {
    auto owner = GRef<GCancellable>::adopt(raw);
    EXPECT_EQ(refs(raw), 2u);
    {
      const GRef<GCancellable> copy = owner;  // a copy holds a reference of its own
      EXPECT_EQ(refs(raw), 3u);
      const auto shared = GRef<GCancellable>::share(raw);
      EXPECT_EQ(refs(raw), 4u);
    }
    EXPECT_EQ(refs(raw), 2u);
    GRef<GCancellable> moved = std::move(owner);  // a move hands the one reference on
    EXPECT_EQ(refs(raw), 2u);
    EXPECT_FALSE(owner);
    moved = GRef<GCancellable>();
    EXPECT_EQ(refs(raw), 1u);
  }
  EXPECT_EQ(refs(raw), 1u);
  g_object_unref(raw);
}

TEST(GlibHandles, AWeakPointerIsClearedWhenTheObjectGoesAndUnregisteredWhenItGoesFirst) {
  WeakPointer<GCancellable> weak;
  {
    auto object = GRef<GCancellable>::adopt(g_cancellable_new());
    weak.reset(object.get());
    EXPECT_EQ(weak.get(), object.get());
  }
  EXPECT_EQ(weak.get(), nullptr);

  auto object = GRef<GCancellable>::adopt(g_cancellable_new());
  std::optional<WeakPointer<GCancellable>> holder(std::in_place, object.get());
  holder.reset();  // must leave no dangling slot for the finalisation below to write to
  object = GRef<GCancellable>();
}

void count_cancel(GCancellable*, int* count) { ++*count; }

TEST(GlibHandles, ASignalConnectionDisconnectsWhenItGoesAndSurvivesItsInstance) {
  auto object = GRef<GCancellable>::adopt(g_cancellable_new());
  int calls = 0;
  {
    SignalConnection connection = connect_signal(object.get(), "cancelled", count_cancel, &calls);
    g_cancellable_cancel(object.get());
    EXPECT_EQ(calls, 1);
  }
  g_cancellable_reset(object.get());
  g_cancellable_cancel(object.get());
  EXPECT_EQ(calls, 1);  // the handler went with its connection

  // The instance goes first: the connection then has nothing left to disconnect.
  auto short_lived = GRef<GCancellable>::adopt(g_cancellable_new());
  SignalConnection outliving = connect_signal(short_lived.get(), "cancelled", count_cancel, &calls);
  short_lived = GRef<GCancellable>();
  outliving.disconnect();
  EXPECT_EQ(calls, 1);
}

}  // namespace
}  // namespace doroze
