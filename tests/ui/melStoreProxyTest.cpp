// The window's own store requests (a purchase's HEAD and GET) go through the
// proxy the environment names when the window is created, with no account,
// and around it for the hosts no_proxy excepts.
#include "melStoreWindowSupport.h"

#include <QFile>

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <strings.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

// Before the application object: Chromium's sandbox cannot start as root.
const bool cSandboxSet = [] {
  if (geteuid() == 0)
    setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 1);
  return true;
}();

bool SendAll(int aSocket, const char *aData, size_t aSize) {
  while (aSize > 0) {
    const ssize_t sent = send(aSocket, aData, aSize, MSG_NOSIGNAL);
    if (sent <= 0)
      return false;
    aData += sent;
    aSize -= size_t(sent);
  }
  return true;
}

bool StartsWithNoCase(const std::string &aLine, const char *aPrefix) {
  const std::string prefix(aPrefix);
  return aLine.size() >= prefix.size() && strncasecmp(aLine.c_str(), aPrefix, prefix.size()) == 0;
}

// A forward proxy for plain HTTP on 127.0.0.1 that records every request it
// is asked for. Each connection carries one request (the origin is told to
// close after its answer), so every request is seen. It serves on threads of
// its own: the window's store requests hold the main thread while they run.
// It tunnels nothing (CONNECT gets 405) and reaches no host but the loopback.
class tRecordingProxyC {
public:
  struct tSeenC {
    std::string mRequestLine; // "HEAD http://127.0.0.1:PORT/... HTTP/1.1"
    bool mAuthorization = false;
  };

  tRecordingProxyC() {
    if (pipe(mStop.data()) != 0)
      return;
    mListener = ListenOnLoopback(mPort);
    if (mListener < 0)
      return;
    mAcceptor = std::thread([this] { AcceptLoop(); });
  }
  ~tRecordingProxyC() {
    if (mStop[1] >= 0)
      (void)!write(mStop[1], "x", 1);
    if (mAcceptor.joinable())
      mAcceptor.join();
    std::vector<std::thread> connections;
    {
      std::lock_guard lock(mMutex);
      connections.swap(mConnections);
    }
    for (std::thread &connection : connections)
      connection.join();
    for (const int fd : {mListener, mStop[0], mStop[1]})
      if (fd >= 0)
        close(fd);
  }
  tRecordingProxyC(const tRecordingProxyC &) = delete;
  tRecordingProxyC &operator=(const tRecordingProxyC &) = delete;

  int Port() const { return mPort; }
  std::vector<tSeenC> Seen() const {
    std::lock_guard lock(mMutex);
    return mSeen;
  }
  bool Saw(const QString &aStart) const {
    for (const tSeenC &seen : Seen())
      if (QString::fromStdString(seen.mRequestLine).startsWith(aStart))
        return true;
    return false;
  }

private:
  void AcceptLoop() {
    for (;;) {
      std::array<pollfd, 2> fds{{{mListener, POLLIN, 0}, {mStop[0], POLLIN, 0}}};
      if (poll(fds.data(), fds.size(), -1) < 0 || fds[1].revents != 0)
        return;
      const int client = accept4(mListener, nullptr, nullptr, SOCK_CLOEXEC);
      if (client < 0)
        continue;
      std::lock_guard lock(mMutex);
      mConnections.emplace_back([this, client] {
        Serve(client);
        close(client);
      });
    }
  }

  // False when the proxy stops or the peer goes first.
  bool WaitReadable(int aSocket) const {
    std::array<pollfd, 2> fds{{{aSocket, POLLIN, 0}, {mStop[0], POLLIN, 0}}};
    return poll(fds.data(), fds.size(), -1) > 0 && fds[1].revents == 0;
  }

  static void Answer(int aClient, const char *aStatus) {
    const std::string answer =
        std::string("HTTP/1.1 ") + aStatus + "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
    SendAll(aClient, answer.data(), answer.size());
  }

  void Serve(int aClient) {
    std::string received;
    size_t headEnd = std::string::npos;
    while ((headEnd = received.find("\r\n\r\n")) == std::string::npos) {
      char buffer[4096];
      if (received.size() > 65536 || !WaitReadable(aClient))
        return;
      const ssize_t got = recv(aClient, buffer, sizeof buffer, 0);
      if (got <= 0)
        return;
      received.append(buffer, size_t(got));
    }
    std::vector<std::string> lines;
    for (size_t at = 0; at < headEnd;) {
      const size_t end = received.find("\r\n", at);
      lines.push_back(received.substr(at, end - at));
      at = end + 2;
    }
    tSeenC seen{lines.front(), false};
    std::string forwardedHead;
    for (size_t i = 1; i < lines.size(); ++i) {
      if (StartsWithNoCase(lines[i], "Proxy-Authorization:"))
        seen.mAuthorization = true;
      // Hop-by-hop: the proxy's business, not the origin's.
      if (!StartsWithNoCase(lines[i], "Proxy-") && !StartsWithNoCase(lines[i], "Connection:") &&
          !StartsWithNoCase(lines[i], "Keep-Alive:"))
        forwardedHead += lines[i] + "\r\n";
    }
    {
      std::lock_guard lock(mMutex);
      mSeen.push_back(seen);
    }

    // "METHOD http://host:port/path VERSION"
    const size_t space = seen.mRequestLine.find(' ');
    const size_t lastSpace = seen.mRequestLine.rfind(' ');
    if (space == std::string::npos || lastSpace <= space)
      return Answer(aClient, "400 Bad Request");
    const std::string method = seen.mRequestLine.substr(0, space);
    const std::string target = seen.mRequestLine.substr(space + 1, lastSpace - space - 1);
    if (method == "CONNECT")
      return Answer(aClient, "405 Method Not Allowed");
    if (target.rfind("http://", 0) != 0)
      return Answer(aClient, "400 Bad Request");
    const size_t pathAt = target.find('/', 7);
    const std::string authority = target.substr(7, pathAt - 7);
    const std::string path = pathAt == std::string::npos ? "/" : target.substr(pathAt);
    const size_t colon = authority.rfind(':');
    const std::string host = authority.substr(0, colon);
    const std::string port = colon == std::string::npos ? "80" : authority.substr(colon + 1);
    if (host != "127.0.0.1" && host != "localhost")
      return Answer(aClient, "502 Bad Gateway");

    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_NUMERICSERV;
    addrinfo *found = nullptr;
    if (getaddrinfo("127.0.0.1", port.c_str(), &hints, &found) != 0)
      return Answer(aClient, "502 Bad Gateway");
    const int origin = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const bool connected = origin >= 0 && connect(origin, found->ai_addr, found->ai_addrlen) == 0;
    freeaddrinfo(found);
    if (!connected) {
      if (origin >= 0)
        close(origin);
      return Answer(aClient, "502 Bad Gateway");
    }
    const std::string head = method + ' ' + path + seen.mRequestLine.substr(lastSpace) + "\r\n" +
                             forwardedHead + "Connection: close\r\n\r\n" +
                             received.substr(headEnd + 4);
    if (SendAll(origin, head.data(), head.size()))
      Pipe(aClient, origin);
    close(origin);
  }

  // Bytes both ways until either side closes.
  void Pipe(int aClient, int aOrigin) const {
    for (;;) {
      std::array<pollfd, 3> fds{
          {{aClient, POLLIN, 0}, {aOrigin, POLLIN, 0}, {mStop[0], POLLIN, 0}}};
      if (poll(fds.data(), fds.size(), -1) <= 0 || fds[2].revents != 0)
        return;
      for (const auto &[from, to] : {std::pair{0, 1}, std::pair{1, 0}}) {
        if (fds[size_t(from)].revents == 0)
          continue;
        char buffer[16384];
        const ssize_t got = recv(fds[size_t(from)].fd, buffer, sizeof buffer, 0);
        if (got <= 0 || !SendAll(fds[size_t(to)].fd, buffer, size_t(got)))
          return;
      }
    }
  }

  std::array<int, 2> mStop{-1, -1};
  int mListener = -1;
  int mPort = 0;
  std::thread mAcceptor;
  mutable std::mutex mMutex;
  std::vector<std::thread> mConnections;
  std::vector<tSeenC> mSeen;
};

// Sets proxy variables for one case and puts back what was there before.
class tEnvironmentC {
public:
  tEnvironmentC() {
    for (const char *name : cNames) {
      const char *value = getenv(name);
      mSaved.push_back(value ? std::optional<std::string>(value) : std::nullopt);
      unsetenv(name);
    }
  }
  ~tEnvironmentC() {
    for (size_t i = 0; i < cNames.size(); ++i) {
      if (mSaved[i])
        setenv(cNames[i], mSaved[i]->c_str(), 1);
      else
        unsetenv(cNames[i]);
    }
  }
  tEnvironmentC(const tEnvironmentC &) = delete;
  tEnvironmentC &operator=(const tEnvironmentC &) = delete;
  void Set(const char *aName, const QString &aValue) {
    setenv(aName, aValue.toLocal8Bit().constData(), 1);
  }

private:
  static constexpr std::array<const char *, 8> cNames{"http_proxy",  "HTTP_PROXY", "https_proxy",
                                                      "HTTPS_PROXY", "ftp_proxy",  "FTP_PROXY",
                                                      "no_proxy",    "NO_PROXY"};
  std::vector<std::optional<std::string>> mSaved;
};

class StoreProxyTest : public StoreWindowTest {};

TEST_F(StoreProxyTest, APurchaseGoesThroughTheEnvironmentsHttpProxyUnlessExcepted) {
  const struct {
    const char *mVariable;
    const char *mProxyUrl; // %1: the recording proxy's port
    const char *mNoProxy;
    bool mHttpsProxy; // https_proxy names a second proxy, which nothing may use
    bool mThrough;
  } cases[] = {
      {"http_proxy", "http://127.0.0.1:%1", nullptr, true, true},
      {"http_proxy", "127.0.0.1:%1/", "127.0.0.1", false, false},
      // The account in the URL is not the store's to send.
      {"HTTP_PROXY", "http://buyer:secret@127.0.0.1:%1/", nullptr, false, true},
  };
  const QString plain = gStore->mProcess.PlainBase();
  const QString start = gStore->mProcess.SecureBase() + QStringLiteral("/downloadStore/index.php");
  for (const auto &c : cases) {
    SCOPED_TRACE(QStringLiteral("%1=%2 no_proxy=%3 https_proxy=%4")
                     .arg(QLatin1String(c.mVariable), QLatin1String(c.mProxyUrl),
                          QLatin1String(c.mNoProxy ? c.mNoProxy : ""),
                          QLatin1String(c.mHttpsProxy ? "set" : ""))
                     .toStdString());
    tRecordingProxyC proxy;
    tRecordingProxyC httpsProxy;
    ASSERT_NE(proxy.Port(), 0);
    ASSERT_NE(httpsProxy.Port(), 0);
    // Set before the window exists, which reads it once; put back before the
    // next case and the tests after this one.
    tEnvironmentC environment;
    environment.Set(c.mVariable, QString::fromLatin1(c.mProxyUrl).arg(proxy.Port()));
    if (c.mHttpsProxy)
      environment.Set("https_proxy", QStringLiteral("http://127.0.0.1:%1").arg(httpsProxy.Port()));
    if (c.mNoProxy)
      environment.Set("no_proxy", QLatin1String(c.mNoProxy));
    // Each case buys into an empty catalog.
    mWindow.reset();
    QFile::remove(HomeFile(QStringLiteral("Catalog.xml")));
    OpenWindow();
    EXPECT_TRUE(LogMessages().contains(
        QStringLiteral("Detect System Proxy settings - 127.0.0.1:%1").arg(proxy.Port())));

    Store().OpenStore();
    ASSERT_TRUE(WaitPage(start));
    const QStringList links = DownloadLinks();
    ASSERT_FALSE(links.isEmpty());
    const QString item = links.first().section(u'=', 1);
    // A failed request ends in a box; answered, so that the test goes on.
    const std::vector<tSeenBoxC> boxes = RunAnsweringBoxes(
        [&] {
          RunScript(QStringLiteral(
              "document.querySelector('a[href*=\"downloadRedirect.php\"]').click()"));
          WaitFor([&] { return NotDownloaded() > 0 && !Store().StoreProgressShown(); }, cPageMs);
        },
        QMessageBox::Cancel);
    EXPECT_TRUE(Errors(boxes).empty()) << boxes.front().mText.toStdString();
    EXPECT_GT(NotDownloaded(), 0) << "the purchase's episodes are in the catalog file";
    EXPECT_TRUE(
        gStore->SawSoon(QStringLiteral("http GET /downloadStore/download.php?item=") + item));

    // The window's two requests and nothing else: the web engine never
    // proxies the loopback store's pages.
    QStringList seen;
    for (const tRecordingProxyC::tSeenC &request : proxy.Seen()) {
      seen << QString::fromStdString(request.mRequestLine);
      EXPECT_FALSE(request.mAuthorization) << request.mRequestLine;
    }
    if (c.mThrough) {
      EXPECT_EQ(seen.size(), 2) << seen.join(QLatin1String(" | ")).toStdString();
      EXPECT_EQ(seen.value(0),
                QStringLiteral("HEAD ") + links.first() + QStringLiteral(" HTTP/1.1"));
      EXPECT_TRUE(seen.value(1).startsWith(QStringLiteral("GET ") + plain +
                                           QStringLiteral("/downloadStore/download.php?item=") +
                                           item))
          << seen.value(1).toStdString();
    } else {
      EXPECT_TRUE(seen.isEmpty()) << seen.join(QLatin1String(" | ")).toStdString();
    }
    for (const tRecordingProxyC::tSeenC &request : httpsProxy.Seen())
      ADD_FAILURE() << "through the https proxy: " << request.mRequestLine;
    mWindow.reset();
  }
}

} // namespace
