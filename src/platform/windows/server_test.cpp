// The HTTP server and router on Windows sockets, in-process.
#include <gtest/gtest.h>

#include "support/test_server.h"
#include "web/http.h"

namespace {

TEST(WindowsServer, AnswersTheStateOfTheRun) {
  TestServer server;
  auto r = server.api("/api/state");
  EXPECT_EQ(r.status, 200);
  EXPECT_NE(r.body.find("\"accepted\":false"), std::string::npos) << r.body;
  // The output folder is reported with Windows separators and Hebrew intact.
  EXPECT_NE(r.body.find("\\\\תמלולים\""), std::string::npos) << r.body;

  HttpRequest page;
  page.method = "GET";
  page.target = "/";
  auto p = server.send(page);
  EXPECT_EQ(p.status, 200);
  EXPECT_NE(p.body.find(server.app.token), std::string::npos);
}

// Holding the port is what makes the running instance: a second listener on
// the same address must be refused, also when it is this process asking.
TEST(WindowsServer, ASecondListenerOnThePortIsRefused) {
  auto first = web::Listener::open("127.0.0.1", 0);
  ASSERT_TRUE(first);
  auto second = web::Listener::open("127.0.0.1", first->port());
  EXPECT_FALSE(second);
}

}  // namespace
