#include "framework/qt/bridge.h"

#include <QMetaObject>
#include <QPointer>
#include <QTimer>
#include <QWebEnginePage>

#include "framework/permissions.h"
#include "framework/qt/app_page.h"
#include "framework/qt/main_window.h"
#include "framework/qt/plugin_commands.h"

namespace quarn::framework::qt {

namespace {

QString to_qstring(const nlohmann::ordered_json& value) {
  return QString::fromStdString(value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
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
  std::string pair = "[" + nlohmann::json(name).dump() + "," +
                     payload.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "]";
  bool first = false;
  {
    std::lock_guard lock(events_mutex_);
    first = waiting_events_.empty();
    if (!first) waiting_events_ += ',';
    waiting_events_ += pair;
  }
  // whoever finds none waiting has the batch sent; the others join it
  if (first) QMetaObject::invokeMethod(this, &Bridge::schedule_event_batch, Qt::QueuedConnection);
}

void Bridge::schedule_event_batch() {
  const qint64 since = since_batch_.isValid() ? since_batch_.elapsed() : kEventBatchMs;
  if (since >= kEventBatchMs)
    send_event_batch();
  else if (!batch_timer_.isActive())
    batch_timer_.start(static_cast<int>(kEventBatchMs - since));
}

void Bridge::send_event_batch() {
  std::string batch;
  {
    std::lock_guard lock(events_mutex_);
    batch.swap(waiting_events_);
  }
  if (batch.empty()) return;
  since_batch_.start();
  Q_EMIT emitted(QString::fromStdString("[" + batch + "]"));
}

void Bridge::reply(const QString& id, bool ok, const QString& json) {
  send_event_batch();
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
  auto result = handle_plugin_command(command, args, context_, window_, app_);
  if (result)
    answer(id, true, *result);
  else
    answer(id, false, result.error());
}

}  // namespace quarn::framework::qt
