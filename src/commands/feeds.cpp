// The feed commands: the subscription list and counts, the global and per-feed settings,
// unsubscribing, the read and starred marks, and inspecting an address. Each holds the store's
// lock for one store operation (the read lock to list, the write lock to change, until the
// files are written) and never across a network request.
#include "commands/feeds.hpp"

#include <utility>

#include "commands/groups.hpp"
#include "feeds/articles/entry_record.hpp"
#include "feeds/articles/listing.hpp"
#include "feeds/discover/discover.hpp"
#include "feeds/manager.hpp"
#include "feeds/records.hpp"

namespace doroze {

using namespace commands;

namespace {

FeedManager& manager_of(CommandContext& context) { return *context.state().managed.manager; }

std::vector<FeedInfo> feed_infos(const FeedStore& store) {
  const auto unread = count_unread(store);
  std::vector<FeedInfo> rows;
  rows.reserve(store.config.feeds.size());
  for (const FeedSubscription& feed : store.config.feeds) {
    const auto count = unread.find(feed.id);
    rows.push_back(FeedInfo{
        feed.id, feed.url, feed.title, feed.site_url,
        feed.favicon_path ? feeds::store_path_text(store, *feed.favicon_path) : std::nullopt,
        count == unread.end() ? 0 : count->second,
        static_cast<std::uint32_t>(list_entry_dirs(store, feed.id).size()), feed.retention,
        feeds::count_unfetched(store, feed.id)});
  }
  return rows;
}

// Runs a store change under the write lock.
template <class Change>
Result<void> change(CommandContext& context, Change&& apply) {
  auto store = manager_of(context).store().write();
  return apply(*store);
}

}  // namespace

void install_feeds_commands(CommandRoutes& routes) {
  routes.add<ListFeeds>(
      [](const ListFeeds&, CommandContext& context) -> Result<std::vector<FeedInfo>> {
        auto store = manager_of(context).store().read();
        return feed_infos(*store);
      });

  routes.add<GetFeedDefaults>(
      [](const GetFeedDefaults&, CommandContext& context) -> Result<FeedDefaults> {
        auto store = manager_of(context).store().read();
        return store->config.defaults;
      });

  routes.add<GetUnreadCounts>(
      [](const GetUnreadCounts&,
         CommandContext& context) -> Result<std::map<std::string, std::uint32_t>> {
        auto store = manager_of(context).store().read();
        return count_unread(*store);
      });

  // The settings take effect for the scheduler's next round and for later subscriptions;
  // no range is checked.
  routes.add<UpdateFeedDefaults>([](const UpdateFeedDefaults& args, CommandContext& context) {
    return change(context, [&](FeedStore& store) {
      return set_feed_defaults(store, {args.refresh_interval_minutes, args.retention});
    });
  });

  // Entries beyond the new retention go at the feed's next refresh.
  routes.add<UpdateFeedRetention>([](const UpdateFeedRetention& args, CommandContext& context) {
    return change(context, [&](FeedStore& store) {
      return set_feed_retention(store, args.feed_id, args.retention);
    });
  });

  routes.add<UnsubscribeFeed>([](const UnsubscribeFeed& args, CommandContext& context) {
    return change(context, [&](FeedStore& store) { return remove_feed(store, args.feed_id); });
  });

  // Any text is taken as an entry or feed id; a failed save is answered, and memory keeps
  // the marks as they were.
  routes.add<MarkEntryRead>([](const MarkEntryRead& args, CommandContext& context) {
    return change(context, [&](FeedStore& store) { return set_entry_read(store, args.entry_id); });
  });
  routes.add<MarkEntryStarred>([](const MarkEntryStarred& args, CommandContext& context) {
    return change(context,
                  [&](FeedStore& store) { return toggle_entry_starred(store, args.entry_id); });
  });
  routes.add<MarkFeedAllRead>([](const MarkFeedAllRead& args, CommandContext& context) {
    return change(context,
                  [&](FeedStore& store) { return mark_all_entries_read(store, args.feed_id); });
  });

  // Takes no lock of the store: only the manager's client is used. An unusable address is an
  // Invalid answer, never an error.
  routes.add<InspectUrl>(
      [](const InspectUrl& args, CommandContext& context) -> Result<UrlInspection> {
        return discover_url(manager_of(context).client(), args.url);
      });
}

}  // namespace doroze
