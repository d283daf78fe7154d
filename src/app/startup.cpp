#include "app/startup.hpp"

#include <cstdio>

#include "actions/action_queue.hpp"
#include "app/command_line.hpp"
#include "app/ctl_server/request_server.hpp"
#include "app/events.hpp"
#include "app/fatal.hpp"
#include "app/load_tables.hpp"
#include "app/run_loop.hpp"
#include "app/startup_tabs.hpp"
#include "app/terminal.hpp"
#include "config/config_file.hpp"
#include "config/settings.hpp"
#include "ctl/client.hpp"
#include "ctl/endpoint.hpp"
#include "engine/spill_folder.hpp"
#include "tui/input_gate.hpp"
#include "tui/search/search_job.hpp"
#include "tui/themes/terminal_theme.hpp"
#include "util/exit_removal.hpp"

namespace velmor {
namespace {

// A `ctl` invocation runs the client and nothing else: no configuration, no terminal.
int hand_off_ctl(const ctl::CtlCommand& command) {
  Status status = ctl::run_ctl_command(command);
  if (status.ok()) return 0;
  std::string line = ctl::error_json_line(status.error());
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
  return 1;
}

}  // namespace

int run_program(int argc, char** argv) {
  // Before anything makes a temporary file: a signal that ends the process removes every one of ours.
  remove_registered_paths_on_signals();
  install_fatal_exit();
  // The colour query of the Terminal theme owns the terminal's input while it waits for the replies.
  set_terminal_query_input_guard([] { pause_input(); }, resume_input);
  Args args = parse_args(argc, argv);
  if (args.ctl) return hand_off_ctl(*args.ctl);

  auto config = load_startup_config();
  if (!config) fatal_exit(config.error());
  install_settings(std::move(*config));

  if (auto loaded = load_startup_tables(args); !loaded.ok()) fatal_exit(loaded.error());

  if (Status entered = enter_tui(); !entered.ok()) fatal_exit(entered.error());
  auto tabs = open_initial_tabs(registered_table_names());
  if (!tabs.ok()) fatal_exit(tabs.error());
  {
    App app;
    app.tabs = std::move(*tabs);
    app.inference = readers::type_inference_from_options(args);
    ctl::ctl_endpoint(ctl::viewer_channel_config());
    std::unique_ptr<RemoteServer> server = make_ctl_server();
    if (auto problem = engine::spill_folder_problem()) post_action(AppAction::show_error(problem->message()));
    EventChannel& events = event_channel();
    ctl::on_ctl_message_arrival([&events] { events.send(RemoteRequestEvent{}); });
    run_loop(app, *server);
  }
  // Closing the tabs discarded every search; their threads end within milliseconds, before exit destroys what they
  // may still touch.
  (void)search::wait_for_search_threads(std::chrono::seconds(2));
  (void)leave_tui();
  return 0;
}

}  // namespace velmor
