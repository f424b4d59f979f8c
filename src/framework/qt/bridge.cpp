#include "framework/qt/bridge.h"

#include <QMetaObject>
#include <QPointer>
#include <QTimer>
#include <QWebEnginePage>
#include <algorithm>
#include <thread>

#include "framework/permissions.h"
#include "framework/qt/app_page.h"
#include "framework/qt/main_window.h"
#include "framework/qt/plugin_commands.h"
#include "json/json.h"

namespace quarn::framework::qt {

namespace {

// Text from outside may hold bytes that are not UTF-8; the writer makes each ill-formed part one
// U+FFFD, so that the page gets valid text and nothing in its place.
QString to_qstring(const nlohmann::ordered_json& value) {
  return QString::fromStdString(json::to_json(value));
}

// Receives answers on the main thread; it outlives every bridge, so a task thread always
// posts to a live object.
QObject* reply_hub() {
  static QObject* hub = new QObject();
  return hub;
}

}  // namespace

Bridge::Bridge(const AppContext& context, const DispatchFn& dispatch, AppHandle& app, StateRegistry& states,
               MainWindow& window, QWebEnginePage& page)
    : context_(context), dispatch_(dispatch), app_(app), states_(states), window_(window), page_(page) {
  reply_hub();  // created here, on the main thread, which it then belongs to
  batch_timer_.setSingleShot(true);
  connect(&batch_timer_, &QTimer::timeout, this, &Bridge::send_event_batch);
}

void Bridge::emit_event(const std::string& name, const nlohmann::ordered_json& payload) {
  queue_event(name, payload, nullptr);
}

void Bridge::emit_stream_event(const std::string& name, const nlohmann::ordered_json& payload,
                               StreamEvent stream) {
  queue_event(name, payload, &stream);
}

void Bridge::queue_event(const std::string& name, const nlohmann::ordered_json& payload,
                         const StreamEvent* stream) {
  json::Writer writer;
  writer.begin_array();
  writer.string(name);
  writer.value(payload);
  writer.end_array();
  std::string pair = writer.take();
  bool first = false;
  {
    std::lock_guard lock(events_mutex_);
    first = stream ? waiting_events_.add_stream(name, std::move(pair), *stream)
                   : waiting_events_.add(std::move(pair));
  }
  // whoever finds none waiting has the batch sent; the others join it
  if (first) QMetaObject::invokeMethod(this, &Bridge::schedule_event_batch, Qt::QueuedConnection);
}

void Bridge::schedule_event_batch() {
  const qint64 since = since_batch_.isValid() ? since_batch_.elapsed() : batch_gap_ms_;
  if (since >= batch_gap_ms_)
    send_event_batch();
  else if (!batch_timer_.isActive())
    batch_timer_.start(static_cast<int>(batch_gap_ms_ - since));
}

void Bridge::send_event_batch() {
  std::vector<EventBatch::Piece> pieces;
  {
    std::lock_guard lock(events_mutex_);
    if (waiting_events_.empty()) return;
    pieces = waiting_events_.take_pieces(kEventPieceBytes);
  }
  batch_timer_.stop();
  since_batch_.start();
  std::size_t bytes = 0;
  for (EventBatch::Piece& piece : pieces) {
    bytes += piece.json.size();
    leaving_.push_back(std::move(piece));
  }
  const auto gap = static_cast<qint64>(static_cast<double>(bytes) * 1000.0 / kEventBytesPerSecond);
  batch_gap_ms_ = std::max<qint64>(kEventBatchMs, gap);
  if (!piece_scheduled_) send_next_piece();
}

void Bridge::send_next_piece() {
  piece_scheduled_ = false;
  if (leaving_.empty()) return;
  const QString piece = QString::fromStdString(leaving_.front().json);
  const auto spacing =
      static_cast<int>(static_cast<double>(leaving_.front().json.size()) * 1000.0 / kEventBytesPerSecond);
  leaving_.pop_front();
  // the pieces of a heavy batch are spread over its time, the main thread free between them
  if (!leaving_.empty()) {
    piece_scheduled_ = true;
    QTimer::singleShot(spacing, this, &Bridge::send_next_piece);
  }
  Q_EMIT emitted(piece);
}

void Bridge::reply(const QString& id, bool ok, const QString& json) {
  bool plain_waiting = std::any_of(leaving_.begin(), leaving_.end(), [](const auto& p) { return p.plain; });
  {
    std::lock_guard lock(events_mutex_);
    plain_waiting = plain_waiting || !waiting_events_.only_streams();
  }
  if (plain_waiting) {
    send_event_batch();
    while (!leaving_.empty()) send_next_piece();
  }
  Q_EMIT replied(id, ok, json);
}

void Bridge::answer(const QString& id, bool ok, const nlohmann::ordered_json& value) {
  reply(id, ok, to_qstring(value));
}

void Bridge::invoke(const QString& id, const QString& command_q, const QString& args_json) {
  const std::string command = command_q.toStdString();
  const bool app_origin = is_app_origin(page_.url());
  if (!context_.permissions.allows(command, context_.main_window.label, app_origin)) {
    answer(id, false, not_allowed_text(command));
    return;
  }
  nlohmann::json args = nlohmann::json::parse(args_json.toStdString(), nullptr, false);
  if (args.is_discarded()) args = nlohmann::json::object();

  if (command.rfind("plugin:", 0) == 0) {
    // Deferred so that a native dialog's own event loop never runs inside the channel's delivery.
    QTimer::singleShot(0, this, [this, id, command, args] { run_plugin_command(id, command, args); });
    return;
  }

  QPointer<Bridge> self(this);
  Invocation inv{command, std::move(args), &app_, &states_, context_.main_window.label};
  QObject* hub = reply_hub();
  auto reply = [hub, self, id](bool ok, nlohmann::ordered_json value) {
    QString text = to_qstring(value);
    // The window may be gone by the time a long command answers; the answer is then dropped.
    // The pointer is only looked at on the main thread: a task thread cannot tell safely.
    QMetaObject::invokeMethod(
        hub,
        [self, id, ok, text] {
          if (self) self->reply(id, ok, text);
        },
        Qt::QueuedConnection);
  };
  if (!dispatch_(std::move(inv), reply)) answer(id, false, "Command " + command + " not found");
}

void Bridge::run_plugin_command(const QString& id, const std::string& command, const nlohmann::json& args) {
  if (window_command_pause_.count() > 0 && command.rfind("plugin:window|", 0) == 0)
    std::this_thread::sleep_for(window_command_pause_);
  auto result = handle_plugin_command(command, args, context_, window_, app_);
  if (result)
    answer(id, true, *result);
  else
    answer(id, false, result.error());
}

}  // namespace quarn::framework::qt
