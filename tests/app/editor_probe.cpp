// Test tool: the external-editor round trip in the terminal it runs in, as the viewer does it, with the event
// thread running. Until the command palette can start it from zv itself, this drives the same code.
//   velmor_editor_probe REPORT
// Takes the terminal, opens a tab on a two-row table (n: 1, 2), applies EditInEditor with the real terminal
// hand-over, counts the key events the event thread delivered meanwhile, gives the terminal back and writes REPORT:
//   views <pushed views>, step <kind>|<text>, rows <height>, last <last value of n>, type <type of n>,
//   error <text of the error popup>, keys <key events seen>, raw <1 when raw mode was back on after the editor>

#include <cstdio>
#include <fstream>
#include <thread>

#include "actions/action_queue.hpp"
#include "app/app_actions.hpp"
#include "app/events.hpp"
#include "app/terminal.hpp"
#include "engine/sql_context.hpp"
#include "tui/kit/tty.hpp"
#include "tui/popups/error.hpp"

using namespace velmor;

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  std::ofstream report(argv[1]);
  if (Status s = enter_tui(); !s.ok()) {
    report << "enter " << s.error().message() << "\n";
    return 1;
  }
  EventChannel& events = event_channel();
  engine::SqlContext context;
  auto frame = context.query("SELECT * FROM (VALUES (1), (2)) t(n)");
  if (!frame.ok()) return 1;
  App app;
  app.tabs.push_back(new_tab(*frame, StepDescription{StepKind::Table, "probe"}));
  app.inference = readers::type_inference_from_options({});

  post_action(AppAction::plain(ActionId::EditInEditor));
  apply_actions(app, tui_handover());
  bool raw_again = kit::tty::is_raw_mode_enabled();

  // Whatever the event thread read while the editor ran is in the channel by now (a read lasts one tick).
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  int keys = 0;
  events.send(InputEndedEvent{"probe"});  // marks the end of what to look at
  for (auto event = events.receive(); event; event = events.receive()) {
    if (auto* end = std::get_if<InputEndedEvent>(&*event); end && end->reason == "probe") break;
    if (std::holds_alternative<kit::KeyEvent>(*event)) ++keys;
  }
  (void)leave_tui();

  const Tab& tab = app.tabs[0];
  const engine::Frame& now = current_view(tab).frame;
  report << "views " << tab.pushed.size() << "\n";
  report << "step " << step_kind_label(current_step(tab).kind) << "|" << current_step(tab).text << "\n";
  report << "rows " << now.height() << "\n";
  if (now.height() > 0) {
    auto last = now.value(now.height() - 1, 0);
    if (last.ok()) report << "last " << last->as_int64() << "\n";
    report << "type " << now.schema()[0].dtype.name() << "\n";
  }
  if (app.popup && app.popup->kind() == PopupKind::Error)
    report << "error " << static_cast<const ErrorPopup&>(app.popup->component()).message() << "\n";
  report << "keys " << keys << "\n";
  report << "raw " << (raw_again ? 1 : 0) << "\n";
  return 0;
}
