#pragma once
// The preview of one listed file, read as a stream with a fixed buffer: only the first
// characters are kept, the rest is only checked to be UTF-8, so the memory used does not
// depend on the file's size.

#include <optional>
#include <string>
#include <vector>

namespace doroze {

// Reads the file `name` in the folder `dir_fd`. `d_type` is the listing's type of the entry
// (DT_REG, DT_LNK, ..., or DT_UNKNOWN). Only regular files are read (a link is followed to
// one); anything else, a read error or bytes that are not UTF-8 give none. `buffer` is reused
// between calls.
std::optional<std::string> read_file_preview(int dir_fd, const char* name, unsigned char d_type,
                                             std::vector<char>& buffer);

}  // namespace doroze
