/*
 * Defines a GObject input stream that owns a file descriptor and counts down the bytes it may
 * still deliver. The factory creates the object, rewinds the file and hands over descriptor and
 * size; reads then lower the count, and closing or finalising releases the descriptor.
 */
#include "platform/gtk/file_span_stream.hpp"

#include <unistd.h>

#include <algorithm>
#include <cerrno>

struct DorozeFileSpanStream {
  // Must stay first: GObject treats a pointer to the instance as a pointer to its parent.
  GInputStream parent;
  int fd;
  gsize left;
};

struct DorozeFileSpanStreamClass {
  GInputStreamClass parent_class;
};

G_DEFINE_TYPE(DorozeFileSpanStream, doroze_file_span_stream, G_TYPE_INPUT_STREAM)

namespace {

DorozeFileSpanStream* self_of(GInputStream* stream) {
  return G_TYPE_CHECK_INSTANCE_CAST(stream, doroze_file_span_stream_get_type(),
                                    DorozeFileSpanStream);
}

void close_file(DorozeFileSpanStream* self) {
  if (self->fd >= 0) ::close(self->fd);
  // Both close_span and finalize_span come here, and a second close could hit another file that
  // has since been given the same number.
  self->fd = -1;
}

gssize read_span(GInputStream* stream, void* buffer, gsize count, GCancellable* cancellable,
                 GError** error) {
  DorozeFileSpanStream* self = self_of(stream);
  if (g_cancellable_set_error_if_cancelled(cancellable, error)) return -1;
  // With 10 bytes left, a request for 4096 reads at most 10; once they are delivered the next call
  // returns 0, the end of the stream. A file that has shrunk ends earlier, when read itself gives
  // 0.
  const gsize want = std::min(count, self->left);
  if (want == 0) return 0;
  for (;;) {
    const ssize_t n = ::read(self->fd, buffer, want);
    if (n >= 0) {
      self->left -= static_cast<gsize>(n);
      return n;
    }
    if (errno == EINTR) continue;
    const int err = errno;
    g_set_error_literal(error, G_IO_ERROR, g_io_error_from_errno(err), g_strerror(err));
    return -1;
  }
}

gboolean close_span(GInputStream* stream, GCancellable*, GError**) {
  close_file(self_of(stream));
  return TRUE;
}

void finalize_span(GObject* object) {
  close_file(self_of(G_INPUT_STREAM(object)));
  G_OBJECT_CLASS(doroze_file_span_stream_parent_class)->finalize(object);
}

}  // namespace

static void doroze_file_span_stream_class_init(DorozeFileSpanStreamClass* klass) {
  G_OBJECT_CLASS(klass)->finalize = finalize_span;
  G_INPUT_STREAM_CLASS(klass)->read_fn = read_span;
  G_INPUT_STREAM_CLASS(klass)->close_fn = close_span;
}

static void doroze_file_span_stream_init(DorozeFileSpanStream* self) {
  // New instances are zero-filled and 0 is a valid descriptor, so -1 marks that there is nothing
  // to close yet.
  self->fd = -1;
  self->left = 0;
}

namespace doroze::gtk {

GRef<GInputStream> file_span_stream(UniqueFd fd, std::size_t size) {
  auto* self =
      static_cast<DorozeFileSpanStream*>(g_object_new(doroze_file_span_stream_get_type(), nullptr));
  // Read from its start whatever was read of it before (the sniffing reads by offset).
  ::lseek(fd.get(), 0, SEEK_SET);
  self->fd = fd.release();
  self->left = size;
  return GRef<GInputStream>::adopt(G_INPUT_STREAM(self));
}

}  // namespace doroze::gtk
