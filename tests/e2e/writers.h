#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "harness.h"

namespace vask::e2e {

// A stand-in answer: the status document of a finished run that lists one
// artifact file, dist/app.bin of `size` bytes, at kDownloadUrl.
json status_with_artifact(std::uint64_t size);

// One of the two commands that store a body in a file.
struct Writer {
  std::string name;
  std::vector<std::string> args;
  std::string target;  // relative to the working directory
  // The working directory's tree after a failure: only the folders made.
  std::vector<std::string> left_on_failure;
  // The scenario in which the body is answered with `body` (members as in
  // standin.py); a download lists the file with the body's "generated" size,
  // or with 1000 bytes when the body gives none.
  std::function<json(json body)> routes;
};

// A download of one artifact file into "out" (landing at out/dist/app.bin)
// and a log save to out/job.log.
const std::vector<Writer>& writers();

}  // namespace vask::e2e
