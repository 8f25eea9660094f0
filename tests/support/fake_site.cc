/*
 * Serves canned HTTP answers on a loopback socket with real threads. The constructor binds,
 * listens and starts an acceptor thread, which gives each accepted connection its own handler
 * thread. A handler does the TLS handshake if there is a context, reads one request, records it,
 * looks its target up in the table and writes the answer, with optional waits. Tests and handlers
 * share the table and the record under one mutex, and the destructor stops and joins every thread
 * before it frees what they use.
 */
#include "support/fake_site.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <condition_variable>
#include <map>
#include <mutex>
#include <stdexcept>
#include <thread>

namespace verandel::testing {
namespace {

std::string lower(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

// One accepted connection, plain or wrapped in TLS.
class Connection {
 public:
  // Takes over both handles; a null ssl means plain TCP. The destructor sends the TLS close notice
  // while the descriptor is still open, then closes it.
  Connection(int fd, SSL* ssl) : fd_(fd), ssl_(ssl) {}
  ~Connection() {
    if (ssl_) {
      SSL_shutdown(ssl_);
      SSL_free(ssl_);
    }
    close(fd_);
  }
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  long read_some(char* buffer, std::size_t size) {
    if (ssl_) return SSL_read(ssl_, buffer, static_cast<int>(size));
    return recv(fd_, buffer, size, 0);
  }
  bool write_all(std::string_view bytes) {
    // One send may take only part of the bytes, so the view shrinks by what went out until nothing
    // is left. An empty input succeeds without a call, which also keeps SSL_write from being given
    // zero bytes.
    while (!bytes.empty()) {
      long sent = ssl_ ? SSL_write(ssl_, bytes.data(), static_cast<int>(bytes.size()))
                       : send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
      if (sent <= 0) return false;
      bytes.remove_prefix(static_cast<std::size_t>(sent));
    }
    return true;
  }

 private:
  int fd_;
  SSL* ssl_;
};

// Reads one request: head up to the blank line, then Content-Length bytes.
std::optional<FakeRequest> read_request(Connection& conn) {
  std::string data;
  char buffer[16384];
  std::size_t head_end = std::string::npos;
  while ((head_end = data.find("\r\n\r\n")) == std::string::npos) {
    long got = conn.read_some(buffer, sizeof buffer);
    // The size is tested before the append, so the head may pass 1 MiB by up to one buffer before
    // the read gives up.
    if (got <= 0 || data.size() > (1u << 20)) return std::nullopt;
    data.append(buffer, static_cast<std::size_t>(got));
  }
  FakeRequest request;
  std::string_view head(data.data(), head_end);
  std::size_t line_end = head.find("\r\n");
  std::string_view request_line = head.substr(0, line_end);
  std::size_t first_space = request_line.find(' ');
  std::size_t second_space = request_line.find(' ', first_space + 1);
  request.method = std::string(request_line.substr(0, first_space));
  // For "GET /a HTTP/1.1" the spaces are at 3 and 6, so the target is the 6 - 3 - 1 = 2 characters
  // from position 4.
  request.target = std::string(request_line.substr(first_space + 1, second_space - first_space - 1));
  // line_end is the CRLF before the next header line. head stops short of the blank line, so the
  // last header has no CRLF after it: next is then npos, the line runs to the end and the loop
  // stops.
  while (line_end != std::string_view::npos && line_end < head.size()) {
    std::size_t next = head.find("\r\n", line_end + 2);
    std::string_view line = head.substr(line_end + 2, next == std::string_view::npos ? next : next - line_end - 2);
    std::size_t colon = line.find(':');
    std::string_view value = colon == std::string_view::npos ? "" : line.substr(colon + 1);
    while (!value.empty() && value.front() == ' ') value.remove_prefix(1);
    // A line without a colon is kept whole as a name with an empty value.
    request.headers.emplace_back(std::string(line.substr(0, colon)), std::string(value));
    line_end = next;
  }
  std::size_t length = 0;
  if (auto declared = request.header("content-length")) length = std::stoul(*declared);
  // The last read may have brought part of the body along with the head; those bytes count towards
  // Content-Length.
  request.body = data.substr(head_end + 4);
  while (request.body.size() < length) {
    long got = conn.read_some(buffer, sizeof buffer);
    // A close, error or timeout here still returns the request, with the shorter body that
    // arrived.
    if (got <= 0) break;
    request.body.append(buffer, static_cast<std::size_t>(got));
  }
  return request;
}

struct KeyDeleter {
  void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct CertDeleter {
  void operator()(X509* cert) const { X509_free(cert); }
};

// A certificate for 127.0.0.1 that no authority vouches for.
SSL_CTX* self_signed_context() {
  std::unique_ptr<EVP_PKEY, KeyDeleter> key(EVP_EC_gen("P-256"));
  std::unique_ptr<X509, CertDeleter> cert(X509_new());
  if (!key || !cert) throw std::runtime_error("openssl: key or certificate");
  // Versions count from zero, so 2 means X.509 v3, the version that allows extensions.
  X509_set_version(cert.get(), 2);
  ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), 1);
  // Valid from an hour ago, which tolerates small clock differences, until a day from now.
  X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
  X509_gmtime_adj(X509_getm_notAfter(cert.get()), 24 * 3600);
  X509_set_pubkey(cert.get(), key.get());
  X509_NAME* name = X509_get_subject_name(cert.get());
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                             reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1, 0);
  // Issuer equal to subject, signed with its own key, is what makes it self-signed.
  X509_set_issuer_name(cert.get(), name);
  X509V3_CTX v3;
  X509V3_set_ctx_nodb(&v3);
  X509V3_set_ctx(&v3, cert.get(), cert.get(), nullptr, nullptr, 0);
  if (X509_EXTENSION* san = X509V3_EXT_conf_nid(nullptr, &v3, NID_subject_alt_name, "IP:127.0.0.1")) {
    X509_add_ext(cert.get(), san, -1);
    X509_EXTENSION_free(san);
  }
  // Signing comes last because the signature covers every field and extension set above.
  if (X509_sign(cert.get(), key.get(), EVP_sha256()) == 0) throw std::runtime_error("openssl: sign");
  SSL_CTX* ctx = SSL_CTX_new(TLS_server_method());
  // The context takes its own references to the certificate and key, so the smart pointers can
  // release theirs on return.
  if (!ctx || SSL_CTX_use_certificate(ctx, cert.get()) != 1 ||
      SSL_CTX_use_PrivateKey(ctx, key.get()) != 1) {
    throw std::runtime_error("openssl: server context");
  }
  return ctx;
}

std::string response_head(const FakeResponse& response) {
  // The reason phrase is deliberately not the registered one.
  std::string head = "HTTP/1.1 " + std::to_string(response.status) + " Fake\r\n";
  // The full body length is announced even when the body will stall, so the client knows that more
  // is to come.
  head += "Content-Length: " + std::to_string(response.body.size()) + "\r\n";
  head += "Content-Type: application/json\r\nConnection: close\r\n";
  for (const auto& [name, value] : response.headers) head += name + ": " + value + "\r\n";
  return head + "\r\n";
}

}  // namespace

std::optional<std::string> FakeRequest::header(std::string_view name) const {
  const std::string wanted = lower(name);
  for (const auto& [key, value] : headers) {
    if (lower(key) == wanted) return value;
  }
  return std::nullopt;
}

std::vector<std::string> FakeRequest::header_names() const {
  std::vector<std::string> names;
  for (const auto& header : headers) names.push_back(lower(header.first));
  return names;
}

// mutex guards responses, requests, connections and handlers. transport, tls, listen_fd and port
// are set before the acceptor starts and need no lock while threads run.
struct FakeSite::Impl {
  Transport transport = Transport::plain;
  SSL_CTX* tls = nullptr;
  int listen_fd = -1;
  int port = 0;
  std::atomic<bool> stopping{false};
  mutable std::mutex mutex;
  std::condition_variable stop_signal;
  std::map<std::string, FakeResponse> responses;
  std::vector<FakeRequest> requests;
  int connections = 0;
  std::vector<std::thread> handlers;
  std::thread acceptor;

  // Waits `duration` unless the site is being stopped.
  void pause(std::chrono::milliseconds duration) {
    std::unique_lock lock(mutex);
    // The wait releases the mutex, so other handlers and the test carry on meanwhile; if the site
    // is already stopping it returns at once.
    stop_signal.wait_for(lock, duration, [this] { return stopping.load(); });
  }

  void serve(int fd) {
    // Each receive gives up after 10 seconds, so a silent client can't hold the handler, and the
    // destructor that joins it, forever. It is set before SSL_accept to cover the handshake too.
    timeval timeout{10, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    SSL* ssl = nullptr;
    if (tls) {
      ssl = SSL_new(tls);
      SSL_set_fd(ssl, fd);
      if (SSL_accept(ssl) != 1) {  // the client is expected to refuse our certificate
        SSL_free(ssl);
        close(fd);
        return;
      }
    }
    Connection conn(fd, ssl);
    auto request = read_request(conn);
    if (!request) return;
    FakeResponse response{404, ""};
    {
      std::lock_guard lock(mutex);
      // Recorded before answering, so a test that has its response will find the request. The
      // response is copied under the lock, and a later on() doesn't alter it.
      requests.push_back(*request);
      if (auto found = responses.find(request->target); found != responses.end()) response = found->second;
    }
    if (response.delay.count() > 0) pause(response.delay);
    if (stopping) return;
    std::string_view body = response.body;
    // With a 10-byte body, stall_after 4 sends 4 bytes, waits, then sends 6; stall_after 50 is
    // capped at 10, so nothing is left and no wait follows.
    std::size_t first = response.stall.count() > 0 ? std::min(response.stall_after, body.size()) : body.size();
    if (!conn.write_all(response_head(response)) || !conn.write_all(body.substr(0, first))) return;
    if (first < body.size()) {
      pause(response.stall);
      if (!stopping) conn.write_all(body.substr(first));
    }
  }

  void accept_loop() {
    while (!stopping) {
      pollfd waiting{listen_fd, POLLIN, 0};
      // The 20 ms limit bounds how long the loop takes to notice stopping.
      if (poll(&waiting, 1, 20) <= 0) continue;
      int fd = accept(listen_fd, nullptr, nullptr);
      if (fd < 0) continue;
      std::lock_guard lock(mutex);
      ++connections;
      handlers.emplace_back([this, fd] { serve(fd); });
    }
  }
};

FakeSite::FakeSite(Transport transport) : impl_(std::make_unique<Impl>()) {
  // Process-wide. Plain sends pass MSG_NOSIGNAL, but SSL_write has no such flag, and a client that
  // hung up would otherwise kill the test.
  signal(SIGPIPE, SIG_IGN);
  impl_->transport = transport;
  if (transport == Transport::self_signed_tls) impl_->tls = self_signed_context();
  impl_->listen_fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the kernel choose a free port; getsockname below reads it back.
  address.sin_port = 0;
  socklen_t length = sizeof address;
  if (impl_->listen_fd < 0 ||
      bind(impl_->listen_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      listen(impl_->listen_fd, 16) != 0 ||
      getsockname(impl_->listen_fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    throw std::runtime_error("fake site: cannot listen on 127.0.0.1");
  }
  impl_->port = ntohs(address.sin_port);
  // Started last, once the socket and TLS context are ready for it.
  impl_->acceptor = std::thread([impl = impl_.get()] { impl->accept_loop(); });
}

FakeSite::~FakeSite() {
  {
    // stopping is atomic, yet set under the mutex: otherwise a pause() that had just checked it
    // could fall asleep after the notify and miss it.
    std::lock_guard lock(impl_->mutex);
    impl_->stopping = true;
  }
  impl_->stop_signal.notify_all();
  // Once the acceptor is joined no handler can be added and nobody polls listen_fd, so it can be
  // closed and the list taken.
  impl_->acceptor.join();
  close(impl_->listen_fd);
  std::vector<std::thread> handlers;
  {
    std::lock_guard lock(impl_->mutex);
    handlers.swap(impl_->handlers);
  }
  // Joined without the mutex, since handlers lock it themselves and would deadlock. The TLS
  // context outlives them.
  for (std::thread& handler : handlers) handler.join();
  if (impl_->tls) SSL_CTX_free(impl_->tls);
}

std::string FakeSite::base_url() const {
  const char* scheme = impl_->transport == Transport::plain ? "http" : "https";
  return std::string(scheme) + "://127.0.0.1:" + std::to_string(impl_->port);
}

int FakeSite::port() const { return impl_->port; }

void FakeSite::on(const std::string& target, FakeResponse response) {
  std::lock_guard lock(impl_->mutex);
  impl_->responses[target] = std::move(response);
}

std::vector<FakeRequest> FakeSite::requests() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->requests;
}

int FakeSite::connections() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->connections;
}

}  // namespace verandel::testing
