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
}

void Bridge::emit_event(const std::string& name, const nlohmann::ordered_json& payload) {
  QString n = QString::fromStdString(name);
  QString p = to_qstring(payload);
  QMetaObject::invokeMethod(
      this, [this, n, p] { Q_EMIT emitted(n, p); }, Qt::QueuedConnection);
}

void Bridge::answer(const QString& id, bool ok, const nlohmann::ordered_json& value) {
  Q_EMIT replied(id, ok, to_qstring(value));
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
          if (self) Q_EMIT self->replied(id, ok, text);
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
