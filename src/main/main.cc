#include <iostream>

#include "api/curl_transport.h"
#include "context/repository.h"
#include "main/build_settings.h"
#include "main/entry.h"
#include "platform/arguments.h"
#include "platform/clock.h"
#include "platform/closed_standard_streams.h"
#include "platform/interrupt.h"
#include "platform/output_buffer.h"
#include "platform/standard_error.h"
#include "platform/standard_input.h"

int main(int argc, char** argv) {
  // Before anything is opened: a standard stream the parent closed must not
  // lend its number to a file or socket of the program's.
  const vask::Result<void> held = vask::platform::hold_closed_standard_streams();
  std::ios::sync_with_stdio(false);
  vask::platform::prepare_standard_error();
  if (!held) {
    std::cerr << held.error().message << '\n';
    return 1;
  }
  // Ctrl+C, a kill or a closed terminal first removes a pending temporary file.
  vask::platform::install_interrupt_cleanup();
  // A reader that went away shows up as a failed write, handled in order.
  vask::platform::report_closed_pipes_as_write_errors();
  vask::platform::OutputBuffer standard_output;
  vask::context::GitRepository repository{std::string(vask::settings::service_host())};
  std::ostream out(&standard_output);
  vask::ProgramEnv env{
      .args = vask::platform::process_arguments(argc, argv),
      .read_input = vask::platform::read_standard_input,
      .streams =
          {
              .out = out,
              .err = std::cerr,
              .err_is_terminal = vask::platform::standard_error_is_terminal(),
              .err_columns = vask::platform::standard_error_columns,
          },
      .out_failure = [&standard_output] { return standard_output.failure(); },
      .clock = vask::platform::system_clock(),
      .make_transport = [] { return vask::api::make_curl_transport(vask::settings::root_certs_pem()); },
      .repository = repository,
      .api_base_url = std::string(vask::settings::api_base_url()),
  };
  return vask::run_program(env);
}
