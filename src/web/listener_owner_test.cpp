// The owner look-up behind the same-user checks, on this system's sockets
// (built for Linux and Windows alike).
#include <utility>  // Boost 1.74 uses std::exchange without including it

#include <boost/asio.hpp>

#include <gtest/gtest.h>

#include "platform/peer.h"
#include "web/http.h"

namespace {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;

platform::TcpEnd end(const tcp::endpoint& e) { return {e.address().to_v4().to_uint(), e.port()}; }

// The server asks about its client's end of each connection: one made here
// is this user's; a connection that does not exist is an error, never a yes.
TEST(PeerOwner, OwnClientIsOursAndAMissingConnectionIsNot) {
  if (!platform::socketOwnersKnown()) GTEST_SKIP() << "this system cannot tell a socket's owner";
  asio::io_context ioc;
  tcp::acceptor acceptor(ioc, tcp::endpoint(asio::ip::address_v4::loopback(), 0));
  tcp::socket client(ioc);
  client.connect(acceptor.local_endpoint());
  tcp::socket server = acceptor.accept();

  auto ours = platform::tcpSocketIsOurs(end(server.remote_endpoint()), end(server.local_endpoint()));
  ASSERT_TRUE(ours.has_value()) << ours.error().message;
  EXPECT_TRUE(*ours);

  // The same ends with the client's port moved: no such connection.
  platform::TcpEnd other = end(server.remote_endpoint());
  other.port = static_cast<uint16_t>(other.port == 65535 ? 1024 : other.port + 1);
  EXPECT_FALSE(platform::tcpSocketIsOurs(other, end(server.local_endpoint())).value_or(false));
}

// A second start asks who holds the port before it hands over: its own
// user's listener is, an empty port is not.
TEST(PeerOwner, ListenerOfThisUserIsOursAndNoListenerIsNot) {
  if (!platform::socketOwnersKnown()) GTEST_SKIP() << "this system cannot tell a socket's owner";
  int port = 0;
  {
    auto listener = web::Listener::open("127.0.0.1", 0);
    ASSERT_TRUE(listener.has_value());
    port = listener->port();
    EXPECT_TRUE(web::listenerIsOurs(port));
  }
  EXPECT_FALSE(web::listenerIsOurs(port));
}

}  // namespace
