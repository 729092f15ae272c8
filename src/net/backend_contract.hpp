// The trading backend's wire contract, written once for the programs and the
// stand-in backend: its port, its three endpoints, how the login is sent and
// how the feed is handed its token.
#pragma once

#include <string_view>

namespace quotecheck {

inline constexpr unsigned short kBackendPort = 7999;
inline constexpr std::string_view kHealthPath = "/health";
// POST, the account as a JSON body; the answer holds the token.
inline constexpr std::string_view kLoginPath = "/api/v1/login";
inline constexpr std::string_view kLoginContentType = "application/json";
// The WebSocket quote feed; the token follows as the query "token=...".
inline constexpr std::string_view kFeedPath = "/ws";
inline constexpr std::string_view kFeedTokenQuery = "token=";
// The demo account: what the programs send and the stand-in accepts unless
// told otherwise.
inline constexpr std::string_view kDemoAccount = "demo-user";
inline constexpr std::string_view kDemoPassword = "tulipfox";

}  // namespace quotecheck
