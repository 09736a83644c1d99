#include "api/curl_transport.h"

#include <curl/curl.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <mutex>
#include <string>
#include <utility>

namespace vask::api {
namespace {

using SteadyClock = std::chrono::steady_clock;

constexpr long kConnectLimitMs = 10'000;
// Longest single wait inside libcurl, so a deadline is noticed soon enough.
constexpr int kPollSliceMs = 1000;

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

// A header value that would split the request (CR, LF) or cut it (NUL) is
// never handed to libcurl, which would send it as it is.
bool safe_header_value(std::string_view value) {
  return value.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos;
}

class CurlTransport;

// The body of the exchange in flight. Reads pull data through libcurl on
// demand; at most one write callback's worth waits in memory.
class CurlBodyReader final : public BodyReader {
 public:
  CurlBodyReader(CurlTransport* owner, unsigned long exchange) : owner_(owner), exchange_(exchange) {}
  ~CurlBodyReader() override;
  Result<std::size_t> read(char* buffer, std::size_t capacity) override;

 private:
  CurlTransport* owner_;
  unsigned long exchange_;
};

class CurlTransport final : public HttpTransport {
 public:
  CurlTransport(CURLM* multi, CURL* easy) : multi_(multi), easy_(easy) {}
  ~CurlTransport() override {
    finish_exchange();
    curl_easy_cleanup(easy_);
    curl_multi_cleanup(multi_);
    curl_slist_free_all(headers_);
  }
  CurlTransport(const CurlTransport&) = delete;
  CurlTransport& operator=(const CurlTransport&) = delete;

  Result<void> configure(std::string_view root_certs_pem) {
    error_[0] = '\0';
    CURLcode rc = CURLE_OK;
    auto set = [&](CURLoption option, auto value) {
      if (rc == CURLE_OK) rc = curl_easy_setopt(easy_, option, value);
    };
    curl_blob roots{const_cast<char*>(root_certs_pem.data()), root_certs_pem.size(), CURL_BLOB_COPY};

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
    set(CURLOPT_CAINFO, static_cast<const char*>(nullptr));
    set(CURLOPT_CAPATH, static_cast<const char*>(nullptr));
    set(CURLOPT_CAINFO_BLOB, &roots);
    set(CURLOPT_CONNECTTIMEOUT_MS, kConnectLimitMs);
    // The bearer token is for the service only, never for a proxy's CONNECT.
    set(CURLOPT_HEADEROPT, static_cast<long>(CURLHEADER_SEPARATE));
    set(CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
    set(CURLOPT_HEADERFUNCTION, &CurlTransport::on_header);
    set(CURLOPT_HEADERDATA, this);
    set(CURLOPT_WRITEFUNCTION, &CurlTransport::on_body);
    set(CURLOPT_WRITEDATA, this);
    if (rc != CURLE_OK) return curl_failure(rc, error_);
    return success();
  }

  Result<HttpResponse> get(const HttpRequest& request) override {
    finish_exchange();
    if (!safe_header_value(request.authorization)) {
      return CiError{curl_easy_strerror(CURLE_BAD_FUNCTION_ARGUMENT),
                     "the Authorization header value holds CR, LF or NUL"};
    }
    curl_slist_free_all(headers_);
    headers_ = curl_slist_append(nullptr, ("Authorization: " + request.authorization).c_str());
    if (headers_ == nullptr) return curl_failure(CURLE_OUT_OF_MEMORY, nullptr);

    error_[0] = '\0';
    CURLcode rc = curl_easy_setopt(easy_, CURLOPT_URL, request.url.c_str());
    if (rc == CURLE_OK) rc = curl_easy_setopt(easy_, CURLOPT_HTTPHEADER, headers_);
    if (rc != CURLE_OK) return curl_failure(rc, error_);

    status_ = 0;
    received_.clear();
    head_done_ = false;
    done_ = false;
    paused_ = false;
    result_ = CURLE_OK;
    pending_.clear();
    pending_at_ = 0;
    limit_ = request.limit;
    fresh_body_limit_ = !request.limit_covers_exchange;
    deadline_ = SteadyClock::now() + request.limit;

    CURLMcode mc = curl_multi_add_handle(multi_, easy_);
    if (mc != CURLM_OK) return multi_failure(mc);
    in_flight_ = true;
    ++exchange_;

    while (!head_done_ && !done_) {
      auto step = drive();
      if (!step) {
        finish_exchange();
        return step.error();
      }
    }
    if (!head_done_) {
      // The transfer ended without a final response head.
      CiError failure = result_ != CURLE_OK ? curl_failure(result_, error_)
                                            : curl_failure(CURLE_GOT_NOTHING, nullptr);
      finish_exchange();
      return failure;
    }

    HttpResponse response;
    response.status = status_;
    response.headers = std::move(received_);
    response.body = std::make_unique<CurlBodyReader>(this, exchange_);
    return response;
  }

  Result<std::size_t> read(unsigned long exchange, char* buffer, std::size_t capacity) {
    if (exchange != exchange_ || !in_flight_) {
      return CiError{curl_easy_strerror(CURLE_RECV_ERROR), "the response body was read after the next request"};
    }
    if (capacity == 0) return std::size_t{0};
    for (;;) {
      if (pending_at_ < pending_.size()) {
        const std::size_t n = std::min(capacity, pending_.size() - pending_at_);
        std::memcpy(buffer, pending_.data() + pending_at_, n);
        pending_at_ += n;
        if (pending_at_ == pending_.size()) {
          pending_.clear();
          pending_at_ = 0;
        }
        return n;
      }
      if (done_) {
        if (result_ != CURLE_OK) return curl_failure(result_, error_);
        return std::size_t{0};
      }
      if (paused_) {
        paused_ = false;
        // Unpausing may hand over the held-back data at once.
        CURLcode rc = curl_easy_pause(easy_, CURLPAUSE_CONT);
        if (rc != CURLE_OK) {
          fail_exchange(rc);
          continue;
        }
        if (pending_at_ < pending_.size()) continue;
      }
      auto step = drive();
      if (!step) {
        fail_exchange(CURLE_OPERATION_TIMEDOUT);
        return step.error();
      }
    }
  }

  void drop(unsigned long exchange) {
    if (exchange == exchange_) finish_exchange();
  }

 private:
  // One round of network work: run libcurl, then wait for the socket or a
  // short slice of time. Fails only when the deadline has passed.
  Result<void> drive() {
    int running = 0;
    CURLMcode mc = curl_multi_perform(multi_, &running);
    if (mc != CURLM_OK) {
      fail_exchange(CURLE_RECV_ERROR);
      return multi_failure(mc);
    }
    collect_done();
    // Data waiting in the buffer or held back by libcurl: let the reader take it first.
    if (done_ || paused_ || pending_at_ < pending_.size()) return success();
    const auto now = SteadyClock::now();
    if (now >= deadline_) return timed_out();
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline_ - now).count();
    const int wait_ms = static_cast<int>(std::min<long long>(left + 1, kPollSliceMs));
    mc = curl_multi_poll(multi_, nullptr, 0, wait_ms, nullptr);
    if (mc != CURLM_OK) {
      fail_exchange(CURLE_RECV_ERROR);
      return multi_failure(mc);
    }
    return success();
  }

  void collect_done() {
    int queued = 0;
    while (CURLMsg* msg = curl_multi_info_read(multi_, &queued)) {
      if (msg->msg == CURLMSG_DONE && msg->easy_handle == easy_) {
        done_ = true;
        result_ = msg->data.result;
      }
    }
  }

  void fail_exchange(CURLcode code) {
    if (!done_) {
      done_ = true;
      result_ = code;
    }
  }

  // Detaches the easy handle. A transfer cut off before its end closes its
  // connection; a finished one leaves it in the pool for the next request.
  void finish_exchange() {
    if (!in_flight_) return;
    curl_multi_remove_handle(multi_, easy_);
    in_flight_ = false;
    pending_.clear();
    pending_at_ = 0;
    ++exchange_;
  }

  static size_t on_header(char* data, size_t size, size_t count, void* self_ptr) {
    auto* self = static_cast<CurlTransport*>(self_ptr);
    const size_t total = size * count;
    if (self->head_done_) return total;  // trailers of a chunked body
    std::string_view line(data, total);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);

    if (line.starts_with("HTTP/")) {
      // A new status line: whatever came before was an interim (1xx) head.
      self->received_.clear();
      self->status_ = 0;
      const auto space = line.find(' ');
      if (space != std::string_view::npos) {
        long code = 0;
        for (std::size_t i = space + 1; i < line.size() && line[i] >= '0' && line[i] <= '9'; ++i) {
          code = code * 10 + (line[i] - '0');
        }
        self->status_ = code;
      }
      return total;
    }
    if (line.empty()) {
      if (self->status_ >= 200) {
        self->head_done_ = true;
        if (self->fresh_body_limit_) self->deadline_ = SteadyClock::now() + self->limit_;
      }
      return total;
    }
    if ((line.front() == ' ' || line.front() == '\t') && !self->received_.empty()) {
      // A folded continuation of the previous header's value.
      auto first = line.find_first_not_of(" \t");
      self->received_.back().value += ' ';
      self->received_.back().value += line.substr(first);
      return total;
    }
    const auto colon = line.find(':');
    if (colon == std::string_view::npos) return total;
    std::string_view value = line.substr(colon + 1);
    const auto start = value.find_first_not_of(" \t");
    value = start == std::string_view::npos ? std::string_view() : value.substr(start);
    while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.remove_suffix(1);
    self->received_.push_back(HttpHeader{std::string(line.substr(0, colon)), std::string(value)});
    return total;
  }

  static size_t on_body(char* data, size_t size, size_t count, void* self_ptr) {
    auto* self = static_cast<CurlTransport*>(self_ptr);
    const size_t total = size * count;
    if (total == 0) return 0;
    // Only one callback's worth is held here; libcurl keeps the next one
    // while the transfer is paused, and the socket waits behind it.
    if (self->pending_at_ < self->pending_.size()) {
      self->paused_ = true;
      return CURL_WRITEFUNC_PAUSE;
    }
    self->pending_.assign(data, total);
    self->pending_at_ = 0;
    return total;
  }

  CURLM* multi_;
  CURL* easy_;
  curl_slist* headers_ = nullptr;
  char error_[CURL_ERROR_SIZE] = {};

  bool in_flight_ = false;
  unsigned long exchange_ = 0;
  long status_ = 0;
  std::vector<HttpHeader> received_;
  bool head_done_ = false;
  bool done_ = false;
  bool paused_ = false;
  CURLcode result_ = CURLE_OK;
  std::string pending_;
  std::size_t pending_at_ = 0;
  std::chrono::seconds limit_{60};
  bool fresh_body_limit_ = true;
  SteadyClock::time_point deadline_;
};

CurlBodyReader::~CurlBodyReader() { owner_->drop(exchange_); }

Result<std::size_t> CurlBodyReader::read(char* buffer, std::size_t capacity) {
  return owner_->read(exchange_, buffer, capacity);
}

}  // namespace

Result<std::unique_ptr<HttpTransport>> make_curl_transport(std::string_view root_certs_pem) {
  static std::once_flag once;
  static CURLcode global = CURLE_OK;
  std::call_once(once, [] { global = curl_global_init(CURL_GLOBAL_DEFAULT); });
  if (global != CURLE_OK) return curl_failure(global, nullptr);

  CURLM* multi = curl_multi_init();
  if (multi == nullptr) return curl_failure(CURLE_FAILED_INIT, nullptr);
  CURL* easy = curl_easy_init();
  if (easy == nullptr) {
    curl_multi_cleanup(multi);
    return curl_failure(CURLE_FAILED_INIT, nullptr);
  }
  auto transport = std::make_unique<CurlTransport>(multi, easy);
  auto configured = transport->configure(root_certs_pem);
  if (!configured) return configured.error();
  return std::unique_ptr<HttpTransport>(std::move(transport));
}

}  // namespace vask::api
