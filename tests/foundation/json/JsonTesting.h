#pragma once
// The JSON library's process-wide settings, which some operations switch for
// good (the facade's first parse turns null conversion on): a test that
// depends on them starts from the defaults and leaves them as it found them,
// so no test depends on which ran before it.
#include <gtest/gtest.h>

#include <memory>
#include <string_view>

#include "foundation/json/Json.h"

namespace quil::test {

// The tree of a text whose root must be an object (or an array): a test
// fails, naming the text, when it is not, and gets null.
inline std::unique_ptr<TJsonObject> ParseObject(std::string_view text) {
  std::unique_ptr<TJsonBaseObject> root = TJsonBaseObject::Parse(text);
  if (dynamic_cast<TJsonObject*>(root.get()) == nullptr) {
    ADD_FAILURE() << "not an object: " << text;
    return nullptr;
  }
  return std::unique_ptr<TJsonObject>(static_cast<TJsonObject*>(root.release()));
}

inline std::unique_ptr<TJsonArray> ParseArray(std::string_view text) {
  std::unique_ptr<TJsonBaseObject> root = TJsonBaseObject::Parse(text);
  if (dynamic_cast<TJsonArray*>(root.get()) == nullptr) {
    ADD_FAILURE() << "not an array: " << text;
    return nullptr;
  }
  return std::unique_ptr<TJsonArray>(static_cast<TJsonArray*>(root.release()));
}

class ScopedJsonConfig {
public:
  ScopedJsonConfig() : FSaved(JsonSerializationConfig) { JsonSerializationConfig = TJsonSerializationConfig(); }
  ~ScopedJsonConfig() { JsonSerializationConfig = FSaved; }
  ScopedJsonConfig(const ScopedJsonConfig&) = delete;
  ScopedJsonConfig& operator=(const ScopedJsonConfig&) = delete;

private:
  TJsonSerializationConfig FSaved;
};

}  // namespace quil::test
