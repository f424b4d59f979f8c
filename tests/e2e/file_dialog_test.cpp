// A path chosen in the file dialogs reaches the page only where it names the very file chosen: a name
// that really holds U+FFFD is chosen like any other, while text that names nothing on disk (what the
// dialog of another platform theme hands back for a name that is not UTF-8, U+FFFD in place of its
// bad bytes) answers null with a notice.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QTimer>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "framework/app_context.h"
#include "framework/qt/main_window.h"
#include "framework/qt/plugin_commands.h"
#include "support/event_recorder.h"
#include "support/temp_dir.h"

using namespace quarn;
namespace fs = std::filesystem;

namespace {

const framework::AssetTable kEmpty{};

void put(const fs::path& path) {
  fs::create_directories(path.parent_path());
  std::ofstream(path) << "x";
}

// Answers the dialogs a command opens, as a user would: `choice` typed into the file dialog's name
// field (the dialog opens in the test's folder) and accepted, then every notice (whose texts it
// keeps) with OK. A file dialog that stays open after its choice is closed as cancelled.
// `after_choice` runs once the dialog has taken the choice, before the command looks at it.
class DialogAnswerer {
 public:
  DialogAnswerer(QString choice, std::function<void()> after_choice)
      : choice_(std::move(choice)), after_choice_(std::move(after_choice)) {
    timer_.setInterval(20);
    QObject::connect(&timer_, &QTimer::timeout, [this] { answer(); });
    timer_.start();
  }
  std::vector<std::string> notices;
  bool chose = false;
  bool stayed_open = false;

 private:
  void answer() {
    QWidget* modal = QApplication::activeModalWidget();
    if (auto* dialog = qobject_cast<QFileDialog*>(modal)) {
      if (accepted_) {
        stayed_open = true;
        dialog->reject();
        return;
      }
      if (chose) return;  // being accepted
      auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
      if (!name) return;
      name->setText(choice_);
      chose = true;
      // Accepted outside this handler, so that a notice the dialog shows itself meanwhile (a name
      // not found) gets answered: a timer does not fire again while its handler runs.
      QTimer::singleShot(0, dialog, [this, dialog] {
        static_cast<QDialog*>(dialog)->accept();  // QFileDialog::accept, through its public base
        accepted_ = true;
        if (after_choice_) after_choice_();
      });
    } else if (auto* notice = qobject_cast<QMessageBox*>(modal)) {
      notices.push_back(notice->text().toStdString());
      notice->accept();
    }
  }
  QString choice_;
  std::function<void()> after_choice_;
  bool accepted_ = false;
  QTimer timer_;
};

class FileDialogs : public ::testing::Test {
 protected:
  void SetUp() override {
    put(dir.path() / "c.png");
    put(dir.path() / "a\uFFFD.png");  // a name that really holds U+FFFD (EF BF BD)
    put(dir.path() / "a\xFF.png");    // beside a name that is not UTF-8
    put(dir.path() / "b\xFF.png");    // a name that is not UTF-8, alone
    put(dir.path() / "d\xF1" / "x.png");
    fs::create_directories(dir.path() / "e\xF1");
    fs::create_directories(dir.path() / "e\uFFFD");
    fs::create_directories(dir.path() / "f\xF1");
    // Renamed once chosen: their text then names nothing.
    put(dir.path() / "h1\uFFFD.png");
    put(dir.path() / "h2\uFFFD.png");
    fs::create_directories(dir.path() / "g\uFFFD");
  }
  nlohmann::json run(const std::string& command, const nlohmann::json& args, DialogAnswerer& answerer) {
    auto answer = framework::qt::handle_plugin_command(command, args, context, window, app);
    EXPECT_TRUE(answerer.chose) << command;
    EXPECT_TRUE(answer.ok()) << answer.error();
    return answer.ok() ? *answer : nlohmann::json("failed");
  }
  test::TempDir dir;
  framework::AssetSet assets{kEmpty};
  framework::AppContext context = framework::build_app_context(assets);
  test::EventRecorder app;
  framework::qt::MainWindow window;
};

TEST_F(FileDialogs, AChoiceIsAnsweredOnlyWhereItsTextNamesThatFile) {
  const std::string base = dir.path().string();
  const std::string open = "plugin:dialog|open", save = "plugin:dialog|save";
  const nlohmann::json files = {{"defaultPath", base}};
  const nlohmann::json several = {{"defaultPath", base}, {"multiple", true}};
  const nlohmann::json folders = {{"defaultPath", base}, {"directory", true}};
  // The dialog of another platform theme hands back "h1\uFFFD.png" for "h1\xFF.png": here the file
  // is renamed so under the dialog, once it has taken the name.
  auto renamed = [folder = dir.path()](const std::string& from, const std::string& to) {
    return [=] { fs::rename(folder / from, folder / to); };
  };
  const std::string any = "*";  // Qt's dialog refuses the name itself: its notice is its own
  struct Case {
    const char* what;
    std::string command;
    nlohmann::json args;
    QString choice;
    std::function<void()> after_choice;
    nlohmann::json expected;
    std::string notice;  // the first sentence of the launcher's notice; none when empty
  };
  auto at = [&](const std::string& name) { return base + "/" + name; };
  const std::string no_file = "No hay ningún archivo llamado", no_folder = "No hay ninguna carpeta llamada";
  const std::vector<Case> cases = {
      {"a plain name", open, files, "c.png", nullptr, at("c.png"), ""},
      {"a name holding U+FFFD", open, files, "a\uFFFD.png", nullptr, at("a\uFFFD.png"), ""},
      {"names holding U+FFFD", open, several, "\"a\uFFFD.png\" \"c.png\"", nullptr,
       nlohmann::json::array({at("a\uFFFD.png"), at("c.png")}), ""},
      {"a folder holding U+FFFD", open, folders, "e\uFFFD", nullptr, at("e\uFFFD"), ""},
      {"the folder open", open, folders, "", nullptr, base, ""},
      {"saved under a plain name", save, files, "new.png", nullptr, at("new.png"), ""},
      {"saved under a name holding U+FFFD", save, files, "new\uFFFD.png", nullptr, at("new\uFFFD.png"), ""},
      {"saved into a folder holding U+FFFD", save, files, "e\uFFFD/y.png", nullptr, at("e\uFFFD/y.png"), ""},
      // A name that is not UTF-8 cannot be typed: its text with U+FFFD names nothing.
      {"a file whose name is not UTF-8", open, files, "b\uFFFD.png", nullptr, nullptr, any},
      {"a folder whose name is not UTF-8", open, folders, "f\uFFFD", nullptr, nullptr, any},
      {"saved into a folder whose name is not UTF-8", save, files, "d\uFFFD/y.png", nullptr, nullptr,
       no_folder + " «" + at("d\uFFFD") + "»."},
      {"a file whose text names nothing", open, files, "h1\uFFFD.png", renamed("h1\uFFFD.png", "h1\xFF.png"),
       nullptr, no_file + " «" + at("h1\uFFFD.png") + "»."},
      {"files, one naming nothing", open, several, "\"c.png\" \"h2\uFFFD.png\"",
       renamed("h2\uFFFD.png", "h2\xFF.png"), nlohmann::json::array({at("c.png")}),
       no_file + " «" + at("h2\uFFFD.png") + "»."},
      {"a folder whose text names nothing", open, folders, "g\uFFFD", renamed("g\uFFFD", "g\xF1"), nullptr,
       no_folder + " «" + at("g\uFFFD") + "»."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DialogAnswerer answerer(c.choice, c.after_choice);
    EXPECT_EQ(run(c.command, c.args, answerer), c.expected);
    if (c.notice == any) continue;
    EXPECT_FALSE(answerer.stayed_open);
    std::vector<std::string> notices;
    if (!c.notice.empty())
      notices.push_back(c.notice + " Un nombre que no es texto UTF-8 no se puede elegir aquí.");
    EXPECT_EQ(answerer.notices, notices);
  }
}

}  // namespace

int main(int argc, char** argv) {
  QApplication qt_app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
