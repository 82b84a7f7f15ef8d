#include "feeds/articles/save_article.hpp"

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>

#include <algorithm>
#include <utility>
#include <vector>

#include "feeds/articles/article_folder.hpp"
#include "feeds/articles/entry_folders.hpp"
#include "feeds/discover/discover.hpp"
#include "feeds/extract/html_to_markdown.hpp"
#include "feeds/extract/markdown_text.hpp"
#include "feeds/images/localize.hpp"
#include "feeds/store/feed_lock.hpp"
#include "feeds/store/ids.hpp"
#include "feeds/store/saved_sites.hpp"
#include "feeds/url/url.hpp"
#include "support/files.hpp"
#include "support/folder_replace.hpp"
#include "support/html_escape.hpp"
#include "support/name_text.hpp"
#include "support/slug.hpp"
#include "support/utf8.hpp"

namespace doroze::feeds {
namespace fs = std::filesystem;

namespace {

// The row of a folder just written; the caller fills in what it knows of the article.
EntryInfo written_row(std::string id, std::string feed_id, const WrittenArticleFolder& written) {
  EntryInfo row;
  row.id = std::move(id);
  row.feed_id = std::move(feed_id);
  // A feeds folder whose path is not UTF-8 cannot be named to the page: the article is kept, but
  // its path is not shown as another one.
  row.article_path = travelling_path(written.article_path).value_or("");
  if (written.preview_path) row.preview_path = travelling_path(*written.preview_path);
  row.og_description = written.og.description;
  return row;
}

// The title of the subscription with the id; none when the feed is not subscribed.
std::optional<std::string> subscription_title(FeedManager& manager, std::string_view feed_id) {
  auto store = manager.store().read();
  for (const FeedSubscription& feed : store->config.feeds) {
    if (feed.id == feed_id) return feed.title;
  }
  return std::nullopt;
}

// The address the user subscribed the feed with; empty when the feed is not subscribed.
std::string subscription_url(FeedManager& manager, std::string_view feed_id) {
  auto store = manager.store().read();
  for (const FeedSubscription& feed : store->config.feeds) {
    if (feed.id == feed_id) return feed.url;
  }
  return {};
}

// The site's record as its first page makes it: the icon and the feed of its home page, found
// without the lock (the requests can take long).
SavedSiteEntry inspect_new_site(const HttpClient& client, const SiteOfUrl& site,
                                const OgMetadata& og, int site_folder) {
  SavedSiteEntry entry{site.domain, og.site_name.value_or(site.domain), std::nullopt, false,
                       std::nullopt};
  const std::string home = fmt::format("https://{}", site.domain);

  const auto favicon_of = [](const UrlInspection& found) -> std::optional<std::string> {
    if (const auto* feed = std::get_if<inspection::Feed>(&found)) return feed->favicon_url;
    if (const auto* page = std::get_if<inspection::PageWithFeed>(&found)) return page->favicon_url;
    if (const auto* page = std::get_if<inspection::PageOnly>(&found)) return page->favicon_url;
    return std::nullopt;
  };
  // One inspection of the home page gives both its icon and its feed.
  const UrlInspection found = discover_url(client, home);
  if (auto icon = favicon_of(found)) {
    if (download_file(client, *icon, site_folder, kSiteIconFile)) {
      entry.favicon_path = fmt::format("{}/{}/{}", kSavedFolder, site.id, kSiteIconFile);
    }
  }

  if (const auto* feed = std::get_if<inspection::Feed>(&found)) {
    entry.has_feed = true;
    entry.feed_url = feed->url;
  } else if (const auto* page = std::get_if<inspection::PageWithFeed>(&found)) {
    entry.has_feed = true;
    entry.feed_url = page->feed_url;
  }
  return entry;
}

// A new site is registered before its first page is written, so a process killed while the
// site's home page is inspected (or the page written) leaves no page without its site. A
// deletion of the site's last page may drop the site between the registration and the writing
// of the page; so once the page is in place the site is looked up again, under the lock that a
// deletion holds while it lists the site's pages and drops the site: either the deletion saw the
// new page and kept the site, or the site is found gone and registered again with the same
// record. The record is the caller's, to register again with.
Result<std::optional<SavedSiteEntry>> register_site(FeedManager& manager, const HttpClient& client,
                                                    const SiteOfUrl& site, const OgMetadata& og,
                                                    int site_folder) {
  {
    auto store = manager.store().read();
    if (saved_site_known(*store, site.id)) return std::optional<SavedSiteEntry>();
  }
  SavedSiteEntry entry = inspect_new_site(client, site, og, site_folder);
  auto store = manager.store().write();
  if (auto changed = change_saved_sites(*store,
                                        [&](SavedSitesConfig& sites) {
                                          sites.sites.insert_or_assign(site.id, entry);
                                          return true;
                                        });
      !changed) {
    return std::move(changed).take_error();
  }
  return std::optional<SavedSiteEntry>(std::move(entry));
}

// After the page is in place: the site registered again when a deletion dropped it meanwhile
// (with the record made at registration, or a plain one when the site was known before).
Result<void> keep_site_registered(FeedManager& manager, const SiteOfUrl& site, const OgMetadata& og,
                                  const std::optional<SavedSiteEntry>& registered) {
  auto store = manager.store().write();
  return change_saved_sites(*store, [&](SavedSitesConfig& sites) {
    if (sites.sites.contains(site.id)) return false;
    sites.sites.emplace(
        site.id, registered.value_or(SavedSiteEntry{site.domain, og.site_name.value_or(site.domain),
                                                    std::nullopt, false, std::nullopt}));
    return true;
  });
}

// The time one article may take to store its pictures, from now.
std::chrono::steady_clock::time_point article_deadline(const FeedManager& manager) {
  return std::chrono::steady_clock::now() + manager.client().options().reading.article.time_budget;
}

// The slug of a page's folder; a title that keeps nothing gives "untitled", so the folder is
// never the site's own.
std::string page_slug(std::string_view title) {
  std::string slug = slugify(title);
  return slug.empty() ? std::string("untitled") : slug;
}

}  // namespace

namespace {

// The folder of a name that must be one plain folder name we may write.
Result<void> check_article_folder(std::string_view name) {
  if (!is_plain_folder_name(name) || is_staging_name(name)) {
    return fail(fmt::format("Invalid entry folder name '{}'", name));
  }
  return {};
}

// The folder an article from `source` is written to below `parent`: `planned` when it is still
// free or holds that article, else what a fresh look at the folders gives (another save may
// have taken the name since it was planned).
std::string folder_for_article(FeedManager& manager, const std::string& parent,
                               std::string_view base, std::string_view source,
                               const std::optional<std::string>& planned) {
  if (planned) {
    const StoredSource there = stored_source(manager.dir(), parent + "/" + *planned);
    if (!there.has_article || (there.source && source_key(*there.source) == source_key(source)))
      return *planned;
  }
  auto store = manager.store().read();
  return ArticleFolders::read(*store, parent).claim(base, source);
}

// The same for a feed entry, told by its id where it has one.
std::string folder_for_entry(FeedManager& manager, const std::string& feed_id,
                             std::string_view stem, const EntryIdentity& entry,
                             const std::optional<std::string>& planned) {
  if (planned && holds_entry(stored_source(manager.dir(), feed_id + "/" + *planned), entry)) {
    return *planned;
  }
  auto store = manager.store().read();
  return ArticleFolders::read(*store, feed_id).claim_entry(stem, entry);
}

// Whether the record's pictures left for later name `url`.
bool names_picture(const std::optional<std::vector<std::string>>& left, const std::string& url) {
  return left && std::find(left->begin(), left->end(), url) != left->end();
}

// The article of a retry of pictures alone: the stored Markdown and Open Graph data, with the
// pictures left for later to fetch (the preview's address, unless the text shows it too, is the
// preview's alone).
ExtractedArticle retried_pictures(StoredArticleText stored,
                                  const std::optional<std::vector<std::string>>& left) {
  ExtractedArticle article;
  article.markdown = std::move(stored.markdown);
  article.og = std::move(stored.og);
  article.image_urls = left.value_or(std::vector<std::string>{});
  if (const auto& preview = article.og.image_url;
      preview &&
      article.markdown.find("](" + markdown_destination(*preview) + ")") == std::string::npos) {
    std::erase(article.image_urls, *preview);
  }
  return article;
}

// Runs `body` holding the feed's lock, once the feed is found still subscribed.
Result<void> while_feed_subscribed(const fs::path& dir, std::string_view feed_id,
                                   const std::function<Result<void>()>& body) {
  auto lock = lock_feed(dir, feed_id);
  if (!lock) return std::move(lock).take_error();
  if (!subscribed_on_disk(dir, feed_id)) {
    unlink_feed_lock(dir, feed_id);
    return fail(fmt::format("Feed '{}' is no longer subscribed", feed_id));
  }
  return body();
}

}  // namespace

ExtractedArticle article_from_feed(const FeedEntry& entry, std::string_view link,
                                   std::string_view feed_url) {
  std::string html = entry.content.value_or("");
  if (html.find_first_not_of(" \t\r\n") == std::string::npos) {
    html = fmt::format("<p><a href=\"{0}\">{0}</a></p>", escape_html(link));
  }
  // The feed's text is read as its page would be: against the entry's address, else the feed's.
  const auto parsed_link = Url::parse(link);
  const std::string_view base =
      parsed_link && is_web_address(parsed_link->href()) ? link : feed_url;
  ExtractedArticle article;
  if (auto converted = html_to_markdown(html, base)) {
    article.markdown = std::move(converted->markdown);
    article.image_urls = std::move(converted->image_urls);
  }
  article.title = entry.title;
  return article;
}

Result<EntryInfo> save_feed_entry(FeedManager& manager, std::string_view feed_id,
                                  const FeedEntry& entry, std::string_view link,
                                  std::optional<std::string> folder,
                                  const HttpClient* operation_client) {
  EntrySaving saving;
  saving.folder = std::move(folder);
  saving.client = operation_client;
  return save_feed_entry(manager, feed_id, entry, link, std::move(saving));
}

Result<EntryInfo> save_feed_entry(FeedManager& manager, std::string_view feed_id,
                                  const FeedEntry& entry, std::string_view link,
                                  EntrySaving saving) {
  if (auto valid = check_feed_id(feed_id); !valid) return std::move(valid).take_error();
  const std::string stem = entry_stem(entry.title, entry.date);
  // The stem is made of the date's first bytes and a slug; a date that is no date could still
  // give a name that is no plain folder.
  if (auto valid = check_article_folder(stem); !valid) return std::move(valid).take_error();
  if (saving.folder) {
    if (auto valid = check_article_folder(*saving.folder); !valid) {
      return std::move(valid).take_error();
    }
  }
  const std::string feed(feed_id);
  if (saving.while_subscribed && !subscribed_on_disk(manager.dir(), feed_id)) {
    return fail(fmt::format("Feed '{}' is no longer subscribed", feed_id));
  }

  // The entry's link, its images and its preview are what the feed supplies: only the feed's
  // own host may be private.
  const HttpClient client =
      saving.client != nullptr ? *saving.client
                               : manager.client().for_operation(subscription_url(manager, feed_id));
  const auto deadline = article_deadline(manager);
  // What an earlier write left to try again, as its record names it.
  std::optional<EntryRecord> earlier;
  UniqueFd earlier_folder;
  if (saving.retry && saving.folder) {
    earlier_folder = open_feeds_subfolder(manager.dir(), feed + "/" + *saving.folder);
    if (earlier_folder.get() >= 0) earlier = read_entry_record_at(earlier_folder.get());
  }
  // A retry asks for the page only while the folder holds the feed's own text.
  const bool page_wanted = !earlier || earlier->fetch_error.has_value();
  std::optional<Result<ExtractedArticle>> fetched;
  if (page_wanted) {
    if (!saving.page) {
      fetched = fetch_and_extract(client, link, entry.title);
    } else if (!*saving.page) {
      fetched = std::move(*saving.page).take_error();
    } else {
      fetched = extract_fetched(std::move(**saving.page));
    }
  }
  std::optional<std::string> fetch_error;
  if (fetched && !*fetched) fetch_error = fetched->error();
  const std::optional<std::uint32_t> retries =
      earlier ? std::optional<std::uint32_t>(earlier->retries.value_or(0) + 1) : std::nullopt;
  std::optional<StoredArticleText> stored;
  if (earlier && !(fetched && *fetched)) stored = read_stored_article(earlier_folder.get());
  const std::string name =
      folder_for_entry(manager, feed, stem, {entry.id, std::string(link)}, saving.folder);
  const std::optional<std::string> title = subscription_title(manager, feed_id);

  // The feed's folder is made (when missing) only while the feed is subscribed, so a feed that
  // went meanwhile is not made again.
  std::optional<UniqueFd> feed_folder;
  const auto open_folder = [&]() -> Result<void> {
    auto opened = open_feeds_folder_for_writing(manager.dir(), feed_id, MissingFolders::Made);
    if (!opened) return std::move(opened).take_error();
    feed_folder = std::move(*opened);
    return {};
  };
  if (auto opened = saving.while_subscribed
                        ? while_feed_subscribed(manager.dir(), feed_id, open_folder)
                        : open_folder();
      !opened) {
    return std::move(opened).take_error();
  }
  CommitGuard guard;
  if (saving.while_subscribed) {
    guard = [&](const std::function<Result<void>()>& commit) {
      return while_feed_subscribed(manager.dir(), feed_id, commit);
    };
  }

  ArticleFolderContent content{FeedEntryFrontmatter{entry.title, entry.author, entry.date,
                                                    std::string(link), title.value_or("")},
                               {},
                               /*preview_in_meta=*/true,
                               EntryRecord{entry.id, fetch_error, std::nullopt, retries}};
  if (fetched && *fetched) {
    content.article = std::move(**fetched);
  } else if (stored) {
    // The stored article stays as it was; only the pictures its record names are fetched.
    content.frontmatter = std::move(stored->frontmatter);
    content.article = retried_pictures(std::move(*stored), earlier->pictures_left);
    content.fetch_preview = content.article.og.image_url &&
                            names_picture(earlier->pictures_left, *content.article.og.image_url);
  } else {
    content.article = article_from_feed(entry, link, subscription_url(manager, feed_id));
  }
  // A retry keeps every picture stored before as it is.
  if (earlier) content.earlier = EarlierPictures::Kept;
  const ArticlePlace place{feed_folder->get(), name, manager.dir() / feed / name};
  auto written =
      write_article_folder(client, place, std::move(content), EarlierFiles::Kept, deadline, guard);
  if (!written) return std::move(written).take_error();

  const std::string id = fmt::format("{}/{}", feed_id, name);
  EntryInfo row = written_row(id, feed, *written);
  row.title = entry.title;
  row.author = entry.author;
  row.date = entry.date;
  row.source_url = std::string(link);
  row.fetch_error = std::move(fetch_error);
  return row;
}

Result<EntryInfo> save_web_page(FeedManager& manager, std::string_view url) {
  // The page's images and its site's home, icon and feed count as one operation begun at `url`.
  const HttpClient client = manager.client().for_operation(url);
  const auto deadline = article_deadline(manager);
  auto article = fetch_and_extract(client, url);
  if (!article) return std::move(article).take_error();
  const std::optional<SiteOfUrl> site = site_from_url(url);
  // A host of "www." alone leaves nothing to name the site's folder by.
  if (!site || !is_plain_folder_name(site->id) || is_staging_name(site->id)) {
    return fail("Could not extract domain from URL");
  }
  const std::string site_folder_name = fmt::format("{}/{}", kSavedFolder, site->id);
  const std::string slug =
      folder_for_article(manager, site_folder_name, page_slug(article->title), url, std::nullopt);
  const std::string title = article->title;
  const OgMetadata og = article->og;

  // The site's folder is opened first: a link planted at it (or at the saved folder) refuses
  // the save before anything is registered.
  auto site_folder =
      open_feeds_folder_for_writing(manager.dir(), site_folder_name, MissingFolders::Made);
  if (!site_folder) return std::move(site_folder).take_error();
  auto registered = register_site(manager, client, *site, og, site_folder->get());
  if (!registered) return std::move(registered).take_error();

  ArticleFolderContent content{SavedPageFrontmatter{title, std::string(url), site->domain},
                               std::move(*article), /*preview_in_meta=*/false};
  const ArticlePlace place{site_folder->get(), slug, manager.dir() / site_folder_name / slug};
  auto written =
      write_article_folder(client, place, std::move(content), EarlierFiles::Kept, deadline);
  if (!written) return std::move(written).take_error();
  if (auto kept = keep_site_registered(manager, *site, og, *registered); !kept) {
    return std::move(kept).take_error();
  }

  const std::string feed_id = fmt::format("{}/{}", kSavedFolder, site->id);
  EntryInfo row = written_row(fmt::format("{}/{}", feed_id, slug), feed_id, *written);
  row.title = title;
  row.source_url = std::string(url);
  return row;
}

namespace {

// The article folder of a path to reload, relative to the feeds folder: "<feed id>/<stem>" or
// "saved/<site id>/<slug>", the path naming its article.md. Anything else (a relative path, a
// NUL, "." or "..", a staging folder, a folder outside or the feeds folder itself) is refused,
// so a reload can only ever empty one article folder.
std::optional<std::string> reload_folder(const fs::path& feeds_dir, std::string_view path) {
  if (path.empty() || holds_nul(path)) return std::nullopt;
  const fs::path given(path);
  if (!given.is_absolute()) return std::nullopt;
  std::vector<std::string> parts;
  for (const fs::path& part : given) {
    const std::string text = part.string();
    if (text == "." || text == "..") return std::nullopt;
    if (text != "/" && !text.empty()) parts.push_back(text);
  }
  std::vector<std::string> root;
  for (const fs::path& part : feeds_dir.lexically_normal()) {
    const std::string text = part.string();
    if (text != "/" && !text.empty()) root.push_back(text);
  }
  if (parts.size() <= root.size() || !std::equal(root.begin(), root.end(), parts.begin())) {
    return std::nullopt;
  }
  const std::vector<std::string> rest(parts.begin() + static_cast<std::ptrdiff_t>(root.size()),
                                      parts.end());
  const bool feed_entry = rest.size() == 3 && rest[0] != kSavedFolder;
  const bool saved_page = rest.size() == 4 && rest[0] == kSavedFolder;
  if (!(feed_entry || saved_page) || rest.back() != kArticleFile) return std::nullopt;
  std::string folder;
  for (std::size_t i = 0; i + 1 < rest.size(); ++i) {
    if (!is_plain_folder_name(rest[i]) || is_staging_name(rest[i])) return std::nullopt;
    if (!folder.empty()) folder += '/';
    folder += rest[i];
  }
  return folder;
}

// article.md of the folder, opened without following a link anywhere on the way.
Result<std::string> read_old_article(const fs::path& feeds_dir, const std::string& folder) {
  UniqueFd dir = open_feeds_subfolder(feeds_dir, folder);
  if (dir.get() < 0) return fail(os_error(errno));
  UniqueFd file(::openat(dir.get(), std::string(kArticleFile).c_str(),
                         O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
  if (file.get() < 0) return fail(os_error(errno));
  struct stat st {};
  if (::fstat(file.get(), &st) != 0) return fail(os_error(errno));
  if (!S_ISREG(st.st_mode)) return fail(os_error(EINVAL));
  auto text = read_up_to(file.get(), static_cast<std::size_t>(st.st_size));
  if (!text) return text;
  if (!is_valid_utf8(*text)) return fail("stream did not contain valid UTF-8");
  return text;
}

}  // namespace

Result<EntryInfo> reload_saved_article(FeedManager& manager, std::string_view article_path) {
  const std::optional<std::string> folder_name = reload_folder(manager.dir(), article_path);
  if (!folder_name) return fail("Invalid article path");
  auto text = read_old_article(manager.dir(), *folder_name);
  if (!text) return fail(fmt::format("Failed to read article: {}", text.error()));
  std::optional<std::string> source = article_source(*text);
  if (!source) return fail("No source URL in frontmatter");
  std::optional<std::string> feed = article_feed(*text);
  // A feed entry keeps its id; its page is had once the reload succeeds.
  std::optional<EntryRecord> record;
  if (UniqueFd dir = open_feeds_subfolder(manager.dir(), *folder_name); dir.get() >= 0) {
    if (auto old = read_entry_record_at(dir.get()))
      record = EntryRecord{std::move(old->id), {}, std::nullopt, std::nullopt};
  }

  const fs::path folder = manager.dir() / *folder_name;
  const std::string name = folder.filename().string();
  const std::string parent = folder.parent_path().filename().string();

  // Fetched and extracted first: a source that cannot be had leaves the old article as it was.
  // A linked file keeps the title it was stored under.
  const std::string old_title = read_article_frontmatter(*text).title.value_or("");
  // A feed's entry was supplied by the feed: only the feed's host may be private. A saved page's
  // source is the address the user gave.
  const std::string parent_id = folder_name->substr(0, folder_name->rfind('/'));
  const HttpClient client =
      manager.client().for_operation(parent_id.starts_with(std::string(kSavedFolder) + "/")
                                         ? *source
                                         : subscription_url(manager, parent_id));
  const auto deadline = article_deadline(manager);
  auto article = fetch_and_extract(client, *source, old_title);
  if (!article) return std::move(article).take_error();
  const std::string title = article->title;

  const std::string parent_name = folder_name->substr(0, folder_name->rfind('/'));
  auto parent_folder =
      open_feeds_folder_for_writing(manager.dir(), parent_name, MissingFolders::Refused);
  if (!parent_folder) return std::move(parent_folder).take_error();
  ArticleFolderContent content{ReloadedFrontmatter{title, *source, std::move(feed)},
                               std::move(*article), /*preview_in_meta=*/false, std::move(record)};
  const ArticlePlace place{parent_folder->get(), name, folder};
  auto written =
      write_article_folder(client, place, std::move(content), EarlierFiles::Dropped, deadline);
  if (!written) return std::move(written).take_error();

  EntryInfo row = written_row(fmt::format("{}/{}", parent, name), parent, *written);
  row.title = title;
  row.source_url = std::move(*source);
  return row;
}

}  // namespace doroze::feeds
