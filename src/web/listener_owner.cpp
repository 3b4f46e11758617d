// Whether the process that holds the program's port is one of this user's.
#include <utility>  // Boost 1.74 uses std::exchange without including it

#include <boost/asio.hpp>

#include "platform/peer.h"
#include "web/http.h"

namespace web {

bool listenerIsOurs(int port, std::chrono::milliseconds limit) {
  namespace asio = boost::asio;
  using tcp = asio::ip::tcp;
  try {
    asio::io_context ioc;
    tcp::socket socket(ioc);
    asio::steady_timer timer(ioc, limit);
    boost::system::error_code result = asio::error::timed_out;
    tcp::endpoint server(asio::ip::address_v4::loopback(), static_cast<unsigned short>(port));
    socket.async_connect(server, [&](boost::system::error_code ec) {
      result = ec;
      timer.cancel();
    });
    timer.async_wait([&](boost::system::error_code ec) {
      if (!ec) socket.close();
    });
    ioc.run();
    if (result) return false;
    boost::system::error_code ec;
    auto self = socket.local_endpoint(ec);
    if (ec) return false;
    // The listener's side of this connection is owned by whoever listens.
    auto ours = platform::tcpSocketIsOurs({server.address().to_v4().to_uint(), server.port()},
                                          {self.address().to_v4().to_uint(), self.port()});
    return ours && *ours;
  } catch (...) {
    return false;
  }
}

}  // namespace web
