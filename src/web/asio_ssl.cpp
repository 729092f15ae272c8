// Asio's TLS layer, compiled once, in the web layer alone: the programs that
// serve no web page link no OpenSSL.
#include <boost/asio/ssl/impl/src.hpp>
