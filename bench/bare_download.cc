// The floor for the download benchmarks: one thread, libcurl's easy interface
// with its write callback, each chunk written to the file and fed to SHA-256,
// fsync at the end. Nothing else: no staging, no checks, no progress.
//
//   bare_download [--cacert PEM] [--token T] [--sync-range MIB] [--no-digest]
//                 [--buffer KIB] URL OUT
//
// Prints "<sha256 hex or ->  <bytes>" and exits 0 on a 2xx answer fully
// stored; exits 1 otherwise.
#include <curl/curl.h>
#include <fcntl.h>
#include <openssl/evp.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

struct Sink {
  int fd = -1;
  EVP_MD_CTX* digest = nullptr;
  unsigned long long total = 0;
  // Start write-back of every `sync_step` bytes as soon as they are written,
  // so the final fsync finds little left to do. 0: never.
  unsigned long long sync_step = 0;
  unsigned long long synced_to = 0;
  bool failed = false;
};

size_t on_data(char* data, size_t size, size_t count, void* user) {
  auto* sink = static_cast<Sink*>(user);
  const size_t length = size * count;
  size_t done = 0;
  while (done < length) {
    const ssize_t n = ::write(sink->fd, data + done, length - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      std::perror("write");
      sink->failed = true;
      return 0;
    }
    done += static_cast<size_t>(n);
  }
  if (sink->digest != nullptr) EVP_DigestUpdate(sink->digest, data, length);
  sink->total += length;
  if (sink->sync_step != 0 && sink->total - sink->synced_to >= sink->sync_step) {
    ::sync_file_range(sink->fd, static_cast<off_t>(sink->synced_to),
                      static_cast<off_t>(sink->total - sink->synced_to), SYNC_FILE_RANGE_WRITE);
    sink->synced_to = sink->total;
  }
  return length;
}

int usage() {
  std::fputs(
      "usage: bare_download [--cacert PEM] [--token T] [--sync-range MIB] [--no-digest] "
      "[--buffer KIB] URL OUT\n",
      stderr);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  const char* cacert = nullptr;
  std::string authorization;
  unsigned long long sync_mib = 0;
  long buffer_kib = 0;
  bool digest = true;
  int i = 1;
  for (; i < argc && argv[i][0] == '-'; ++i) {
    const std::string arg = argv[i];
    const bool has_value = i + 1 < argc;
    if (arg == "--cacert" && has_value) {
      cacert = argv[++i];
    } else if (arg == "--token" && has_value) {
      authorization = std::string("Authorization: Bearer ") + argv[++i];
    } else if (arg == "--sync-range" && has_value) {
      sync_mib = std::strtoull(argv[++i], nullptr, 10);
    } else if (arg == "--buffer" && has_value) {
      buffer_kib = std::strtol(argv[++i], nullptr, 10);
    } else if (arg == "--no-digest") {
      digest = false;
    } else {
      return usage();
    }
  }
  if (argc - i != 2) return usage();
  const char* url = argv[i];
  const char* out = argv[i + 1];

  Sink sink;
  sink.sync_step = sync_mib << 20;
  sink.fd = ::open(out, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (sink.fd < 0) {
    std::perror(out);
    return 1;
  }
  if (digest) {
    sink.digest = EVP_MD_CTX_new();
    EVP_DigestInit_ex(sink.digest, EVP_sha256(), nullptr);
  }

  curl_global_init(CURL_GLOBAL_DEFAULT);
  CURL* curl = curl_easy_init();
  curl_slist* headers = nullptr;
  if (!authorization.empty()) headers = curl_slist_append(headers, authorization.c_str());
  curl_easy_setopt(curl, CURLOPT_URL, url);
  curl_easy_setopt(curl, CURLOPT_HTTP_VERSION, CURL_HTTP_VERSION_1_1);
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
  if (cacert != nullptr) curl_easy_setopt(curl, CURLOPT_CAINFO, cacert);
  if (buffer_kib > 0) curl_easy_setopt(curl, CURLOPT_BUFFERSIZE, buffer_kib * 1024L);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, on_data);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &sink);
  const CURLcode code = curl_easy_perform(curl);
  long status = 0;
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
  curl_slist_free_all(headers);
  curl_easy_cleanup(curl);
  curl_global_cleanup();

  if (code != CURLE_OK || sink.failed) {
    std::fprintf(stderr, "bare_download: %s\n", curl_easy_strerror(code));
    return 1;
  }
  if (status < 200 || status > 299) {
    std::fprintf(stderr, "bare_download: HTTP %ld\n", status);
    return 1;
  }
  if (::fsync(sink.fd) != 0 || ::close(sink.fd) != 0) {
    std::perror("fsync");
    return 1;
  }

  std::string hex = "-";
  if (digest) {
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned int md_len = 0;
    EVP_DigestFinal_ex(sink.digest, md, &md_len);
    EVP_MD_CTX_free(sink.digest);
    hex.clear();
    static const char kDigits[] = "0123456789abcdef";
    for (unsigned int k = 0; k < md_len; ++k) {
      hex += kDigits[md[k] >> 4];
      hex += kDigits[md[k] & 15];
    }
  }
  std::printf("%s  %llu\n", hex.c_str(), sink.total);
  return 0;
}
