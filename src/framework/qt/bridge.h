#pragma once
#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <functional>
#include <mutex>
#include <string>

#include <nlohmann/json.hpp>

#include "framework/app_context.h"
#include "framework/qt/shell.h"

class QWebEnginePage;

namespace quarn::framework::qt {

class MainWindow;

// The object the page reaches over the web channel. Every call names a command; program
// commands go to the dispatcher, plug-in commands are handled here, and each call gets
// exactly one answer on the `replied` signal. Back-end events leave on `emitted` in batches, in
// the order they were emitted: one crossing to the page costs far more than one event (a game
// can log thousands of lines a second), so the events of `kEventBatchMs` travel together.
// An answer leaves after every event emitted before it.
class Bridge : public QObject {
  Q_OBJECT
 public:
  Bridge(const AppContext& context, const DispatchFn& dispatch, AppHandle& app, StateRegistry& states,
         MainWindow& window, QWebEnginePage& page);

  // At most this often the waiting events leave; a lone event leaves at once.
  static constexpr int kEventBatchMs = 50;

  // Thread-safe: hands the event to the main thread.
  void emit_event(const std::string& name, const nlohmann::ordered_json& payload);

 public Q_SLOTS:
  void invoke(const QString& id, const QString& command, const QString& args_json);

 Q_SIGNALS:
  void replied(const QString& id, bool ok, const QString& json);
  // A JSON array of [name, payload] pairs, oldest first.
  void emitted(const QString& batch);

 private:
  void answer(const QString& id, bool ok, const nlohmann::ordered_json& value);
  void reply(const QString& id, bool ok, const QString& json);
  void schedule_event_batch();
  void send_event_batch();
  void run_plugin_command(const QString& id, const std::string& command, const nlohmann::json& args);

  const AppContext& context_;
  const DispatchFn& dispatch_;
  AppHandle& app_;
  StateRegistry& states_;
  MainWindow& window_;
  QWebEnginePage& page_;

  std::mutex events_mutex_;
  std::string waiting_events_;  // the pairs emitted since the last batch, comma-separated
  QTimer batch_timer_;          // main thread only, like the clock below
  QElapsedTimer since_batch_;
};

}  // namespace quarn::framework::qt
