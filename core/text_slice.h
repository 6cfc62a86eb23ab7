// Parts of a text whose bounds the caller has already checked. std::string_view::substr checks
// them again and throws on a bad one, which is a call into the C++ runtime: the module would
// then load it at import, for a throw that it never makes and could not let pass anyway.
#pragma once

#include <cstddef>
#include <string_view>

// The `count` bytes of `text` from `from`; from + count <= text.size().
inline std::string_view Slice(std::string_view text, size_t from, size_t count) {
  return std::string_view(text.data() + from, count);
}

// The bytes of `text` from `from` on; from <= text.size().
inline std::string_view SliceFrom(std::string_view text, size_t from) {
  return std::string_view(text.data() + from, text.size() - from);
}
