/*
 * Describes each article command as a plain struct whose static members give its wire name, the
 * state it needs and its answer type, and whose fields hold the caller's input. The handlers in
 * articles.cpp are registered under these types and receive a filled instance, so a changed field
 * or answer type has to be matched there.
 */
#pragma once
// The article commands: the stored articles of a feed or a site, the saved sites, saving a web
// page, fetching an article again, and deleting a saved page. Rows of the command table
// (commands/command_table.hpp); the bodies are in articles.cpp.

#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "commands/schema.hpp"
#include "feeds/records.hpp"

namespace doroze::commands {

using S = StateKey;

struct GetFeedEntries {
  static constexpr std::string_view name = "get_feed_entries";
  static constexpr StateKeys states{S::Manager};
  using Answer = std::vector<EntryInfo>;
  // Ties the wire key to the field that receives it. The key is a separate string, so renaming the
  // field alone leaves the interface unchanged. As a function body it may name a field declared
  // further down.
  static constexpr auto arguments() {
    return std::tuple{argument("feed_id", &GetFeedEntries::feed_id)};
  }
  std::string feed_id;
};

struct SavePage {
  static constexpr std::string_view name = "save_page";
  static constexpr StateKeys states{S::Manager};
  using Answer = EntryInfo;
  static constexpr auto arguments() { return std::tuple{argument("url", &SavePage::url)}; }
  std::string url;
};

// The caller names the article by its stored path, not by its URL, and gets the resulting entry
// back.
struct ReloadArticle {
  static constexpr std::string_view name = "reload_article";
  static constexpr std::string_view doc =
      "Re-fetch and re-extract a single article from its source URL.\n"
      "Deletes the old article directory and re-creates it.";
  static constexpr StateKeys states{S::Manager};
  using Answer = EntryInfo;
  static constexpr auto arguments() {
    return std::tuple{argument("article_path", &ReloadArticle::article_path)};
  }
  std::string article_path;
};

// Takes no input, hence no arguments() and no fields; its handler ignores the instance.
struct ListSavedSites {
  static constexpr std::string_view name = "list_saved_sites";
  static constexpr StateKeys states{S::Manager};
  using Answer = std::vector<SavedSite>;
};

// Answers with the same row type as GetFeedEntries, but selects by site instead of by feed.
struct GetSavedArticles {
  static constexpr std::string_view name = "get_saved_articles";
  static constexpr StateKeys states{S::Manager};
  using Answer = std::vector<EntryInfo>;
  static constexpr auto arguments() {
    return std::tuple{argument("site_id", &GetSavedArticles::site_id)};
  }
  std::string site_id;
};

// The answer is Unit, so a caller learns only whether the deletion succeeded and gets no updated
// listing.
struct DeleteSavedArticle {
  static constexpr std::string_view name = "delete_saved_article";
  static constexpr std::string_view doc =
      "Delete a saved article by its entry ID (e.g. saved/example.com/my-article)";
  static constexpr StateKeys states{S::Manager};
  using Answer = Unit;
  static constexpr auto arguments() {
    return std::tuple{argument("entry_id", &DeleteSavedArticle::entry_id)};
  }
  std::string entry_id;
};

}  // namespace doroze::commands
