/*
 * Each host and port gets one verdict, remembered in a map, so later pictures from that host cost
 * no lookup. The time budget runs from the judge's construction, not from the first question.
 */
#include "feeds/images/kept_address.hpp"

#include <algorithm>

#include "feeds/url/url.hpp"

namespace doroze::feeds {

KeptAddressJudge::KeptAddressJudge(const HttpClient& client)
    : client_(client), end_(std::chrono::steady_clock::now() + kKeptNamesTime) {}

bool KeptAddressJudge::refuses(std::string_view url) {
  const auto parsed = Url::parse(url);
  return refuses(url, parsed.ok() ? &*parsed : nullptr);
}

bool KeptAddressJudge::refuses(std::string_view url, const Url* parsed) {
  if (parsed == nullptr) return true;
  const int port = parsed->port().value_or(parsed->scheme() == "https" ? 443 : 80);
  const std::string host = parsed->host() + ":" + std::to_string(port);
  if (auto known = refused_by_host_.find(host); known != refused_by_host_.end())
    return known->second;
  // Rounding up keeps a last fraction of a millisecond usable. With 800 ms left, a lookup gets 800
  // ms, not 2 s.
  const auto left =
      std::chrono::ceil<std::chrono::milliseconds>(end_ - std::chrono::steady_clock::now());
  const bool refused =
      left.count() <= 0 || client_.refuses_kept_address(url, std::min(left, kKeptNameLookupTime));
  refused_by_host_.emplace(host, refused);
  return refused;
}

}  // namespace doroze::feeds
