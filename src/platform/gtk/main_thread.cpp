/*
 * Hands a callable to the default main context as a heap pointer, which run_once calls and
 * destroy_work then deletes.
 */
#include "platform/gtk/main_thread.hpp"

#include <glib.h>

namespace doroze::gtk {
namespace {

gboolean run_once(gpointer data) {
  (*static_cast<std::function<void()>*>(data))();
  return G_SOURCE_REMOVE;
}

void destroy_work(gpointer data) { delete static_cast<std::function<void()>*>(data); }

}  // namespace

void post_to_main(std::function<void()> work) {
  // GLib owns the callable until the source is destroyed.
  auto owned = std::make_unique<std::function<void()>>(std::move(work));
  // On the thread that already owns that context, the work runs inside this call.
  g_main_context_invoke_full(nullptr, G_PRIORITY_DEFAULT, run_once, owned.release(), destroy_work);
}

bool on_main_thread() { return g_main_context_is_owner(g_main_context_default()); }

}  // namespace doroze::gtk
