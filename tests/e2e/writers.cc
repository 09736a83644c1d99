/*
 * Holds a table of commands that store a response body in a file, each row joining its arguments
 * and expected paths to a function that turns a body into a scenario. The download row answers two
 * routes, a status document listing the file and the file itself; the log row answers one.
 */
#include "writers.h"

namespace vask::e2e {

json status_with_artifact(std::uint64_t size) {
  return json{{"json", json{{"schema_version", 1},
                            {"repository", "o/r"},
                            {"run_id", 7},
                            {"run_number", 3},
                            {"status", "success"},
                            {"artifacts", json::array({{{"name", "dist"},
                                                        {"path", "app.bin"},
                                                        {"download_url", kDownloadUrl},
                                                        {"size_bytes", size}}})}}}};
}

const std::vector<Writer>& writers() {
  static const std::vector<Writer> writers = {
      {"download",
       {"download", "--repo", "o/r", "--dir", "out"},
       "out/dist/app.bin",
       {"out/", "out/dist/"},
       [](json body) {
         const std::uint64_t size = body.value("generated", 1000);
         return scenario({{route("status"), {status_with_artifact(size)}}, {route("download/1/2/3"), {body}}});
       }},
      {"log save",
       {"logs", "--repo", "o/r", "--job", "5", "--output", "out/job.log"},
       "out/job.log",
       {"out/"},
       [](json body) {
         // `body` is this call's own copy, so the caller's stays unchanged. Without a "headers"
         // member, operator[] adds a null that push_back turns into an array holding one [name,
         // value] pair.
         body["headers"].push_back({"Content-Type", "text/plain; charset=utf-8"});
         return scenario({{route("logs"), {body}}});
       }},
  };
  return writers;
}

}  // namespace vask::e2e
