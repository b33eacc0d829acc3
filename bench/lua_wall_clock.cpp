// A wall clock for lua5.4, whose own os.clock is the processor time alone:
// the script benchmark's lua peer loads it (package.loadlib) to time each
// call on both clocks, as every side is timed.
#include <time.h>

#include <lua.hpp>

extern "C" int quil_wall_clock(lua_State* L) {
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  lua_pushnumber(L, static_cast<lua_Number>(now.tv_sec) + static_cast<lua_Number>(now.tv_nsec) * 1e-9);
  return 1;
}
