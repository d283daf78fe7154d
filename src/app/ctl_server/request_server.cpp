/*
 * Serves requests that reach the viewer over a channel, one per call, and sends back the reply. An
 * incoming item is polled, filtered by kind and by the process it is addressed to, then dispatched
 * by std::visit to the handler for its type. Handlers read the tab state through a const reference
 * and request changes to the tabs by posting actions. The transport is reached through the
 * channel's functions, so the serving logic does not depend on the endpoint.
 */
#include "app/ctl_server/request_server.hpp"

#include <unistd.h>

#include "actions/action_queue.hpp"
#include "app/ctl_server/handlers.hpp"
#include "ctl/client.hpp"
#include "ctl/endpoint.hpp"
#include "misc/sql/catalogue.hpp"

namespace velmor {
namespace {

using namespace ctl;
using namespace ctl_server;

// The return value is built before the guard is destroyed, so the tables are copied under the lock
// and the reply is put together without it.
SchemaMap catalogue_copy() {
  sql::CatalogueGuard catalogue = sql::lock_catalogue();
  return catalogue->tables();
}

// The tab index when it names an open tab, after posting the action that acts on it.
std::optional<std::uint64_t> post_for_tab(const TabsState& state, std::uint64_t index,
                                          AppAction (*action)(std::size_t)) {
  // Compared at 64 bits, so the cast below cannot lose anything. With three tabs open, index 2 is
  // accepted; index 3 gives none and posts nothing.
  if (index >= state.tabs.size()) return std::nullopt;
  post_action(action(static_cast<std::size_t>(index)));
  return index;
}

// Each request kind's reply, carrying `own`.
struct Handler {
  // Borrowed for the length of one visit.
  const TabsState& state;
  Pid own;

  // Requests are taken by non-const reference on purpose of overload choice: they tie with the
  // template below and win as non-templates. Taken by const reference they would lose to it and go
  // unanswered.
  std::optional<CtlMessage> operator()(PsRequest&) const { return PsReply{own}; }
  std::optional<CtlMessage> operator()(SchemaRequest&) const { return SchemaReply{own, catalogue_copy()}; }
  std::optional<CtlMessage> operator()(SqlRequest& r) const { return SqlReply{own, run_sql(state, r.query)}; }
  std::optional<CtlMessage> operator()(ImportRequest& r) const { return ImportReply{own, import_tables(r.spec)}; }
  std::optional<CtlMessage> operator()(TabsRequest&) const {
    return TabsReply{own, tab_infos(state), state.selected_tab};
  }
  std::optional<CtlMessage> operator()(TabSwitchRequest& r) const {
    return TabSwitchReply{own, post_for_tab(state, r.tab_idx, AppAction::select_tab)};
  }
  std::optional<CtlMessage> operator()(RmTabRequest& r) const {
    return RmTabReply{own, post_for_tab(state, r.tab_idx, AppAction::close_tab)};
  }
  std::optional<CtlMessage> operator()(RowSelectRequest& r) const {
    return RowSelectReply{own, row_to_select(state, r.row_idx)};
  }
  std::optional<CtlMessage> operator()(RowsRequest& r) const {
    return RowsReply{own, rows_page(state, r.offset, r.count)};
  }
  std::optional<CtlMessage> operator()(FilterRequest& r) const {
    return FilterReply{own, filter_view(state, r.filter)};
  }
  std::optional<CtlMessage> operator()(SelectRequest& r) const {
    return SelectReply{own, select_columns(state, r.columns)};
  }
  std::optional<CtlMessage> operator()(OrderRequest& r) const { return OrderReply{own, order_view(state, r.order_by)}; }
  std::optional<CtlMessage> operator()(ExportRequest& r) const { return ExportReply{own, export_view(state, r.spec)}; }

  // A reply is answered by nothing.
  template <typename Reply>
  std::optional<CtlMessage> operator()(Reply&) const {
    // The template accepts any message type without an overload of its own, so a new request kind
    // compiles without a handler and gets no reply.
    return std::nullopt;
  }
};

class CtlServer : public RemoteServer {
public:
  CtlServer(ServerChannel channel, Pid own) : channel_(std::move(channel)), own_(own) {}

  bool serve_next(const TabsState& state, const std::function<void()>& before_serving) override {
    // Looked at before polling, so a failure of the channel reaches the status line even when no
    // request is waiting.
    if (auto failure = channel_.take_failure_report())
      post_action(AppAction::show_status(unavailable_error(std::move(*failure)).alternate()));
    std::optional<CtlIncoming> item = channel_.poll();
    // False means that nothing was waiting. An item that is ignored still returns true, since it
    // has been taken from the channel.
    if (!item) return false;
    // Replies and signs are for clients; a viewer asks nothing itself.
    if (item->header.kind != misc::ipc::SampleKind::request || !item->message) return true;
    // Runs before the handler reads the state, but also for a request addressed to another
    // process, as the address is checked only in the next call.
    before_serving();
    // Only the message is moved out; the header stays intact for the reply. The channel is called
    // even when there is no reply to send.
    std::optional<CtlMessage> reply = handle_ctl_request(std::move(*item->message), state, own_);
    channel_.reply(item->header, std::move(reply));
    return true;
  }

private:
  ServerChannel channel_;
  Pid own_;
};

}  // namespace

Pid own_process_id() { return static_cast<Pid>(::getpid()); }

std::optional<CtlMessage> handle_ctl_request(CtlMessage message, const TabsState& state, Pid own) {
  // Checked before dispatch, so a message for another process runs no handler and posts no action.
  if (!is_addressed_to(message, own)) return std::nullopt;
  return std::visit(Handler{state, own}, message);
}

ServerChannel endpoint_channel() {
  return {poll_ctl_message, send_ctl_reply, [] { return ctl_endpoint().take_failure_report(); }};
}

std::unique_ptr<RemoteServer> make_ctl_server(ServerChannel channel, Pid own) {
  return std::make_unique<CtlServer>(std::move(channel), own);
}

}  // namespace velmor
