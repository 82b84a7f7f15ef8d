#pragma once
// A few threads working through a list: each takes the next index as it finishes one, so a
// slow item holds up only the thread it is on.

#include <cstddef>
#include <functional>

namespace doroze {

// Runs `work(i)` for every i below `count`, on up to `threads` threads at once (the calling
// thread waits), the indices taken in order; once `go_on` (when given) answers false no further
// index is taken. An exception escaping `work` ends no other item and is thrown again here
// once every thread has ended (the first one, when several are).
void parallel_for(std::size_t count, std::size_t threads,
                  const std::function<void(std::size_t)>& work,
                  const std::function<bool()>& go_on = {});

}  // namespace doroze
