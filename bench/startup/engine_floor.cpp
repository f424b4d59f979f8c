// The web engine alone: a window of the launcher's size and title holding a page with one
// heading, marked the way the launcher's page marks its first frame. The start-up benchmark
// measures it with --engine-floor, to show what the engine needs before any work of ours.
#include <QApplication>
#include <QWebEngineView>

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QWebEngineView view;
  view.resize(1360, 860);
  view.setWindowTitle(QStringLiteral("Quarn Launcher"));
  view.setHtml(QStringLiteral(
      "<!doctype html><html lang=\"es\"><body style=\"background:#0b0d11;color:#e6e9ef\">"
      "<h1>Quarn Launcher</h1><script>requestAnimationFrame(function () { setTimeout(function () {"
      " performance.mark('quarn-first-frame'); performance.mark('quarn-settled'); }); });"
      "</script></body></html>"));
  view.show();
  return QApplication::exec();
}
