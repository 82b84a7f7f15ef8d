#pragma once
// An input stream over the first bytes of an opened file: the asset scheme answers a local image
// with it, so the engine reads the file in pieces on GIO's worker threads (the stream is not
// pollable, so each asynchronous read runs as a blocking read there), never on the main thread
// and never whole in memory. It ends at the size seen when the file was opened, however the
// file grows afterwards, and closes the file when it is closed or dropped.

#include <gio/gio.h>

#include <cstddef>

#include "platform/gtk/glib_handles.hpp"
#include "support/unique_fd.hpp"

namespace doroze::gtk {

GRef<GInputStream> file_span_stream(UniqueFd fd, std::size_t size);

}  // namespace doroze::gtk
