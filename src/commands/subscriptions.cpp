// The subscription commands: subscribing to a feed, refreshing one subscription and refreshing
// all. Their bodies run as the call's own task and take the store's lock only for moments,
// never across a request, so other commands answer while they fetch.
#include "commands/subscriptions.hpp"

#include "commands/groups.hpp"
#include "feeds/manager.hpp"
#include "feeds/subscribe/refresh.hpp"
#include "feeds/subscribe/subscribe.hpp"

namespace doroze {

using namespace commands;

void install_subscriptions_commands(CommandRoutes& routes) {
  routes.add<SubscribeFeed>(
      [](const SubscribeFeed& args, CommandContext& context) -> Result<FeedInfo> {
        return feeds::subscribe(*context.state().managed.manager, args.url, args.count);
      });

  routes.add<RefreshFeed>(
      [](const RefreshFeed& args, CommandContext& context) -> Result<std::vector<EntryInfo>> {
        return feeds::refresh_one(*context.state().managed.manager, args.feed_id);
      });

  routes.add<RefreshAllFeeds>(
      [](const RefreshAllFeeds&, CommandContext& context) -> Result<FeedRefreshResult> {
        return feeds::refresh_all(*context.state().managed.manager);
      });
}

}  // namespace doroze
