#pragma once
#include <QWebEnginePage>

namespace quarn::framework::qt {

bool is_app_origin(const QUrl& url);

// The main view's page: stays on the app's origin; addresses for the outside world go to
// the system opener (secure web, mail and telephone only); new windows are never created.
class AppPage : public QWebEnginePage {
  Q_OBJECT
 public:
  AppPage(QWebEngineProfile* profile, QObject* parent);

 protected:
  bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool is_main_frame) override;
  QWebEnginePage* createWindow(WebWindowType type) override;
  void javaScriptAlert(const QUrl& origin, const QString& msg) override;
  bool javaScriptConfirm(const QUrl& origin, const QString& msg) override;
};

}  // namespace quarn::framework::qt
