#include "framework/qt/shell.h"

#include <unistd.h>

#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QScreen>
#include <QThread>
#include <QUrl>
#include <QWebChannel>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>
#include <QWebEngineUrlScheme>
#include <QWebEngineView>
#include <cstdio>
#include <iostream>
#include <mutex>

#include "framework/qt/app_page.h"
#include "framework/qt/bootstrap_script.h"
#include "framework/qt/bridge.h"
#include "framework/qt/main_window.h"
#include "framework/qt/memory_return.h"
#include "framework/qt/scheme_handler.h"
#include "framework/qt/sign_in_window.h"
#include "framework/window_placement.h"
#include "platform/data_dir.h"

namespace quarn::framework::qt {

namespace {

// The core's view of the running shell.
class QtAppHandle final : public AppHandle {
 public:
  // Commands emit from their own threads; the window and its bridge are only deleted after
  // `detach` has taken them out under the lock, so no thread posts to a deleted object.
  void attach(Bridge* bridge, MainWindow* window) {
    std::lock_guard lock(mutex_);
    bridge_ = bridge;
    main_window_ = window;
  }
  void detach() { attach(nullptr, nullptr); }

  void emit(std::string_view event, const nlohmann::ordered_json& payload) override {
    std::lock_guard lock(mutex_);
    if (bridge_) bridge_->emit_event(std::string(event), payload);
  }
  void emit_stream(std::string_view event, const nlohmann::ordered_json& payload,
                   StreamEvent stream) override {
    std::lock_guard lock(mutex_);
    if (bridge_) bridge_->emit_stream_event(std::string(event), payload, stream);
  }
  std::filesystem::path data_dir() const override { return platform::resolve_data_dir(); }
  const NetworkOverrides* network_overrides() const override {
    return overrides.empty() ? nullptr : &overrides;
  }
  Result<void> open_url(const std::string& url) override {
    if (!Permissions::opener_allows_url(url)) return fail("No se permite abrir esta dirección: " + url);
    return open(QUrl(QString::fromStdString(url), QUrl::StrictMode));
  }
  Result<void> open_path(const std::filesystem::path& path) override {
    return open(QUrl::fromLocalFile(QString::fromStdString(path.string())));
  }
  NetworkOverrides overrides;  // set before the window is built, read-only afterwards

  bool has_window(std::string_view label) const override {
    {
      std::lock_guard lock(mutex_);
      if (label == kMainWindowLabel) return main_window_ != nullptr;
    }
    return sign_in_windows_.has(label);
  }
  bool close_window(std::string_view label) override {
    if (label == kMainWindowLabel) return false;
    return on_main_thread([&] { return sign_in_windows_.close(label); });
  }
  Result<void> open_sign_in_window(const SignInWindowSpec& spec, NavigationHook on_navigation,
                                   WindowEventHook on_event) override {
    return on_main_thread(
        [&] { return sign_in_windows_.open(spec, std::move(on_navigation), std::move(on_event)); });
  }

 private:
  static Result<void> open(const QUrl& url) {
    if (!url.isValid()) return fail("No se pudo abrir: dirección inválida.");
    bool opened = false;
    // QDesktopServices must run on the GUI thread. Commands call this from their own threads;
    // the opener's page commands already run on it, where a blocking hand-over would deadlock.
    if (QThread::currentThread() == qApp->thread())
      opened = QDesktopServices::openUrl(url);
    else
      QMetaObject::invokeMethod(
          qApp, [&] { opened = QDesktopServices::openUrl(url); }, Qt::BlockingQueuedConnection);
    if (!opened) return fail("No se pudo abrir: " + url.toString().toStdString());
    return {};
  }

  // Windows belong to the GUI thread; commands wait there for what they asked.
  template <class F>
  static auto on_main_thread(F&& work) -> decltype(work()) {
    if (QThread::currentThread() == qApp->thread()) return work();
    decltype(work()) out{};
    QMetaObject::invokeMethod(
        qApp, [&] { out = work(); }, Qt::BlockingQueuedConnection);
    return out;
  }

  mutable std::mutex mutex_;
  Bridge* bridge_ = nullptr;
  MainWindow* main_window_ = nullptr;
  SignInWindows sign_in_windows_;
};

// Qt ends the process on a fatal message (no display, no web engine). Until the event loop
// runs, such a message is a failure to build the application and is reported as one.
StartFailureFn g_start_failure;
QtMessageHandler g_previous_handler = nullptr;

void start_message_handler(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  if (g_previous_handler) g_previous_handler(type, context, message);
  if (type == QtFatalMsg && g_start_failure) g_start_failure(message.toStdString());
}

}  // namespace

void register_app_scheme() {
  QWebEngineUrlScheme scheme(kAppScheme);
  scheme.setSyntax(QWebEngineUrlScheme::Syntax::Host);
  scheme.setFlags(QWebEngineUrlScheme::SecureScheme | QWebEngineUrlScheme::CorsEnabled);
  QWebEngineUrlScheme::registerScheme(scheme);
}

struct Shell::Impl {
  std::unique_ptr<QApplication> app;
  StateRegistry states;
  // Until start-up installs the program's dispatcher, no command name is recognised.
  DispatchFn dispatcher = [](Invocation, std::function<void(bool, nlohmann::ordered_json)>) { return false; };
  bool dialog_plugin = false, opener_plugin = false;
  AppContext context;
  QtAppHandle handle;
  QWebEngineProfile* profile = nullptr;
  MainWindow* window = nullptr;
  QWebEngineView* view = nullptr;
  Bridge* bridge = nullptr;
  QWebChannel* channel = nullptr;
};

Shell::Shell(int& argc, char** argv, StartFailureFn on_start_failure) : impl_(std::make_unique<Impl>()) {
  if (on_start_failure) {
    g_start_failure = std::move(on_start_failure);
    g_previous_handler = qInstallMessageHandler(start_message_handler);
  }
  register_app_scheme();
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  impl_->app = std::make_unique<QApplication>(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Quarn Launcher"));
  QApplication::setOrganizationDomain(QString::fromLatin1(kIdentifier));
}

Shell::~Shell() = default;

void Shell::add_plugin(Plugin plugin) {
  if (plugin == Plugin::Dialog) impl_->dialog_plugin = true;
  if (plugin == Plugin::Opener) impl_->opener_plugin = true;
}

StateRegistry& Shell::states() {
  return impl_->states;
}

void Shell::set_dispatcher(DispatchFn dispatcher) {
  impl_->dispatcher = std::move(dispatcher);
}

void Shell::set_network_overrides(NetworkOverrides overrides) {
  impl_->handle.overrides = std::move(overrides);
}

Result<void> Shell::build(AppContext context) {
  auto& d = *impl_;
  d.context = std::move(context);
  if (!d.context.assets || !d.context.assets->find("/index.html"))
    return fail("la página principal no está en el conjunto de recursos");
  if (!d.dialog_plugin || !d.opener_plugin) return fail("faltan los complementos de diálogo y apertura");

  const WindowConfig& cfg = d.context.main_window;
  const QColor background((cfg.background_rgba >> 24) & 0xff, (cfg.background_rgba >> 16) & 0xff,
                          (cfg.background_rgba >> 8) & 0xff);

  // A named profile with storage under the data directory, so local storage survives restarts.
  d.profile = new QWebEngineProfile(QStringLiteral("quarn"), d.app.get());
  const QString storage = QString::fromStdString((platform::resolve_data_dir() / "webview").string());
  d.profile->setPersistentStoragePath(storage);
  d.profile->setCachePath(storage + QStringLiteral("/cache"));
  d.profile->setHttpCacheType(QWebEngineProfile::MemoryHttpCache);
  d.profile->setSpellCheckEnabled(false);
  d.profile->installUrlSchemeHandler(kAppScheme,
                                     new SchemeHandler(*d.context.assets, d.context.csp, d.profile));
  QObject::connect(d.profile, &QWebEngineProfile::downloadRequested,
                   [](QWebEngineDownloadRequest* request) { request->cancel(); });

  QWebEngineScript client;
  client.setName(QStringLiteral("quarn-bridge"));
  client.setSourceCode(bootstrap_script());
  client.setInjectionPoint(QWebEngineScript::DocumentCreation);
  client.setWorldId(QWebEngineScript::MainWorld);
  client.setRunsOnSubFrames(false);
  d.profile->scripts()->insert(client);

  d.window = new MainWindow();
  d.window->setObjectName(QString::fromStdString(cfg.label));
  d.window->setWindowTitle(QString::fromStdString(cfg.title));
  d.window->setWindowIcon(QIcon(QString::fromStdString(d.context.window_icon_resource)));
  d.window->setMinimumSize(cfg.min_width, cfg.min_height);
  // On a screen smaller than the window (a 1366 x 768 laptop), it opens at the screen's size.
  const QScreen* screen = QGuiApplication::primaryScreen();
  const QRect area = screen ? screen->availableGeometry() : QRect(0, 0, cfg.width, cfg.height);
  const ScreenRect placed = initial_window_rect(cfg, {area.x(), area.y(), area.width(), area.height()});
  d.window->resize(placed.width, placed.height);
  QPalette palette = d.window->palette();
  palette.setColor(QPalette::Window, background);
  d.window->setPalette(palette);
  d.window->setAutoFillBackground(true);

  d.view = new QWebEngineView(d.window);
  auto* page = new AppPage(d.profile, d.view);
  page->setBackgroundColor(background);
  d.view->setPage(page);
  d.view->setContextMenuPolicy(Qt::NoContextMenu);
  QWebEngineSettings* settings = page->settings();
  settings->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
  settings->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
  settings->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);
  settings->setAttribute(QWebEngineSettings::FocusOnNavigationEnabled, true);
  // The page writes to the system clipboard ("Copiar imagen" puts a picture there, which no
  // selection-based copy can). This page shows the app's own origin only (AppPage refuses every
  // other address, in frames too); the sign-in windows' pages have their own settings, without it.
  // Reading the clipboard stays off.
  settings->setAttribute(QWebEngineSettings::JavascriptCanAccessClipboard, true);
  settings->setAttribute(QWebEngineSettings::JavascriptCanPaste, false);
  d.window->set_view(d.view);

  d.bridge = new Bridge(d.context, d.dispatcher, d.handle, d.states, *d.window, *page);
  d.bridge->setParent(d.window);
  d.channel = new QWebChannel(page);
  d.channel->registerObject(QStringLiteral("quarn"), d.bridge);
  page->setWebChannel(d.channel, QWebEngineScript::MainWorld);
  d.handle.attach(d.bridge, d.window);
  QObject::connect(d.window, &QObject::destroyed, [&d] {
    d.handle.detach();
    d.window = nullptr;
  });
  d.window->on_resized = [bridge = d.bridge](int w, int h, bool maximized) {
    bridge->emit_event("quarn://window-resized", {{"width", w}, {"height", h}, {"maximized", maximized}});
  };
  auto* memory = new MemoryReturner(d.window);
  d.window->on_seen = [memory](bool seen) {
    if (!seen) memory->return_now();
  };

  if (screen && cfg.center) d.window->move(placed.x, placed.y);
  d.view->setUrl(
      QUrl(QStringLiteral("%1://%2/%3")
               .arg(QLatin1String(kAppScheme), QLatin1String(kAppHost), QString::fromStdString(cfg.url))));
  d.window->show();
  return {};
}

void Shell::run() {
  if (g_start_failure) {
    qInstallMessageHandler(g_previous_handler);
    g_start_failure = nullptr;
  }
  int code = QApplication::exec();
  // Let the web engine write its storage (local storage is committed lazily) before the
  // process ends: the window goes first, then the profile it used.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  impl_->handle.detach();
  delete impl_->window;
  impl_->window = nullptr;
  delete impl_->profile;
  impl_->profile = nullptr;
  impl_->app.reset();  // shuts the web engine down, which commits what it still holds
  std::fflush(nullptr);
  // Managed states are never torn down, and running tasks end with the process.
  _exit(code);
}

}  // namespace quarn::framework::qt
