// The article commands: the stored articles of a feed or a site, the saved sites, saving a web
// page, fetching an article again, and deleting a saved page. Listings hold the store's read
// lock for the whole listing; saving and reloading take the lock themselves only around their
// small store work, never across a request, so these bodies hold no guard while they run.
#include "commands/articles.hpp"

#include "commands/groups.hpp"
#include "feeds/articles/delete_saved.hpp"
#include "feeds/articles/listing.hpp"
#include "feeds/articles/save_article.hpp"
#include "feeds/manager.hpp"

namespace doroze {

using namespace commands;

namespace {

FeedManager& manager_of(CommandContext& context) { return *context.state().managed.manager; }

}  // namespace

void install_articles_commands(CommandRoutes& routes) {
  routes.add<GetFeedEntries>(
      [](const GetFeedEntries& args, CommandContext& context) -> Result<std::vector<EntryInfo>> {
        auto store = manager_of(context).store().read();
        return feeds::feed_entry_rows(*store, args.feed_id);
      });

  routes.add<GetSavedArticles>(
      [](const GetSavedArticles& args, CommandContext& context) -> Result<std::vector<EntryInfo>> {
        auto store = manager_of(context).store().read();
        return feeds::saved_article_rows(*store, args.site_id);
      });

  routes.add<ListSavedSites>(
      [](const ListSavedSites&, CommandContext& context) -> Result<std::vector<SavedSite>> {
        auto store = manager_of(context).store().read();
        return feeds::saved_site_rows(*store);
      });

  routes.add<DeleteSavedArticle>([](const DeleteSavedArticle& args, CommandContext& context) {
    return feeds::delete_saved_article(manager_of(context), args.entry_id);
  });

  routes.add<SavePage>([](const SavePage& args, CommandContext& context) -> Result<EntryInfo> {
    return feeds::save_web_page(manager_of(context), args.url);
  });

  routes.add<ReloadArticle>(
      [](const ReloadArticle& args, CommandContext& context) -> Result<EntryInfo> {
        return feeds::reload_saved_article(manager_of(context), args.article_path);
      });
}

}  // namespace doroze
