#include "feeds/subscribe/subscribe.hpp"

#include <fcntl.h>
#include <fmt/format.h>

#include <algorithm>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <system_error>
#include <thread>
#include <variant>

#include "feeds/articles/entry_record.hpp"
#include "feeds/articles/save_article.hpp"
#include "feeds/discover/discover.hpp"
#include "feeds/fetch/fetch_feed.hpp"
#include "feeds/images/localize.hpp"
#include "feeds/manager.hpp"
#include "feeds/store/feed_lock.hpp"
#include "feeds/store/ids.hpp"
#include "feeds/subscribe/refresh.hpp"
#include "feeds/url/url.hpp"
#include "support/files.hpp"
#include "support/remove_tree.hpp"
#include "support/slug.hpp"
#include "support/time_text.hpp"

namespace doroze::feeds {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kFaviconFile = "favicon.png";

std::string already_exists(std::string_view id) {
  return fmt::format("Feed '{}' already exists", id);
}

bool is_subscribed(FeedManager& manager, std::string_view id) {
  auto store = manager.store().read();
  for (const FeedSubscription& feed : store->config.feeds) {
    if (feed.id == id) return true;
  }
  return false;
}

// The feed's folder, made when missing (never through a link). Whether it was made here, so
// that a subscription that then fails can take away the empty folder it left.
Result<bool> make_feed_folder(const fs::path& dir, const std::string& id) {
  const bool existed = open_feeds_subfolder(dir, id).get() >= 0;
  auto folder = open_feeds_folder_for_writing(dir, id, MissingFolders::Made);
  if (!folder) return std::move(folder).take_error();
  return !existed;
}

FeedSubscription new_subscription(FeedManager& manager, std::string id, std::string_view url,
                                  const ParsedFeed& feed) {
  FeedSubscription subscription;
  subscription.id = std::move(id);
  subscription.url = std::string(url);
  subscription.title = feed.title;
  subscription.site_url = feed.link.value_or("");
  subscription.added_at = utc_now_text();
  subscription.last_fetched = utc_now_text();
  {
    auto store = manager.store().read();
    subscription.retention = store->config.defaults.retention;
  }
  subscription.notify = true;
  return subscription;
}

// Downloads the icon into the feed's folder and records it in the subscription; any failure
// leaves the subscription without an icon and is not reported. The icon of a feed is the one of
// its address's host (what inspecting the address, a feed, names), so the feed is not fetched a
// second time to find it.
void store_favicon(FeedManager& manager, const HttpClient& client, const std::string& id,
                   std::string_view url) {
  const auto icon = default_favicon_url(url);
  if (!icon) return;
  auto folder = open_feeds_folder_for_writing(manager.dir(), id, MissingFolders::Refused);
  if (!folder || !download_file(client, *icon, folder->get(), kFaviconFile)) return;
  const std::string relative = id + "/" + std::string(kFaviconFile);
  auto store = manager.store().write();
  (void)change_feed_store(*store, [&](FeedStore& draft) -> Result<bool> {
    for (FeedSubscription& feed : draft.config.feeds) {
      if (feed.id == id) {
        feed.favicon_path = relative;
        return true;
      }
    }
    return false;  // unsubscribed in the meantime
  });
}

// The entries a subscription stores at once: each one's files are flushed to disk while the
// others are extracted and written.
constexpr std::size_t kStoringWorkers = 4;

// Stores the chosen entries, with a progress event after each in feed order, whether it was
// stored, failed, had no link or was stored already. Their pages download one after another a
// few ahead (no request for a feed found unsubscribed); a few workers store them, each in the
// folder planned for it, so no two write one folder.
void store_first_entries(FeedManager& manager, const HttpClient& client, const std::string& id,
                         const ParsedFeed& feed, std::optional<std::uint32_t> count) {
  const std::size_t total = subscribe_entry_count(count, feed.entries.size());
  std::vector<PlannedEntry> planned;
  {
    auto store = manager.store().read();
    ArticleFolders stored = ArticleFolders::read(*store, id);
    planned = name_new_entries(feed.entries, total, stored);
  }
  PagePrefetch prefetch(client, pages_to_fetch(planned, feed.entries),
                        [&] { return subscribed_on_disk(manager.dir(), id); });

  std::mutex handing;  // an entry and its page are handed out together, in feed order
  std::size_t handed = 0;
  std::mutex finishing;
  std::condition_variable finished_one;
  std::vector<char> finished(planned.size(), 0);
  const auto store_entries = [&] {
    for (;;) {
      std::size_t k = 0;
      std::optional<Result<FetchedArticle>> page;
      {
        const std::lock_guard lock(handing);
        if (handed == planned.size()) return;
        k = handed++;
        if (planned[k].fetch_page) page = prefetch.next();
      }
      const FeedEntry& entry = feed.entries[planned[k].index];
      (void)save_planned_entry(manager, id, entry, planned[k], client, std::move(page));
      {
        const std::lock_guard lock(finishing);
        finished[k] = 1;
      }
      finished_one.notify_all();
    }
  };
  std::vector<std::jthread> workers;
  for (std::size_t w = 0; w < std::min(kStoringWorkers, planned.size()); ++w)
    workers.emplace_back(store_entries);

  std::size_t next = 0;
  for (std::size_t i = 0; i < total; ++i) {
    if (next < planned.size() && planned[next].index == i) {
      std::unique_lock lock(finishing);
      finished_one.wait(lock, [&] { return finished[next] != 0; });
      ++next;
    }
    manager.events().subscribe_progress(id, feed.title, static_cast<std::uint32_t>(i + 1),
                                        static_cast<std::uint32_t>(total));
  }
}

// Whether the feed is still subscribed once its first entries are stored. When it was
// unsubscribed meanwhile, what the subscription wrote after the unsubscription (its folder, an
// entry) goes too, under the write lock, and the subscription answers that it was overtaken.
Result<void> still_subscribed(FeedManager& manager, const std::string& id) {
  auto store = manager.store().write();
  for (const FeedSubscription& feed : store->config.feeds) {
    if (feed.id == id) return {};
  }
  if (UniqueFd feeds_folder(::open(manager.dir().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
      feeds_folder.get() >= 0) {
    (void)discard_tree_at(feeds_folder.get(), id);
  }
  return fail(fmt::format("Feed '{}' was unsubscribed while it was being subscribed", id));
}

FeedInfo subscribed_row(FeedManager& manager, const std::string& id, std::string_view url,
                        const ParsedFeed& feed) {
  auto store = manager.store().read();
  FeedInfo info;
  info.id = id;
  info.url = std::string(url);
  info.title = feed.title;
  info.site_url = feed.link.value_or("");
  info.retention = store->config.defaults.retention;
  for (const FeedSubscription& subscription : store->config.feeds) {
    if (subscription.id != id) continue;
    info.favicon_path = subscription.favicon_path;
    info.retention = subscription.retention;
    break;
  }
  const auto unread = count_unread(*store);
  if (const auto it = unread.find(id); it != unread.end()) info.unread_count = it->second;
  info.total_count = static_cast<std::uint32_t>(list_entry_dirs(*store, id).size());
  info.unfetched_count = count_unfetched(*store, id);
  return info;
}

}  // namespace

std::string subscription_feed_id(std::string_view title, std::string_view url) {
  std::string id = slugify(title);
  if (id.empty()) {
    if (auto parsed = Url::parse(url)) id = slugify(parsed->host());
  }
  if (id.empty()) id = "feed";
  if (id == kSavedFolder) id = "saved-feed";
  return id;
}

std::size_t subscribe_entry_count(std::optional<std::uint32_t> count, std::size_t available) {
  const std::size_t wanted = count.value_or(kDefaultSubscribeCount);
  return wanted == 0 || wanted > available ? available : wanted;
}

Result<FeedInfo> subscribe(FeedManager& manager, std::string_view url,
                           std::optional<std::uint32_t> count) {
  // Everything the subscription fetches counts against one budget; only the feed's host may be
  // private.
  const HttpClient client = manager.client().for_operation(url);
  auto feed = fetch_feed(client, url);
  if (!feed) return std::move(feed).take_error();

  std::string id = subscription_feed_id(feed->title, url);
  if (auto valid = check_feed_id(id); !valid) return std::move(valid).take_error();
  // Refused before anything is downloaded or written.
  if (is_subscribed(manager, id)) return fail(already_exists(id));

  auto made = make_feed_folder(manager.dir(), id);
  if (!made) return std::move(made).take_error();

  // The id is reserved here: a subscription racing for it is refused by the check under the
  // write lock, before it writes into the folder.
  FeedSubscription subscription = new_subscription(manager, id, url, *feed);
  {
    auto store = manager.store().write();
    if (auto added = add_subscription(*store, std::move(subscription)); !added) {
      std::error_code ignored;
      if (*made) fs::remove(manager.dir() / id, ignored);  // only when still empty
      return std::move(added).take_error();
    }
  }

  store_favicon(manager, client, id, url);
  store_first_entries(manager, client, id, *feed, count);
  if (auto kept = still_subscribed(manager, id); !kept) return std::move(kept).take_error();
  return subscribed_row(manager, id, url, *feed);
}

}  // namespace doroze::feeds
