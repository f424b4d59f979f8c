/*
 * Keeps the web view on the app's own origin and decides what becomes of every other address. A
 * clicked link in the main frame and a popup's first navigation both go through the same scope
 * check to the system's handler, and the navigation itself is refused. Script dialogs are shown as
 * native message boxes.
 */
#include "framework/qt/app_page.h"

#include <QDesktopServices>
#include <QMessageBox>
#include <QTimer>
#include <QWebEngineProfile>

#include "framework/app_context.h"
#include "framework/permissions.h"

namespace quarn::framework::qt {

bool is_app_origin(const QUrl& url) {
  return url.scheme() == QLatin1String(kAppScheme) && url.host() == QLatin1String(kAppHost);
}

namespace {

void open_outside(const QUrl& url) {
  // The check reads the percent-encoded text of the address.
  const std::string text = url.toString(QUrl::FullyEncoded).toStdString();
  if (Permissions::opener_allows_url(text)) QDesktopServices::openUrl(url);
}

// Catches the first navigation of a would-be popup (window.open, target=_blank) and hands
// its address to the opener; the popup itself never exists.
class PopupCatcher : public QWebEnginePage {
 public:
  PopupCatcher(QWebEngineProfile* profile, QObject* parent) : QWebEnginePage(profile, parent) {
    // A popup that never navigates would otherwise stay until its parent page goes.
    QTimer::singleShot(5000, this, &QObject::deleteLater);
  }

 protected:
  bool acceptNavigationRequest(const QUrl& url, NavigationType, bool) override {
    open_outside(url);
    // Deletion waits for the event loop, since the engine is still inside a call on this object.
    deleteLater();
    return false;
  }
};

}  // namespace

AppPage::AppPage(QWebEngineProfile* profile, QObject* parent) : QWebEnginePage(profile, parent) {}

bool AppPage::acceptNavigationRequest(const QUrl& url, NavigationType type, bool is_main_frame) {
  if (is_app_origin(url)) return true;
  // Redirects, scripted navigations and frames leading elsewhere are dropped without opening
  // anything.
  if (is_main_frame && type == NavigationTypeLinkClicked) open_outside(url);
  return false;
}

QWebEnginePage* AppPage::createWindow(WebWindowType) {
  return new PopupCatcher(profile(), this);
}

void AppPage::javaScriptAlert(const QUrl&, const QString& msg) {
  QMessageBox::information(nullptr, QStringLiteral("Quarn Launcher"), msg);
}

bool AppPage::javaScriptConfirm(const QUrl&, const QString& msg) {
  // Cancel is the default button, so pressing Enter at once answers false.
  return QMessageBox::question(nullptr, QStringLiteral("Quarn Launcher"), msg,
                               QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::Cancel) == QMessageBox::Ok;
}

}  // namespace quarn::framework::qt
