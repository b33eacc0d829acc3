#pragma once
// A set over a small enumeration, written like the runtime's sets:
// {rfReplaceAll, rfIgnoreCase}. Members are bits of one word, so an
// enumeration may have at most 32 members.
#include <cstdint>
#include <initializer_list>

namespace quil {

template <class E>
class TEnumSet {
public:
  constexpr TEnumSet() = default;
  constexpr TEnumSet(std::initializer_list<E> Members) {
    for (E m : Members) Include(m);
  }
  constexpr void Include(E m) { FBits |= Bit(m); }
  constexpr bool Contains(E m) const { return (FBits & Bit(m)) != 0; }
  constexpr bool Empty() const { return FBits == 0; }
  constexpr bool operator==(const TEnumSet&) const = default;

private:
  static constexpr uint32_t Bit(E m) { return uint32_t{1} << static_cast<unsigned>(m); }
  uint32_t FBits = 0;
};

}  // namespace quil
