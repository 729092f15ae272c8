// Asio's TLS layer, compiled once, for the exporter alone: the other
// programs link no OpenSSL.
#include <boost/asio/ssl/impl/src.hpp>
