/*
 * Expands the AllEvents type list into one EventSpec per event, in list order, built once on first
 * use.
 */
#include "commands/event_table.hpp"

namespace doroze {
namespace {

template <class... E>
std::vector<EventSpec> build_events(EventList<E...>) {
  return {EventSpec{E::name, E::doc, &Codec<typename E::Payload>::type}...};
}

}  // namespace

std::span<const EventSpec> event_table() {
  static const std::vector<EventSpec> table = build_events(AllEvents{});
  return table;
}

}  // namespace doroze
