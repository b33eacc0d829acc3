#pragma once
// The JSON library's process-wide settings, which some operations switch for
// good (the facade's first parse turns null conversion on): a test that
// depends on them starts from the defaults and leaves them as it found them,
// so no test depends on which ran before it.
#include "foundation/json/Json.h"

namespace quil::test {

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
