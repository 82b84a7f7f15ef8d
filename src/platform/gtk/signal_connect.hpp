#pragma once
// GLib signals, connected in one way only. The handler is a plain function whose signature is
// checked, not cast to GCallback at the call site:
//   - at compile time, its last parameter is the type of the data handed to it;
//   - when connecting, the signal exists on the instance and the handler has one parameter for
//     the instance, one for each of the signal's and one for the data, each of the signal's of
//     a matching kind (object or pointer, integer, enum, flags or boolean, floating point), and
//     returns what the signal expects (nothing, or a value of its kind).
// A mismatch is a fault in the program and ends it with the signal's name.
//
//   connect_signal   a SignalConnection, disconnected when its owner lets it go;
//   connect_for_life for a handler the instance owns: it and its data (if any) live as long as
//                    the instance.

#include <glib-object.h>

#include <cstddef>
#include <memory>
#include <string>
#include <tuple>
#include <type_traits>

#include "platform/gtk/glib_handles.hpp"
#include "support/result.hpp"

namespace doroze {
namespace signal_detail {

enum class Kind { kNothing, kPointer, kInteger, kFloat, kOther };

template <class T>
constexpr Kind kind_of() {
  if constexpr (std::is_void_v<T>) {
    return Kind::kNothing;
  } else if constexpr (std::is_pointer_v<T>) {
    return Kind::kPointer;
  } else if constexpr (std::is_integral_v<T> || std::is_enum_v<T>) {
    return Kind::kInteger;
  } else if constexpr (std::is_floating_point_v<T>) {
    return Kind::kFloat;
  } else {
    return Kind::kOther;
  }
}

inline Kind kind_of_type(GType type) {
  switch (G_TYPE_FUNDAMENTAL(type & ~G_SIGNAL_TYPE_STATIC_SCOPE)) {
    case G_TYPE_NONE:
      return Kind::kNothing;
    case G_TYPE_CHAR:
    case G_TYPE_UCHAR:
    case G_TYPE_BOOLEAN:
    case G_TYPE_INT:
    case G_TYPE_UINT:
    case G_TYPE_LONG:
    case G_TYPE_ULONG:
    case G_TYPE_INT64:
    case G_TYPE_UINT64:
    case G_TYPE_ENUM:
    case G_TYPE_FLAGS:
      return Kind::kInteger;
    case G_TYPE_FLOAT:
    case G_TYPE_DOUBLE:
      return Kind::kFloat;
    default:
      return Kind::kPointer;  // objects, interfaces, boxed types, strings, pointers, variants
  }
}

template <class F>
struct HandlerTraits;
template <class R, class... P>
struct HandlerTraits<R (*)(P...)> {
  using Return = R;
  static constexpr std::size_t arity = sizeof...(P);
  template <std::size_t I>
  using Param = std::tuple_element_t<I, std::tuple<P...>>;
  static constexpr Kind kinds[] = {kind_of<P>()...};
};

}  // namespace signal_detail

// Whether `handler` can take the signal `signal` ("name" or "name::detail") of instances of
// `type`; the error says where it does not.
template <class Handler>
Result<void> signal_accepts(GType type, const char* signal) {
  using Traits = signal_detail::HandlerTraits<Handler>;
  using signal_detail::Kind;
  // A class's signals exist once the class does.
  const auto klass = std::unique_ptr<void, void (*)(void*)>(
      G_TYPE_IS_CLASSED(type) ? g_type_class_ref(type) : nullptr,
      [](void* p) { g_type_class_unref(p); });
  guint id = 0;
  GQuark detail = 0;
  if (!g_signal_parse_name(signal, type, &id, &detail, FALSE)) {
    return fail(std::string(g_type_name(type)) + " has no signal " + signal);
  }
  GSignalQuery query;
  g_signal_query(id, &query);
  const std::string what = std::string(g_type_name(type)) + "::" + signal;
  if (Traits::arity != query.n_params + 2) {
    return fail(what + " gives " + std::to_string(query.n_params) +
                " parameters besides the instance and the data; the handler takes " +
                std::to_string(Traits::arity));
  }
  if (Traits::kinds[0] != Kind::kPointer) return fail(what + ": the instance is a pointer");
  for (guint i = 0; i < query.n_params; ++i) {
    if (Traits::kinds[i + 1] != signal_detail::kind_of_type(query.param_types[i])) {
      return fail(what + ": parameter " + std::to_string(i + 1) + " is a " +
                  g_type_name(query.param_types[i] & ~G_SIGNAL_TYPE_STATIC_SCOPE));
    }
  }
  if (signal_detail::kind_of<typename Traits::Return>() !=
      signal_detail::kind_of_type(query.return_type)) {
    return fail(what + " returns " + g_type_name(query.return_type & ~G_SIGNAL_TYPE_STATIC_SCOPE));
  }
  return {};
}

namespace signal_detail {

template <class Handler, class Data>
GCallback checked_callback(gpointer instance, const char* signal, Handler handler) {
  using Traits = HandlerTraits<Handler>;
  static_assert(Traits::arity >= 2, "a handler takes the instance first and the data last");
  using Last = typename Traits::template Param<Traits::arity - 1>;
  static_assert(
      std::is_same_v<Last, Data*> || (std::is_void_v<Data> && std::is_same_v<Last, gpointer>),
      "the handler's last parameter must be the type of the data handed to it");
  if (auto accepted = signal_accepts<Handler>(G_OBJECT_TYPE(instance), signal); !accepted) {
    g_error("%s", accepted.error().c_str());
  }
  return reinterpret_cast<GCallback>(handler);
}

}  // namespace signal_detail

// Connects `handler` with `data` until the connection goes (or the instance does).
template <class Instance, class Handler, class Data>
[[nodiscard]] SignalConnection connect_signal(Instance* instance, const char* signal,
                                              Handler handler, Data* data) {
  const GCallback callback =
      signal_detail::checked_callback<Handler, Data>(instance, signal, handler);
  return SignalConnection::adopt(G_OBJECT(instance),
                                 g_signal_connect(instance, signal, callback, data));
}

// Connects `handler` for the instance's life, with data the handler does not own (none, or
// something that outlives the instance).
template <class Instance, class Handler, class Data = void>
void connect_for_life(Instance* instance, const char* signal, Handler handler,
                      Data* data = nullptr) {
  const GCallback callback =
      signal_detail::checked_callback<Handler, Data>(instance, signal, handler);
  g_signal_connect(instance, signal, callback, const_cast<std::remove_const_t<Data>*>(data));
}

// Connects `handler` for the instance's life with data it owns; the data goes with the handler.
template <class Instance, class Handler, class Data>
void connect_for_life(Instance* instance, const char* signal, Handler handler,
                      std::unique_ptr<Data> data) {
  const GCallback callback =
      signal_detail::checked_callback<Handler, Data>(instance, signal, handler);
  g_signal_connect_data(
      instance, signal, callback, data.release(),
      [](gpointer owned, GClosure*) { delete static_cast<Data*>(owned); }, GConnectFlags{});
}

}  // namespace doroze
