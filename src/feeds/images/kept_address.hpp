#pragma once
// The pictures an article keeps as web addresses, for the window to fetch in place of a stored
// copy, judged as a fetch of them is: by where their names resolve (HttpClient::
// refuses_kept_address). The window's own wall sees only the text of an address, so a name that
// resolves to the user's network must not reach it. Each host is looked up once for the article,
// each lookup within a short time and all of them within the article's time for names.

#include <chrono>
#include <string>
#include <string_view>
#include <unordered_map>

#include "feeds/fetch/http_client.hpp"

namespace doroze {
class Url;
}

namespace doroze::feeds {

// The longest one lookup may take, and all of one article's.
inline constexpr std::chrono::milliseconds kKeptNameLookupTime{2'000};
inline constexpr std::chrono::milliseconds kKeptNamesTime{5'000};

class KeptAddressJudge {
 public:
  explicit KeptAddressJudge(const HttpClient& client);

  // Whether `url` must not be kept. A host still unjudged when the article's time for names has
  // run out is refused unjudged; a name that gives no address in its time is kept.
  bool refuses(std::string_view url);
  // The same for an address already parsed (`parsed`, null when it does not parse).
  bool refuses(std::string_view url, const Url* parsed);

 private:
  const HttpClient& client_;
  std::chrono::steady_clock::time_point end_;
  std::unordered_map<std::string, bool> refused_by_host_;  // by "host:port"
};

}  // namespace doroze::feeds
