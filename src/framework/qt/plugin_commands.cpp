#include "framework/qt/plugin_commands.h"

#include <QFileDialog>
#include <QMessageBox>
#include <QPointF>
#include <cmath>
#include <filesystem>
#include <optional>

#include "framework/qt/main_window.h"

namespace quarn::framework::qt {

namespace {

std::string str(const nlohmann::json& args, const char* key) {
  auto it = args.find(key);
  return it != args.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// "Imágenes (*.png *.jpg)" from [{name, extensions:[…]}].
QString filter_text(const nlohmann::json& args) {
  QStringList parts;
  auto it = args.find("filters");
  if (it != args.end() && it->is_array()) {
    for (const auto& f : *it) {
      if (!f.is_object()) continue;
      QStringList patterns;
      if (auto ex = f.find("extensions"); ex != f.end() && ex->is_array())
        for (const auto& e : *ex)
          if (e.is_string())
            patterns << (e.get<std::string>() == "*" ? QStringLiteral("*")
                                                     : "*." + QString::fromStdString(e.get<std::string>()));
      parts << QString::fromStdString(str(f, "name")) + " (" + patterns.join(' ') + ")";
    }
  }
  return parts.join(QStringLiteral(";;"));
}

// What a chosen path is to the page: its text, or null where nothing usable was chosen. A name on
// the disk that is not UTF-8 is not listed in Qt's own dialog, but the dialog of another platform
// theme (GTK, a desktop portal) hands it back as text with U+FFFD in place of its bad bytes, and
// that text names another file (one really called so) or none. So the text goes on only where its
// bytes name something on disk: the file or folder itself when opening, the folder it goes into
// when saving (the new name need not exist yet). One that names nothing is answered as none, with
// a notice.
enum class Choice { File, Folder, SaveAs };  // what the dialog was asked for
std::optional<std::string> usable_choice(const QString& path, Choice choice, QWidget& window) {
  if (path.isEmpty()) return std::nullopt;
  std::string text = path.toStdString();
  const std::filesystem::path chosen(text);
  const std::filesystem::path needed = choice == Choice::SaveAs ? chosen.parent_path() : chosen;
  std::error_code error;
  if (std::filesystem::symlink_status(needed, error).type() != std::filesystem::file_type::not_found)
    return text;
  QMessageBox::warning(
      &window, QStringLiteral("Quarn Launcher"),
      QStringLiteral("No hay %1 «%2». Un nombre que no es texto UTF-8 no se puede elegir aquí.")
          .arg(choice == Choice::File ? QStringLiteral("ningún archivo llamado")
                                      : QStringLiteral("ninguna carpeta llamada"),
               QString::fromStdString(needed.string())));
  return std::nullopt;
}

nlohmann::json choice_value(const QString& path, Choice choice, QWidget& window) {
  const std::optional<std::string> chosen = usable_choice(path, choice, window);
  return chosen ? nlohmann::json(*chosen) : nlohmann::json(nullptr);
}

// The point on the screen of the press that began a drag, as the page saw it: {x, y}, two finite
// numbers. Without it the request could belong to any press, so it is refused.
Result<QPointF> press_point(const nlohmann::json& args) {
  const auto number = [&args](const char* key) -> std::optional<double> {
    if (!args.is_object()) return std::nullopt;
    auto it = args.find(key);
    if (it == args.end() || !it->is_number()) return std::nullopt;
    const double value = it->get<double>();
    return std::isfinite(value) ? std::optional(value) : std::nullopt;
  };
  const std::optional<double> x = number("x"), y = number("y");
  if (!x || !y)
    return fail(
        "No se movió la ventana: la petición no indica con dos números (x, y) el punto de la pantalla "
        "donde empezó la pulsación.");
  return QPointF(*x, *y);
}

Result<nlohmann::json> dialog_open(const nlohmann::json& args, MainWindow& window) {
  QString title = QString::fromStdString(str(args, "title"));
  QString dir = QString::fromStdString(str(args, "defaultPath"));
  bool multiple = args.value("multiple", false);
  bool directory = args.value("directory", false);
  if (directory)
    return choice_value(QFileDialog::getExistingDirectory(&window, title, dir), Choice::Folder, window);
  if (multiple) {
    QStringList paths = QFileDialog::getOpenFileNames(&window, title, dir, filter_text(args));
    nlohmann::json out = nlohmann::json::array();
    for (const auto& p : paths)
      if (auto chosen = usable_choice(p, Choice::File, window)) out.push_back(std::move(*chosen));
    return out.empty() ? nlohmann::json(nullptr) : out;
  }
  return choice_value(QFileDialog::getOpenFileName(&window, title, dir, filter_text(args)), Choice::File,
                      window);
}

Result<nlohmann::json> dialog_save(const nlohmann::json& args, MainWindow& window) {
  QString path =
      QFileDialog::getSaveFileName(&window, QString::fromStdString(str(args, "title")),
                                   QString::fromStdString(str(args, "defaultPath")), filter_text(args));
  return choice_value(path, Choice::SaveAs, window);
}

Result<nlohmann::json> dialog_message(const nlohmann::json& args, MainWindow& window) {
  QString title = QString::fromStdString(str(args, "title"));
  if (title.isEmpty()) title = QStringLiteral("Quarn Launcher");
  QMessageBox::information(&window, title, QString::fromStdString(str(args, "message")));
  return nlohmann::json(true);
}

}  // namespace

Result<nlohmann::json> handle_plugin_command(const std::string& command, const nlohmann::json& args,
                                             const AppContext& context, MainWindow& window, AppHandle& app) {
  using nlohmann::json;
  if (command == "plugin:window|minimize") return window.showMinimized(), json(nullptr);
  if (command == "plugin:window|maximize") return window.showMaximized(), json(nullptr);
  if (command == "plugin:window|unmaximize") return window.showNormal(), json(nullptr);
  if (command == "plugin:window|toggle_maximize" || command == "plugin:window|internal_toggle_maximize")
    return window.toggle_maximized(), json(nullptr);
  if (command == "plugin:window|close") return window.close(), json(nullptr);
  if (command == "plugin:window|is_maximized") return json(window.isMaximized());
  if (command == "plugin:window|is_minimized") return json(window.isMinimized());
  if (command == "plugin:window|is_focused") return json(window.isActiveWindow());
  if (command == "plugin:window|is_visible") return json(window.isVisible());
  if (command == "plugin:window|is_decorated") return json(false);
  if (command == "plugin:window|is_resizable" || command == "plugin:window|is_maximizable" ||
      command == "plugin:window|is_minimizable" || command == "plugin:window|is_closable")
    return json(true);
  if (command == "plugin:window|title") return json(window.windowTitle().toStdString());
  if (command == "plugin:window|scale_factor") return json(window.devicePixelRatioF());
  if (command == "plugin:window|inner_size" || command == "plugin:window|outer_size")
    return json{{"width", window.width()}, {"height", window.height()}};
  if (command == "plugin:window|start_dragging") {
    QUARN_TRY(const QPointF pressed, press_point(args));
    window.start_dragging(pressed);
    return json(nullptr);
  }
  if (command == "plugin:dialog|open") return dialog_open(args, window);
  if (command == "plugin:dialog|save") return dialog_save(args, window);
  if (command == "plugin:dialog|message") return dialog_message(args, window);
  if (command == "plugin:opener|open_url") {
    std::string url = str(args, "url");
    if (!Permissions::opener_allows_url(url)) return fail("No se permite abrir esta dirección: " + url);
    QUARN_CHECK(app.open_url(url));
    return json(nullptr);
  }
  if (command == "plugin:opener|reveal_item_in_dir") {
    std::filesystem::path path = str(args, "path");
    if (path.empty()) return fail("No se indicó ninguna ruta.");
    QUARN_CHECK(app.open_path(path.parent_path()));
    return json(nullptr);
  }
  if (command == "plugin:app|version") return json(context.package.version);
  if (command == "plugin:app|name") return json(context.package.name);
  if (command == "plugin:app|identifier") return json(context.identifier);
  if (command == "plugin:event|listen" || command == "plugin:event|unlisten") return json(nullptr);
  return fail("Función de escritorio no disponible en esta plataforma: " + command);
}

}  // namespace quarn::framework::qt
