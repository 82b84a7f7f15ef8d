/*
 * Gives each named type a fixed index, found by the hash of its module and name.
 */
#include "support/type_collection.hpp"

namespace doroze {

std::uint64_t TypeCollection::identity(std::string_view module, std::string_view name) {
  // FNV-1a over "module::name".
  std::uint64_t h = 0xcbf29ce484222325ull;
  for (const std::string_view part : {module, std::string_view("::"), name}) {
    for (const char c : part) {
      h ^= static_cast<unsigned char>(c);
      h *= 0x100000001b3ull;
    }
  }
  return h;
}

std::size_t TypeCollection::slot(std::string_view module, std::string_view name) {
  const std::uint64_t id = identity(module, name);
  for (std::size_t i = 0; i < types_.size(); ++i) {
    // Only the hash is compared, so equal names in different modules get entries of their own.
    if (types_[i].id == id) return i;
  }
  TypeDesc& desc = types_.emplace_back();
  desc.name = name;
  desc.id = id;
  // Grows together with types_, as one index serves both; entries are only appended, so indexes
  // already handed out stay valid.
  states_.push_back(State::Reserved);
  return types_.size() - 1;
}

void TypeCollection::reserve(std::string_view module, std::string_view name) { slot(module, name); }

}  // namespace doroze
