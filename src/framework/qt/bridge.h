#pragma once
#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <chrono>
#include <deque>
#include <functional>
#include <mutex>
#include <string>

#include <nlohmann/json.hpp>

#include "framework/app_context.h"
#include "framework/event_batch.h"
#include "framework/qt/shell.h"

class QWebEnginePage;

namespace quarn::framework::qt {

class MainWindow;

// The object the page reaches over the web channel. Every call names a command; program
// commands go to the dispatcher, plug-in commands are handled here, and each call gets
// exactly one answer on the `replied` signal. Back-end events leave on `emitted` in batches, in
// the order they were emitted: one crossing to the page costs far more than one event (a game
// can log thousands of lines a second), so the events of `kEventBatchMs` travel together. Each
// byte crossing costs the main thread too (the channel writes and converts it several times), so
// a heavy batch crosses in pieces of `kEventPieceBytes` spread over time, the main thread free
// between them, and the next batch waits as long (about `kEventBytesPerSecond` cross). Of a
// stream's events (a game's log) only the newest the page keeps cross at all. An answer leaves
// after every event emitted before it but a stream's, which keep their own pace.
class Bridge : public QObject {
  Q_OBJECT
 public:
  Bridge(const AppContext& context, const DispatchFn& dispatch, AppHandle& app, StateRegistry& states,
         MainWindow& window, QWebEnginePage& page);

  // At most this often the waiting events leave; a lone event leaves at once.
  static constexpr int kEventBatchMs = 50;
  static constexpr double kEventBytesPerSecond = 2.0 * 1024 * 1024;
  static constexpr std::size_t kEventPieceBytes = 256 * 1024;

  // Thread-safe: hands the event to the main thread.
  void emit_event(const std::string& name, const nlohmann::ordered_json& payload);
  void emit_stream_event(const std::string& name, const nlohmann::ordered_json& payload, StreamEvent stream);
  // Test builds only: see Shell::set_window_command_pause.
  void set_window_command_pause(std::chrono::milliseconds pause) { window_command_pause_ = pause; }

 public Q_SLOTS:
  void invoke(const QString& id, const QString& command, const QString& args_json);

 Q_SIGNALS:
  void replied(const QString& id, bool ok, const QString& json);
  // A JSON array of [name, payload] pairs, oldest first.
  void emitted(const QString& batch);

 private:
  void answer(const QString& id, bool ok, const nlohmann::ordered_json& value);
  void reply(const QString& id, bool ok, const QString& json);
  void queue_event(const std::string& name, const nlohmann::ordered_json& payload, const StreamEvent* stream);
  void schedule_event_batch();
  void send_event_batch();
  // Sends the next piece of the batches taken, and has the one after it sent once the main
  // thread has had as long as the budget gives that piece.
  void send_next_piece();
  void run_plugin_command(const QString& id, const std::string& command, const nlohmann::json& args);

  const AppContext& context_;
  const DispatchFn& dispatch_;
  AppHandle& app_;
  StateRegistry& states_;
  MainWindow& window_;
  QWebEnginePage& page_;

  std::mutex events_mutex_;
  EventBatch waiting_events_;  // emitted since the last batch
  QTimer batch_timer_;         // main thread only, like the clock and the gap below
  QElapsedTimer since_batch_;
  qint64 batch_gap_ms_ = kEventBatchMs;    // the least time from the last batch to the next
  std::deque<EventBatch::Piece> leaving_;  // taken, not yet sent
  bool piece_scheduled_ = false;
  std::chrono::milliseconds window_command_pause_{0};
};

}  // namespace quarn::framework::qt
