#include "net/loopback_name.hpp"

#include <algorithm>
#include <cctype>

namespace quotecheck {

namespace {

bool equalsIgnoringCase(std::string_view text, std::string_view lower) {
  return std::equal(text.begin(), text.end(), lower.begin(), lower.end(), [](char a, char b) {
    return std::tolower(static_cast<unsigned char>(a)) == b;
  });
}

}  // namespace

bool isLoopbackName(std::string_view host) {
  if (host.ends_with('.')) host.remove_suffix(1);
  constexpr std::string_view kName = "localhost";
  if (host.size() < kName.size() ||
      !equalsIgnoringCase(host.substr(host.size() - kName.size()), kName))
    return false;
  std::string_view above = host.substr(0, host.size() - kName.size());
  if (above.empty()) return true;
  // A name under it: at least one label, no empty one ("a..localhost").
  if (above.size() < 2 || above.back() != '.' || above.front() == '.') return false;
  return above.find("..") == std::string_view::npos;
}

std::vector<boost::asio::ip::tcp::endpoint> loopbackEndpoints(std::string_view host,
                                                              unsigned short port) {
  if (!isLoopbackName(host)) return {};
  namespace ip = boost::asio::ip;
  return {{ip::address_v4::loopback(), port}, {ip::address_v6::loopback(), port}};
}

}  // namespace quotecheck
