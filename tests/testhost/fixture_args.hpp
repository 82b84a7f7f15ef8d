#pragma once
// Test host arguments that route every name to the loopback fixture web, count its servers as
// hosts on the web (not the user's own network) and trust only its certificate.

#include <string>
#include <vector>

#include "feeds/fixtures/fixture_server.hpp"
#include "helpers/temp_dir.hpp"

namespace doroze::testing {

inline std::vector<std::string> fixture_args(const FixtureWeb& web, const TempDir& dir) {
  const HttpClientOptions options = web.client_options();
  std::vector<std::string> args = {"--feed-loopback-only", "--feed-trusted-ca",
                                   dir.write("fixture-ca.pem", options.trusted_ca_pem).string()};
  for (const std::string& target : options.connect_to) {
    args.push_back("--feed-connect-to");
    args.push_back(target);
  }
  for (const std::string& endpoint : options.counted_as_public) {
    args.push_back("--feed-public");
    args.push_back(endpoint);
  }
  return args;
}

}  // namespace doroze::testing
