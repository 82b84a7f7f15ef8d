#pragma once
// The background refresh of every subscription, started once by the setup hook and stopped
// through its token when the program quits.
//
// At start it refreshes the subscriptions that are due (never fetched, an unreadable last fetch
// time, or longer ago than the refresh interval), a few at a time as a refresh of all does
// (subscribe/refresh.hpp); failures of that pass are dropped. Then, again and again, it waits for
// the interval (read afresh before each wait, at least one minute, so an interval of 0 never spins
// and a huge one never overflows) and refreshes all subscriptions, whose failures reach the page as
// "feed:error" events. A cancellation ends the wait at once, and a pass at the next subscription.

#include <chrono>
#include <cstdint>
#include <memory>

#include "support/cancellation.hpp"

namespace doroze {

class FeedManager;

// The pause before a refresh of all: the interval, at least one minute, of `minute` each
// (shorter in tests), saturated rather than overflowing.
std::chrono::milliseconds scheduler_pause(std::uint32_t interval_minutes,
                                          std::chrono::milliseconds minute);

// Runs until the token is cancelled, then drops its reference to the manager.
void run_feed_scheduler(std::shared_ptr<FeedManager> manager, CancellationToken token,
                        std::chrono::milliseconds minute = std::chrono::minutes(1));

}  // namespace doroze
