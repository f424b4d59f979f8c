// A path chosen in the file dialogs reaches the page only where it names the very file chosen. The
// dialog shows a name that is not UTF-8 with U+FFFD in place of its bad bytes, and that text names
// another file (one really called so) or none: such a choice answers null with a notice.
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
class DialogAnswerer {
 public:
  explicit DialogAnswerer(QString choice) : choice_(std::move(choice)) {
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
      if (chose) {
        stayed_open = true;
        dialog->reject();
        return;
      }
      auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
      if (!name) return;
      name->setText(choice_);
      chose = true;
      static_cast<QDialog*>(dialog)->accept();  // QFileDialog::accept, through its public base
    } else if (auto* notice = qobject_cast<QMessageBox*>(modal)) {
      notices.push_back(notice->text().toStdString());
      notice->accept();
    }
  }
  QString choice_;
  QTimer timer_;
};

class FileDialogs : public ::testing::Test {
 protected:
  void SetUp() override {
    put(dir.path() / "c.png");
    put(dir.path() / "a\xEF\xBF\xBD.png");  // a name that really holds U+FFFD
    put(dir.path() / "a\xFF.png");          // shown by the dialog under that same name
    put(dir.path() / "d\xF1" / "x.png");
    fs::create_directories(dir.path() / "e\xF1");
    fs::create_directories(dir.path() / "e\xEF\xBF\xBD");
  }
  nlohmann::json run(const std::string& command, const nlohmann::json& args, DialogAnswerer& answerer) {
    auto answer = framework::qt::handle_plugin_command(command, args, context, window, app);
    EXPECT_TRUE(answerer.chose) << command;
    EXPECT_FALSE(answerer.stayed_open) << command;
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
  const std::string lost = "\xEF\xBF\xBD";  // U+FFFD, what the dialog shows for a byte that is not UTF-8
  struct Case {
    const char* what;
    std::string command;
    nlohmann::json args;
    QString choice;
    nlohmann::json expected;
    bool noticed;
  };
  const std::string open = "plugin:dialog|open", save = "plugin:dialog|save";
  const nlohmann::json files = {{"defaultPath", base}};
  const nlohmann::json folders = {{"defaultPath", base}, {"directory", true}};
  // What the dialog shows of a name that is not UTF-8 is the name of a file or folder that really
  // holds U+FFFD beside it, or of nothing at all.
  const std::vector<Case> cases = {
      {"a plain name", open, files, "c.png", base + "/c.png", false},
      {"a file shown with U+FFFD", open, files, "a\uFFFD.png", nullptr, true},
      {"a folder shown with U+FFFD", open, folders, "e\uFFFD", nullptr, true},
      {"the folder open", open, folders, "", base, false},
      {"saved into a folder shown with U+FFFD", save, files, "d\uFFFD/y.png", nullptr, true},
      {"saved under a plain name", save, files, "new.png", base + "/new.png", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DialogAnswerer answerer(c.choice);
    EXPECT_EQ(run(c.command, c.args, answerer), c.expected);
    if (c.noticed) {
      ASSERT_EQ(answerer.notices.size(), 1u);
      EXPECT_NE(answerer.notices[0].find("no es texto UTF-8 válido"), std::string::npos)
          << answerer.notices[0];
      EXPECT_NE(answerer.notices[0].find(lost), std::string::npos) << answerer.notices[0];
    } else {
      EXPECT_TRUE(answerer.notices.empty());
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  QApplication qt_app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
