#pragma once
#include <QObject>
#include <QPointer>
#include <functional>

#include <nlohmann/json.hpp>

#include "framework/app_context.h"
#include "framework/qt/shell.h"

class QWebEnginePage;

namespace quarn::framework::qt {

class MainWindow;

// The object the page reaches over the web channel. Every call names a command; program
// commands go to the dispatcher, plug-in commands are handled here, and each call gets
// exactly one answer on the `replied` signal. Back-end events leave on `emitted`.
class Bridge : public QObject {
  Q_OBJECT
 public:
  Bridge(const AppContext& context, const DispatchFn& dispatch, AppHandle& app, StateRegistry& states,
         MainWindow& window, QWebEnginePage& page);

  // Thread-safe: hands the event to the main thread.
  void emit_event(const std::string& name, const nlohmann::ordered_json& payload);

 public Q_SLOTS:
  void invoke(const QString& id, const QString& command, const QString& args_json);

 Q_SIGNALS:
  void replied(const QString& id, bool ok, const QString& json);
  void emitted(const QString& name, const QString& json);

 private:
  void answer(const QString& id, bool ok, const nlohmann::ordered_json& value);
  void run_plugin_command(const QString& id, const std::string& command, const nlohmann::json& args);

  const AppContext& context_;
  const DispatchFn& dispatch_;
  AppHandle& app_;
  StateRegistry& states_;
  MainWindow& window_;
  QWebEnginePage& page_;
};

}  // namespace quarn::framework::qt
