/*
 * Shows an outside https sign-in page in a top-level window of its own and keeps a map from label
 * to open window. Opening checks the address, closes the window already under that label, then
 * builds, records and shows the new one. The map doesn't own its windows: Qt deletes each after
 * its close, and the callbacks set at opening remove its entry. The mutex guards the map alone and
 * is released before a window is closed.
 */
#include "framework/qt/sign_in_window.h"

#include <QCloseEvent>
#include <QVBoxLayout>
#include <QWebEngineDownloadRequest>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineView>

namespace quarn::framework::qt {

namespace {

class SignInPage : public QWebEnginePage {
 public:
  SignInPage(QWebEngineProfile* profile, NavigationHook on_navigation, QObject* parent)
      : QWebEnginePage(profile, parent), on_navigation_(std::move(on_navigation)) {}

 protected:
  bool acceptNavigationRequest(const QUrl& url, NavigationType, bool is_main_frame) override {
    // Frames are judged by scheme alone, without asking the hook.
    if (!is_main_frame) return url.scheme() == QLatin1String("https");
    // Without a hook, a top-level navigation is refused.
    return on_navigation_ && on_navigation_(url.toString(QUrl::FullyEncoded).toStdString());
  }
  // Pop-ups of the sign-in pages are not opened.
  QWebEnginePage* createWindow(WebWindowType) override { return nullptr; }

 private:
  NavigationHook on_navigation_;
};

}  // namespace

SignInWindow::SignInWindow(const SignInWindowSpec& spec, NavigationHook on_navigation,
                           WindowEventHook on_event)
    : QWidget(nullptr, Qt::Window), on_event_(std::move(on_event)) {
  setAttribute(Qt::WA_DeleteOnClose);
  // The program ends when its main window closes, whether or not a sign-in is still open.
  setAttribute(Qt::WA_QuitOnClose, false);
  setObjectName(QString::fromStdString(spec.label));
  setWindowTitle(QString::fromStdString(spec.title));
  resize(spec.width, spec.height);
  setMinimumSize(spec.min_width, spec.min_height);

  // No storage name: the profile is off the record and shares nothing with the main view's.
  profile_ = new QWebEngineProfile();
  QObject::connect(profile_, &QWebEngineProfile::downloadRequested,
                   [](QWebEngineDownloadRequest* request) { request->cancel(); });

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  view_ = new QWebEngineView(this);
  // The view is the page's parent, so deleting the view deletes the page too.
  auto* page = new SignInPage(profile_, std::move(on_navigation), view_);
  page->settings()->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
  page->settings()->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);
  view_->setPage(page);
  layout->addWidget(view_);
  view_->setUrl(QUrl(QString::fromStdString(spec.url), QUrl::StrictMode));
}

// The view is deleted by hand because QWidget would delete its children only after this body, when
// the profile is already gone.
SignInWindow::~SignInWindow() {
  // The page goes before the profile it was made with.
  delete view_;
  delete profile_;
  if (on_event_) on_event_(WindowEvent::Destroyed);
}

// The hook is only told of the close and can't veto it.
void SignInWindow::closeEvent(QCloseEvent* event) {
  if (on_event_) on_event_(WindowEvent::CloseRequested);
  event->accept();
  if (on_closing) on_closing();
}

bool SignInWindows::has(std::string_view label) const {
  std::lock_guard lock(mutex_);
  return windows_.find(label) != windows_.end();
}

bool SignInWindows::close(std::string_view label) {
  SignInWindow* window = nullptr;
  {
    std::lock_guard lock(mutex_);
    auto it = windows_.find(label);
    if (it == windows_.end()) return false;
    window = it->second;
    // Once asked to close it is gone for the program, although Qt deletes it a moment later.
    windows_.erase(it);
  }
  // Called with the mutex released: closeEvent runs on_closing, which leads to forget, and that
  // locks the same non-recursive mutex.
  window->close();
  return true;
}

Result<void> SignInWindows::open(const SignInWindowSpec& spec, NavigationHook on_navigation,
                                 WindowEventHook on_event) {
  if (spec.url.empty()) return fail("falta la dirección de la ventana");
  const QUrl url(QString::fromStdString(spec.url), QUrl::StrictMode);
  if (!url.isValid() || url.scheme() != QLatin1String("https"))
    return fail("la ventana solo abre páginas https: " + spec.url);
  // Comes after the checks, so a rejected address leaves the window already open under this label
  // alone.
  close(spec.label);  // one window per label

  auto* window = new SignInWindow(spec, std::move(on_navigation), std::move(on_event));
  {
    std::lock_guard lock(mutex_);
    windows_[spec.label] = window;
  }
  window->on_closing = [this, label = spec.label, window] { forget(label, window); };
  // Covers a window deleted without a close event; after a normal close this second call finds
  // nothing to remove.
  QObject::connect(window, &QObject::destroyed,
                   [this, label = spec.label, window] { forget(label, window); });
  window->show();
  window->raise();
  window->activateWindow();
  return {};
}

void SignInWindows::forget(const std::string& label, const SignInWindow* window) {
  std::lock_guard lock(mutex_);
  auto it = windows_.find(label);
  // A replaced window may be destroyed after its successor took the label: if A's signal arrives
  // when the label maps to B, the pointers differ and B's entry stays.
  if (it != windows_.end() && it->second == window) windows_.erase(it);
}

}  // namespace quarn::framework::qt
