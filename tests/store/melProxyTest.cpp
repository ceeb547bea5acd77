#include "melProxy.h"
#include "melTestEnv.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

const char *const cProxyVariables[] = {"http_proxy", "https_proxy", "ftp_proxy",
                                       "HTTP_PROXY", "HTTPS_PROXY", "FTP_PROXY"};

class ProxyTest : public TTempHomeTest {
protected:
  void TearDown() override {
    for (const char *name : cProxyVariables)
      qunsetenv(name);
    TTempHomeTest::TearDown();
  }
};

TEST(ProxyListTest, TheEntryForAProtocolElseTheWholeList) {
  const struct {
    const char *mList;
    const char *mHost;
    int mPort;
  } cases[] = {
      {"proxy1:8080", "proxy1", 8080},
      {"ftp=f1:21;http=p2:3128;https=s1:443", "p2", 3128},
      // No "http=" in it: the whole text is split at its first colon.
      {"https=s1:443", "https=s1", 443},
      {"p2", "", 0},
      {"", "", 0},
      {"http=p2:port", "p2", 0},
      {"http=p2:3128", "p2", 3128},
      {"HTTP=p2:3128", "HTTP=p2", 3128},
  };
  for (const auto &test : cases) {
    SCOPED_TRACE(test.mList);
    QString host = QStringLiteral("stale");
    int port = -1;
    GetSystemProxyFor(QString::fromLatin1(test.mList), QStringLiteral("http"), host, port);
    EXPECT_EQ(host.toStdString(), test.mHost);
    EXPECT_EQ(port, test.mPort);
  }
}

TEST_F(ProxyTest, TheEnvironmentBecomesTheSystemList) {
  const struct {
    const char *mName;
    std::vector<std::pair<const char *, const char *>> mVariables;
    const char *mList;
  } cases[] = {
      {"none", {}, ""},
      {"scheme, account and path left out",
       {{"http_proxy", "http://user:secret@proxy.example:3128/"}},
       "http=proxy.example:3128"},
      {"every protocol, in order",
       {{"ftp_proxy", "f1:21"}, {"https_proxy", "s1:443"}, {"http_proxy", "p2:3128"}},
       "http=p2:3128;https=s1:443;ftp=f1:21"},
      {"the lower-case name first",
       {{"HTTP_PROXY", "upper:1"}, {"http_proxy", "lower:2"}},
       "http=lower:2"},
      {"the upper-case name alone", {{"HTTPS_PROXY", "upper:1"}}, "https=upper:1"},
      {"libcurl's port when none is given",
       {{"http_proxy", "http://p2"}, {"https_proxy", "https://s1/"}},
       "http=p2:1080;https=s1:443"},
      {"an IPv6 address", {{"http_proxy", "http://[::1]:3128"}}, "http=[::1]:3128"},
      {"an empty value", {{"http_proxy", ""}}, ""},
  };
  for (const auto &test : cases) {
    SCOPED_TRACE(test.mName);
    for (const char *name : cProxyVariables)
      qunsetenv(name);
    for (const auto &[name, value] : test.mVariables)
      qputenv(name, value);
    EXPECT_EQ(GetSystemProxyString().toStdString(), test.mList);
  }
}

TEST_F(ProxyTest, DetectingLogsWhatWasFoundAlsoWhenNothingWas) {
  OpenTestLog();
  qputenv("http_proxy", "http://proxy1:8080");
  const tStoreProxyC found = DetectProxy();
  EXPECT_TRUE(found.mEnabled);
  EXPECT_EQ(found.mServer, QStringLiteral("proxy1"));
  EXPECT_EQ(found.mPort, 8080);
  qunsetenv("http_proxy");
  qputenv("https_proxy", "s1:443");
  // An entry for https only is no http proxy: "https=s1" is taken for a host,
  // as the list's rule has it.
  const tStoreProxyC httpsOnly = DetectProxy();
  EXPECT_EQ(httpsOnly.mServer, QStringLiteral("https=s1"));
  qunsetenv("https_proxy");
  const tStoreProxyC none = DetectProxy();
  EXPECT_FALSE(none.mEnabled);
  EXPECT_EQ(none.mPort, 0);
  EXPECT_EQ(LogMessages(),
            (QStringList{QStringLiteral("Detect System Proxy settings - proxy1:8080"),
                         QStringLiteral("Detect System Proxy settings - https=s1:443"),
                         QStringLiteral("Detect System Proxy settings - :0")}));
}

} // namespace
