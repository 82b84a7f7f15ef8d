#pragma once
// Owning handles for what GLib hands out, so that no code refs, unrefs or frees by hand:
//   GRef<T>            one reference to a GObject (or, with other traits, a GBytes, GUri, ...);
//                      `adopt` takes over a reference the caller was given (`*_new`), `share`
//                      adds one to an object someone else owns.
//   GChars, GErrorPtr  a g_malloc'd string and a GError, freed once.
//   WeakPointer<T>     a pointer GLib clears when the object is finalised; unregistered when
//                      the holder goes first.
//   SignalConnection   a handler connected to an instance (by connect_signal, signal_connect.hpp);
//                      disconnected when the connection goes, unless the instance went first.
//   Debounce           a timeout on the main loop that runs its work once the calls to it have
//                      stopped for a while; removed when the holder goes.

#include <glib-object.h>

#include <functional>
#include <memory>
#include <utility>

namespace doroze {

template <class T>
struct GObjectTraits {
  static T* ref(T* p) { return static_cast<T*>(g_object_ref(p)); }
  static void unref(T* p) { g_object_unref(p); }
};

template <class T, class Traits = GObjectTraits<T>>
class GRef {
 public:
  GRef() = default;
  static GRef adopt(T* owned) {
    GRef handle;
    handle.p_ = owned;
    return handle;
  }
  static GRef share(T* borrowed) {
    GRef handle;
    handle.p_ = borrowed != nullptr ? Traits::ref(borrowed) : nullptr;
    return handle;
  }

  GRef(const GRef& other) : p_(other.p_ != nullptr ? Traits::ref(other.p_) : nullptr) {}
  GRef(GRef&& other) noexcept : p_(std::exchange(other.p_, nullptr)) {}
  GRef& operator=(GRef other) noexcept {
    std::swap(p_, other.p_);
    return *this;
  }
  ~GRef() {
    if (p_ != nullptr) Traits::unref(p_);
  }

  T* get() const { return p_; }
  explicit operator bool() const { return p_ != nullptr; }
  // Hands the reference to a function documented to take it over.
  T* release() { return std::exchange(p_, nullptr); }

 private:
  T* p_ = nullptr;
};

struct GBytesTraits {
  static GBytes* ref(GBytes* p) { return g_bytes_ref(p); }
  static void unref(GBytes* p) { g_bytes_unref(p); }
};
using GBytesRef = GRef<GBytes, GBytesTraits>;

struct GUriTraits {
  static GUri* ref(GUri* p) { return g_uri_ref(p); }
  static void unref(GUri* p) { g_uri_unref(p); }
};
using GUriRef = GRef<GUri, GUriTraits>;

struct GVariantTraits {
  static GVariant* ref(GVariant* p) { return g_variant_ref(p); }
  static void unref(GVariant* p) { g_variant_unref(p); }
};
using GVariantRef = GRef<GVariant, GVariantTraits>;

struct GFreeDeleter {
  void operator()(void* p) const { g_free(p); }
};
using GChars = std::unique_ptr<gchar, GFreeDeleter>;

struct GErrorDeleter {
  void operator()(GError* error) const { g_error_free(error); }
};
using GErrorPtr = std::unique_ptr<GError, GErrorDeleter>;

template <class T>
class WeakPointer {
 public:
  WeakPointer() = default;
  explicit WeakPointer(T* object) { reset(object); }
  WeakPointer(const WeakPointer&) = delete;
  WeakPointer& operator=(const WeakPointer&) = delete;
  ~WeakPointer() { reset(nullptr); }

  void reset(T* object) {
    if (p_ != nullptr) g_object_remove_weak_pointer(G_OBJECT(p_), slot());
    p_ = object;
    if (p_ != nullptr) g_object_add_weak_pointer(G_OBJECT(p_), slot());
  }
  T* get() const { return p_; }
  // Stands for the raw pointer in GTK calls (GTK's cast macros need get()).
  operator T*() const { return p_; }

 private:
  gpointer* slot() { return reinterpret_cast<gpointer*>(&p_); }
  T* p_ = nullptr;
};

class SignalConnection {
 public:
  SignalConnection() = default;
  // Takes over the handler `id` connected to `instance`.
  static SignalConnection adopt(GObject* instance, gulong id) {
    return SignalConnection(instance, id);
  }
  SignalConnection(SignalConnection&& other) noexcept
      : instance_(other.instance_.get()), id_(std::exchange(other.id_, 0)) {
    other.instance_.reset(nullptr);
  }
  SignalConnection& operator=(SignalConnection&& other) noexcept {
    if (this != &other) {
      disconnect();
      instance_.reset(other.instance_.get());
      id_ = std::exchange(other.id_, 0);
      other.instance_.reset(nullptr);
    }
    return *this;
  }
  ~SignalConnection() { disconnect(); }

  bool connected() const { return instance_.get() != nullptr && id_ != 0; }
  void disconnect() {
    if (GObject* instance = instance_.get(); instance != nullptr && id_ != 0) {
      g_signal_handler_disconnect(instance, id_);
    }
    instance_.reset(nullptr);
    id_ = 0;
  }

 private:
  SignalConnection(GObject* instance, gulong id) : instance_(instance), id_(id) {}

  WeakPointer<GObject> instance_;
  gulong id_ = 0;
};

class Debounce {
 public:
  explicit Debounce(guint quiet_ms) : quiet_ms_(quiet_ms) {}
  Debounce(const Debounce&) = delete;
  Debounce& operator=(const Debounce&) = delete;
  ~Debounce() { cancel(); }

  // Runs `work` once no further call has come for the quiet time; a later call replaces it.
  void call(std::function<void()> work) {
    cancel();
    work_ = std::move(work);
    id_ = g_timeout_add(quiet_ms_, &Debounce::fire, this);
  }
  void cancel() {
    if (id_ != 0) g_source_remove(id_);
    id_ = 0;
  }

 private:
  static gboolean fire(gpointer self) {
    auto* debounce = static_cast<Debounce*>(self);
    debounce->id_ = 0;
    const std::function<void()> work = std::move(debounce->work_);
    work();
    return G_SOURCE_REMOVE;
  }

  guint quiet_ms_;
  guint id_ = 0;
  std::function<void()> work_;
};

}  // namespace doroze
