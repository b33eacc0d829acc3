/*
 * Builds an HTTP client and expects result code 0 before any request.
 */
#include <gtest/gtest.h>
#include "net/HttpSend.h"
TEST(NetSmoke, Builds) { quil::THTTPSend h; EXPECT_EQ(h.ResultCode(), 0); }
