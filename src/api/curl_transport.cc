#include "api/curl_transport.h"

#include <curl/curl.h>
#include <openssl/err.h>
#include <openssl/ssl.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "api/embedded_roots.h"
#include "api/response_head.h"
#include "platform/environment.h"

namespace vask::api {
namespace {

using SteadyClock = std::chrono::steady_clock;

constexpr long kConnectLimitMs = 10'000;
// Longest single wait inside libcurl, so a deadline is noticed soon enough.
constexpr int kPollSliceMs = 1000;
// Body bytes held between libcurl's callbacks and the reader: a few TLS
// records, enough to hand the reader full 64 KiB chunks.
constexpr std::size_t kHeldBody = 256 * 1024;

struct EasyCleanup {
  void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};
struct MultiCleanup {
  // Nothing is left to do about a pool that fails to close: the program is
  // done with it either way.
  void operator()(CURLM* multi) const { static_cast<void>(curl_multi_cleanup(multi)); }
};
struct HeaderListCleanup {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using EasyHandle = std::unique_ptr<CURL, EasyCleanup>;
using MultiHandle = std::unique_ptr<CURLM, MultiCleanup>;
using HeaderList = std::unique_ptr<curl_slist, HeaderListCleanup>;

CiError curl_failure(CURLcode code, const char* error_buffer) {
  std::string text = (error_buffer != nullptr && error_buffer[0] != '\0')
                         ? std::string(error_buffer)
                         : std::string(curl_easy_strerror(code));
  return CiError{text, "libcurl error " + std::to_string(static_cast<int>(code))};
}

CiError multi_failure(CURLMcode code) {
  return CiError{curl_multi_strerror(code), "libcurl multi error " + std::to_string(static_cast<int>(code))};
}

CiError timed_out() {
  return CiError{curl_easy_strerror(CURLE_OPERATION_TIMEDOUT), "request time limit"};
}

// A body that runs until the connection closes is whole only when the
// server ended TLS with its close_notify alert; a connection dropped
// without it may have cut the body anywhere. libcurl 7.88 takes such a
// drop as the end of the body, so the transport checks it itself, and says
// so in the words libcurl uses when OpenSSL reports it.
CiError cut_without_close_notify() {
  char reason[256];
  ERR_error_string_n(ERR_PACK(ERR_LIB_SSL, 0, SSL_R_UNEXPECTED_EOF_WHILE_READING), reason, sizeof reason);
  return CiError{std::string("OpenSSL SSL_read: ") + reason + ", errno 0",
                 "the connection ended a body without TLS close_notify"};
}

// A head whose framing leaves the end of its body unknown is refused before
// any byte of the body is used. For lengths that disagree or are no length
// libcurl would pick one of them (the last field, the leading digits) or
// read until the connection closes; the words are those libcurl uses for a
// value it refuses itself (one with no leading digit), so every refused
// length reads the same. For a transfer coding other than chunked libcurl
// ignores any Content-Length and reads until the connection closes, where
// neither the length nor TLS's close_notify is checked, and decodes codings
// the program never asked for.
CiError refused_framing(ResponseHead::FramingFault fault) {
  switch (fault) {
    case ResponseHead::FramingFault::kContentLength:
      return CiError{"Invalid Content-Length: value",
                     "the Content-Length fields disagree or one is not a length from 0 to 2^63-1"};
    case ResponseHead::FramingFault::kTransferCoding:
      return CiError{"Unsupported Transfer-Encoding: value",
                     "the Transfer-Encoding fields name something other than one chunked coding"};
    case ResponseHead::FramingFault::kCodingBesideLength:
    case ResponseHead::FramingFault::kNone:
      break;
  }
  return CiError{"Transfer-Encoding and Content-Length in one answer",
                 "a body framed both by chunks and by a length"};
}

// libcurl has taken bytes for the body where the program's head reader saw
// no final head (see ResponseHead::unreadable), or before it saw one end.
CiError unreadable_head(std::string cause) {
  return CiError{curl_easy_strerror(CURLE_WEIRD_SERVER_REPLY), std::move(cause)};
}

// Where each TLS context keeps its transport, for the alert callback.
int transport_slot() {
  static const int slot = SSL_CTX_get_ex_new_index(0, nullptr, nullptr, nullptr, nullptr);
  return slot;
}

// Everything about one request in flight. A new request starts from a fresh
// one, so nothing of the last exchange can leak into the next.
struct Exchange {
  Exchange(CURL* easy, unsigned long serial, const HttpRequest& request)
      : easy(easy),
        serial(serial),
        limit(request.limit),
        fresh_body_limit(!request.limit_covers_exchange),
        deadline(SteadyClock::now() + request.limit) {}

  CURL* easy;
  unsigned long serial;  // tells this exchange's body reader from older ones
  ResponseHead head;
  // The TLS connection the final head came over, and whether its server has
  // sent close_notify since.
  const SSL* tls = nullptr;
  bool tls_closed = false;
  bool body_ends_with_connection = false;  // by the final head
  // Body bytes handed over by libcurl that the reader has not taken yet,
  // from `pending_at` on.
  std::string pending;
  std::size_t pending_at = 0;
  bool paused = false;  // libcurl holds a write back until unpaused
  bool done = false;    // the transfer is over: ended, failed or timed out
  std::optional<CiError> failure;  // why, when it did not end well
  std::chrono::seconds limit;
  bool fresh_body_limit;
  SteadyClock::time_point deadline;

  bool has_pending() const { return pending_at < pending.size(); }

  // The first failure ends the exchange; later ones change nothing.
  void fail(CiError error) {
    if (done) return;
    done = true;
    failure = std::move(error);
  }

  // Copies out what is held, at most `capacity` bytes.
  std::size_t take(char* buffer, std::size_t capacity) {
    const std::size_t n = std::min(capacity, pending.size() - pending_at);
    std::memcpy(buffer, pending.data() + pending_at, n);
    pending_at += n;
    if (pending_at == pending.size()) {
      pending.clear();
      pending_at = 0;
    }
    return n;
  }
};

class CurlTransport;

// The body of the exchange in flight. Reads pull data through libcurl on
// demand; at most one write callback's worth waits in memory.
class CurlBodyReader final : public BodyReader {
 public:
  CurlBodyReader(CurlTransport* owner, unsigned long serial) : owner_(owner), serial_(serial) {}
  ~CurlBodyReader() override;
  Result<std::size_t> read(char* buffer, std::size_t capacity) override;

 private:
  CurlTransport* owner_;
  unsigned long serial_;
};

class CurlTransport final : public HttpTransport {
 public:
  CurlTransport(MultiHandle multi, EasyHandle easy, std::string_view root_certs_pem)
      : roots_(root_certs_pem), multi_(std::move(multi)), easy_(std::move(easy)) {}
  ~CurlTransport() override { finish_exchange(); }
  CurlTransport(const CurlTransport&) = delete;
  CurlTransport& operator=(const CurlTransport&) = delete;

  Result<void> configure() {
    error_[0] = '\0';
    CURLcode rc = CURLE_OK;
    auto set = [&](CURLoption option, auto value) {
      if (rc == CURLE_OK) rc = curl_easy_setopt(easy_.get(), option, value);
    };

    set(CURLOPT_ERRORBUFFER, error_);
    set(CURLOPT_NOSIGNAL, 1L);
    set(CURLOPT_PROTOCOLS_STR, "https");
    set(CURLOPT_REDIR_PROTOCOLS_STR, "https");
    set(CURLOPT_FOLLOWLOCATION, 0L);
    set(CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
    set(CURLOPT_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_2));
    set(CURLOPT_SSL_VERIFYPEER, 1L);
    set(CURLOPT_SSL_VERIFYHOST, 2L);
    // The embedded roots are the only trust anchors: no bundle compiled into
    // libcurl, no directory, and so nothing from the environment either.
    // They are looked up by subject as verification needs them (see
    // EmbeddedRoots); a libcurl without this hook fails here rather than
    // connecting with no roots.
    set(CURLOPT_CAINFO, static_cast<const char*>(nullptr));
    set(CURLOPT_CAPATH, static_cast<const char*>(nullptr));
    set(CURLOPT_SSL_CTX_FUNCTION, &CurlTransport::on_ssl_context);
    set(CURLOPT_SSL_CTX_DATA, this);
    set(CURLOPT_CONNECTTIMEOUT_MS, kConnectLimitMs);
    // The bearer token is for the service only, never for a proxy's CONNECT.
    set(CURLOPT_HEADEROPT, static_cast<long>(CURLHEADER_SEPARATE));
    set(CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
    set(CURLOPT_HEADERFUNCTION, &CurlTransport::on_header);
    set(CURLOPT_WRITEFUNCTION, &CurlTransport::on_body);
    if (rc != CURLE_OK) return curl_failure(rc, error_);
    return success();
  }

  Result<HttpResponse> get(const HttpRequest& request) override {
    finish_exchange();
    HeaderList headers(curl_slist_append(nullptr, ("Authorization: " + request.authorization).c_str()));
    if (!headers) return curl_failure(CURLE_OUT_OF_MEMORY, nullptr);

    // The callbacks get the exchange itself; it stays where it is until the
    // handle has left the pool.
    error_[0] = '\0';
    Exchange& exchange = exchange_.emplace(easy_.get(), ++serial_, request);
    CURLcode rc = curl_easy_setopt(easy_.get(), CURLOPT_URL, request.url.c_str());
    if (rc == CURLE_OK) rc = curl_easy_setopt(easy_.get(), CURLOPT_HTTPHEADER, headers.get());
    if (rc == CURLE_OK) rc = curl_easy_setopt(easy_.get(), CURLOPT_HEADERDATA, &exchange);
    if (rc == CURLE_OK) rc = curl_easy_setopt(easy_.get(), CURLOPT_WRITEDATA, &exchange);
    if (rc != CURLE_OK) {
      exchange_.reset();
      return curl_failure(rc, error_);
    }
    headers_ = std::move(headers);
    const CURLMcode mc = curl_multi_add_handle(multi_.get(), easy_.get());
    if (mc != CURLM_OK) {
      exchange_.reset();
      return multi_failure(mc);
    }

    while (!exchange.head.complete() && !exchange.done) drive(exchange);
    if (!exchange.head.complete()) {
      // The transfer ended without a final response head.
      CiError failure = exchange.failure ? *exchange.failure : curl_failure(CURLE_GOT_NOTHING, nullptr);
      finish_exchange();
      return failure;
    }

    HttpResponse response;
    response.status = exchange.head.status();
    response.headers = exchange.head.take_headers();
    response.body = std::make_unique<CurlBodyReader>(this, exchange.serial);
    return response;
  }

  Result<std::size_t> read(unsigned long serial, char* buffer, std::size_t capacity) {
    if (!exchange_ || exchange_->serial != serial) {
      return CiError{curl_easy_strerror(CURLE_RECV_ERROR), "the response body was read after the next request"};
    }
    Exchange& exchange = *exchange_;
    if (capacity == 0) return std::size_t{0};
    for (;;) {
      if (exchange.has_pending()) {
        std::size_t n = exchange.take(buffer, capacity);
        // What has already arrived is handed over too, without waiting, so
        // the caller gets fuller chunks: fewer writes, fewer digest calls.
        // A failure on the way is kept in the exchange and reported by the
        // next read, after the bytes that came before it.
        if (n < capacity && !exchange.done) {
          if (exchange.paused) unpause(exchange);
          if (!exchange.has_pending() && !exchange.done && !exchange.paused) perform(exchange);
          n += exchange.take(buffer + n, capacity - n);
        }
        return n;
      }
      if (exchange.done) {
        if (exchange.failure) return *exchange.failure;
        return std::size_t{0};
      }
      if (exchange.paused) {
        unpause(exchange);
        continue;
      }
      drive(exchange);
    }
  }

  void drop(unsigned long serial) {
    if (exchange_ && exchange_->serial == serial) finish_exchange();
  }

 private:
  // Unpausing may hand over the held-back data at once.
  void unpause(Exchange& exchange) {
    exchange.paused = false;
    const CURLcode rc = curl_easy_pause(easy_.get(), CURLPAUSE_CONT);
    if (rc != CURLE_OK) exchange.fail(curl_failure(rc, error_));
  }

  // Lets libcurl take what the socket holds, without waiting.
  void perform(Exchange& exchange) {
    int running = 0;
    const CURLMcode mc = curl_multi_perform(multi_.get(), &running);
    if (mc != CURLM_OK) {
      exchange.fail(multi_failure(mc));
      return;
    }
    int queued = 0;
    while (CURLMsg* msg = curl_multi_info_read(multi_.get(), &queued)) {
      if (msg->msg == CURLMSG_DONE && msg->easy_handle == easy_.get() && !exchange.done) {
        exchange.done = true;
        if (msg->data.result != CURLE_OK) {
          exchange.failure = curl_failure(msg->data.result, error_);
        } else if (exchange.body_ends_with_connection && !exchange.tls_closed) {
          exchange.failure = cut_without_close_notify();
        }
      }
    }
  }

  // One round of network work: run libcurl, then wait for the socket or a
  // short slice of time. Past the deadline the exchange fails, whether or
  // not bytes are waiting for the reader.
  void drive(Exchange& exchange) {
    perform(exchange);
    if (exchange.done) return;
    const auto now = SteadyClock::now();
    if (now >= exchange.deadline) {
      exchange.fail(timed_out());
      return;
    }
    // Data waiting in the buffer or held back by libcurl: let the reader take it first.
    if (exchange.paused || exchange.has_pending()) return;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(exchange.deadline - now).count();
    const int wait_ms = static_cast<int>(std::min<long long>(left + 1, kPollSliceMs));
    const CURLMcode mc = curl_multi_poll(multi_.get(), nullptr, 0, wait_ms, nullptr);
    if (mc != CURLM_OK) exchange.fail(multi_failure(mc));
  }

  // Detaches the easy handle and forgets the exchange. A transfer cut off
  // before its end closes its connection; a finished one leaves it in the
  // pool for the next request.
  void finish_exchange() {
    if (!exchange_) return;
    // Removing a handle that is in the pool fails only on misuse, and the
    // exchange is over either way.
    static_cast<void>(curl_multi_remove_handle(multi_.get(), easy_.get()));
    exchange_.reset();
  }

  static size_t on_header(char* data, size_t size, size_t count, void* exchange_ptr) {
    auto& exchange = *static_cast<Exchange*>(exchange_ptr);
    const size_t total = size * count;
    if (exchange.head.complete()) return total;  // trailers of a chunked body
    // The code libcurl parsed from this head's status line: the only place
    // the status comes from.
    long code = 0;
    if (curl_easy_getinfo(exchange.easy, CURLINFO_RESPONSE_CODE, &code) != CURLE_OK) return 0;
    exchange.head.take(std::string_view(data, total), code);
    // Returning short ends the transfer with an error, and libcurl closes a
    // connection whose transfer failed, so nothing left of this answer can
    // reach the next request.
    if (exchange.head.unreadable()) {
      exchange.fail(unreadable_head(code == 101 ? "a 101 answer to a request that asked for no upgrade"
                                                : "a line beginning with CR or LF that is no blank line ended the head"));
      return 0;
    }
    if (exchange.head.complete()) {
      if (const auto fault = exchange.head.framing_fault(); fault != ResponseHead::FramingFault::kNone) {
        // No byte of the body is taken.
        exchange.fail(refused_framing(fault));
        return 0;
      }
      if (exchange.fresh_body_limit) exchange.deadline = SteadyClock::now() + exchange.limit;
      exchange.body_ends_with_connection = exchange.head.body_ends_with_connection();
      // Without the connection known, no close_notify counts, and a body
      // that ends with the connection fails.
      curl_tlssessioninfo* session = nullptr;
      if (curl_easy_getinfo(exchange.easy, CURLINFO_TLS_SSL_PTR, &session) == CURLE_OK && session != nullptr &&
          session->backend == CURLSSLBACKEND_OPENSSL) {
        exchange.tls = static_cast<const SSL*>(session->internals);
      }
    }
    return total;
  }

  // OpenSSL's report of each TLS event; only a close_notify received on the
  // connection of the exchange in flight matters.
  static void on_tls_event(const SSL* tls, int where, int alert) {
    if ((where & SSL_CB_READ_ALERT) != SSL_CB_READ_ALERT || (alert & 0xff) != SSL_AD_CLOSE_NOTIFY) return;
    auto* self = static_cast<CurlTransport*>(SSL_CTX_get_ex_data(SSL_get_SSL_CTX(tls), transport_slot()));
    if (self != nullptr && self->exchange_ && self->exchange_->tls == tls) self->exchange_->tls_closed = true;
  }

  static CURLcode on_ssl_context(CURL*, void* ssl_context, void* self_ptr) {
    auto* self = static_cast<CurlTransport*>(self_ptr);
    auto* context = static_cast<SSL_CTX*>(ssl_context);
    if (transport_slot() < 0 || SSL_CTX_set_ex_data(context, transport_slot(), self) != 1) {
      return CURLE_OUT_OF_MEMORY;
    }
    SSL_CTX_set_info_callback(context, &CurlTransport::on_tls_event);
    X509_STORE* store = SSL_CTX_get_cert_store(context);
    if (store == nullptr || !self->roots_.attach(store)) return CURLE_SSL_CACERT_BADFILE;
    return CURLE_OK;
  }

  static size_t on_body(char* data, size_t size, size_t count, void* exchange_ptr) {
    auto& exchange = *static_cast<Exchange*>(exchange_ptr);
    const size_t total = size * count;
    if (total == 0) return 0;
    if (!exchange.head.complete()) {
      // libcurl and the head reader disagree on where the head ended; none
      // of these bytes can be trusted as a body.
      exchange.fail(unreadable_head("body bytes arrived before the head ended"));
      return 0;
    }
    // At most kHeldBody bytes wait here; past that libcurl keeps the next
    // callback's worth while the transfer is paused, and the socket waits
    // behind it.
    if (exchange.pending_at > 0) {
      exchange.pending.erase(0, exchange.pending_at);
      exchange.pending_at = 0;
    }
    if (!exchange.pending.empty() && exchange.pending.size() + total > kHeldBody) {
      exchange.paused = true;
      return CURL_WRITEFUNC_PAUSE;
    }
    exchange.pending.append(data, total);
    return total;
  }

  // Members go in reverse order: the easy handle first (the destructor has
  // taken it out of the pool), then its header list, then the pool with its
  // connections, whose TLS contexts look roots up until they close.
  EmbeddedRoots roots_;
  char error_[CURL_ERROR_SIZE] = {};
  MultiHandle multi_;
  HeaderList headers_;
  EasyHandle easy_;
  unsigned long serial_ = 0;
  std::optional<Exchange> exchange_;  // the request in flight, if any
};

CurlBodyReader::~CurlBodyReader() { owner_->drop(serial_); }

Result<std::size_t> CurlBodyReader::read(char* buffer, std::size_t capacity) {
  return owner_->read(serial_, buffer, capacity);
}

Result<void> start_libcurl() {
  // libcurl's start opens the file named by SSLKEYLOGFILE, and every TLS
  // session's secrets would go there. The proxy variables are the only
  // environment settings the program honours, so that name goes first.
  if (auto removed = platform::remove_environment_variable("SSLKEYLOGFILE"); !removed) return removed;
  const CURLcode rc = curl_global_init(CURL_GLOBAL_DEFAULT);
  if (rc != CURLE_OK) return curl_failure(rc, nullptr);
  return success();
}

}  // namespace

Result<std::unique_ptr<HttpTransport>> make_curl_transport(std::string_view root_certs_pem) {
  static std::once_flag once;
  static std::optional<Result<void>> started;
  std::call_once(once, [] { started = start_libcurl(); });
  if (!*started) return started->error();

  MultiHandle multi(curl_multi_init());
  if (!multi) return curl_failure(CURLE_FAILED_INIT, nullptr);
  EasyHandle easy(curl_easy_init());
  if (!easy) return curl_failure(CURLE_FAILED_INIT, nullptr);
  auto transport = std::make_unique<CurlTransport>(std::move(multi), std::move(easy), root_certs_pem);
  auto configured = transport->configure();
  if (!configured) return configured.error();
  return std::unique_ptr<HttpTransport>(std::move(transport));
}

}  // namespace vask::api
