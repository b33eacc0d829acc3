/*
 * Checks membership, emptiness, equality and growth of an enumeration set, first over a small
 * unscoped enumeration and then over a scoped one whose last value is 31.
 */
#include <gtest/gtest.h>

#include "foundation/runtime/EnumSet.h"

using namespace quil;

namespace {

enum TCor : unsigned char { corVermelho, corVerde, corAzul };
enum class TLargo { primeiro, ultimo = 31 };

TEST(TEnumSet, MembersEmptinessAndEquality) {
  // Being constexpr, the sets must be buildable at compile time, and the static_assert below needs
  // Empty to work there too. corVerde is named twice in frias so that the equality check can show
  // it counts once.
  constexpr TEnumSet<TCor> vazio, quente{corVermelho}, frias{corVerde, corAzul, corVerde};
  static_assert(vazio.Empty() && !quente.Empty());
  const struct {
    TEnumSet<TCor> conjunto;
    bool vermelho, verde, azul;
  } casos[] = {
      {vazio, false, false, false},
      {quente, true, false, false},
      {frias, false, true, true},
      {{corVermelho, corVerde, corAzul}, true, true, true},
  };
  for (const auto& c : casos) {
    EXPECT_EQ(c.conjunto.Contains(corVermelho), c.vermelho);
    EXPECT_EQ(c.conjunto.Contains(corVerde), c.verde);
    EXPECT_EQ(c.conjunto.Contains(corAzul), c.azul);
  }
  // A member named twice is one member; the order does not count.
  EXPECT_EQ(frias, (TEnumSet<TCor>{corAzul, corVerde}));
  EXPECT_FALSE(frias == quente);
  EXPECT_EQ(vazio, TEnumSet<TCor>{});

  // Scoped enumerations up to the 32nd member.
  const TEnumSet<TLargo> largo{TLargo::ultimo};
  EXPECT_TRUE(largo.Contains(TLargo::ultimo));
  EXPECT_FALSE(largo.Contains(TLargo::primeiro));
}

TEST(TEnumSet, IncludeAddsOneMember) {
  TEnumSet<TCor> cores;
  cores.Include(corAzul);
  EXPECT_EQ(cores, TEnumSet<TCor>{corAzul});
  cores.Include(corVerde);
  // corAzul is already in the set, so including it again must change nothing.
  cores.Include(corAzul);
  EXPECT_EQ(cores, (TEnumSet<TCor>{corVerde, corAzul}));
}

}  // namespace
