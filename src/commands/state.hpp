#pragma once
// The state every command call can reach.

#include <memory>

#include "support/guarded.hpp"

namespace doroze {

class FormatRegistry;
struct DorozeConfig;
class DorozeMetaStore;
class FeedManager;
class TaskRunner;
class EventSink;
class PlatformServices;

// The objects that start-up registers and commands borrow by name. An empty slot answers the
// "state not managed" text.
struct ManagedState {
  std::shared_ptr<const FormatRegistry> registry;
  std::shared_ptr<Guarded<DorozeConfig>> config;
  std::shared_ptr<Guarded<DorozeMetaStore>> meta_store;
  std::shared_ptr<FeedManager> manager;
};

struct AppState {
  ManagedState managed;
  std::shared_ptr<TaskRunner> runtime;
  std::shared_ptr<EventSink> events;
  std::shared_ptr<PlatformServices> platform;
};

}  // namespace doroze
