#include "framework/qt/shell.h"

#include <unistd.h>

#include <QtGui/qguiapplication_platform.h>
#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QPointer>
#include <QScreen>
#include <QSettings>
#include <QStandardPaths>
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
#include <optional>
#include <utility>

#include "framework/qt/app_page.h"
#include "framework/qt/bootstrap_script.h"
#include "framework/qt/bridge.h"
#include "framework/qt/end_signals.h"
#include "framework/qt/launcher_end.h"
#include "framework/qt/main_window.h"
#include "framework/qt/memory_return.h"
#include "framework/qt/scheme_handler.h"
#include "framework/qt/sign_in_window.h"
#include "framework/qt/storage_closed.h"
#include "framework/qt/x_connection_end.h"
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
    // A path is bytes, not always UTF-8 (a folder under an older home folder's Latin-1 name): the
    // file address carries them percent-encoded, so that the opener reaches that very file, where
    // a path read as text would name another.
    std::error_code ec;
    const std::filesystem::path whole = path.is_absolute() ? path : std::filesystem::absolute(path, ec);
    const QByteArray bytes = QByteArray::fromStdString(whole.native()).toPercentEncoding("/");
    return open(QUrl::fromEncoded("file://" + bytes, QUrl::StrictMode));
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

// Qt's X platform also ends the process, with exit(1), right after its English warning that the
// connection broke, from its event loop or from Xlib's I/O error path (where its own handler runs
// until the launcher's is installed, and while Qt itself starts): that is one of the launcher's
// ends, which ends it there.
void message_handler(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  if (g_previous_handler) g_previous_handler(type, context, message);
  if (type == QtFatalMsg && g_start_failure) g_start_failure(message.toStdString());
  if (type == QtWarningMsg && message.startsWith(QLatin1String("The X11 connection broke")))
    x_connection_broken();
}

// Where the main view's profile keeps the page's storage.
std::filesystem::path page_storage_dir() {
  return platform::resolve_data_dir() / "webview";
}

// The window's and the page's colour before the page paints.
QColor background_colour(const WindowConfig& cfg) {
  return QColor((cfg.background_rgba >> 24) & 0xff, (cfg.background_rgba >> 16) & 0xff,
                (cfg.background_rgba >> 8) & 0xff);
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
  QPointer<QWebEngineView> view;  // gone with the window
  Bridge* bridge = nullptr;
  QWebChannel* channel = nullptr;
  std::chrono::milliseconds window_command_pause{0};

  // The steps of Shell::build, in this order, each on what the ones before made.
  void make_web_profile();
  // Answers where the window goes when it opens centred.
  std::optional<QPoint> make_window();
  AppPage& make_page();
  void connect_bridge(AppPage& page);
  // The launcher's end (launcher_end.h): its steps, then the handlers of its signals and of the X
  // connection.
  void install_end();
  // Deletes the page and the profile where they still exist, which writes out the page's storage,
  // and waits for that. False when it was not seen to end. The window stays: taking it down may go
  // through a broken X connection.
  bool save_page_storage();
  // Once the storage is written out, with the X connection still there: the window and the
  // application, whose end hands the clipboard's content to the clipboard manager.
  void take_down();
};

Shell::Shell(int& argc, char** argv, StartFailureFn on_start_failure) : impl_(std::make_unique<Impl>()) {
  g_start_failure = std::move(on_start_failure);
  g_previous_handler = qInstallMessageHandler(message_handler);
  register_app_scheme();
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  impl_->app = std::make_unique<QApplication>(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Quarn Launcher"));
  QApplication::setOrganizationDomain(QString::fromLatin1(kIdentifier));
  // Qt's own settings (the file dialogs keep their last folder and history there) go to the data
  // folder rather than XDG_CONFIG_HOME/QtProject.conf, so that the launcher writes nothing beside it.
  const QString settings = QString::fromStdString(platform::resolve_data_dir().native());
  for (const QSettings::Format format : {QSettings::NativeFormat, QSettings::IniFormat})
    QSettings::setPath(format, QSettings::UserScope, settings);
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

void Shell::set_window_command_pause(std::chrono::milliseconds pause) {
  impl_->window_command_pause = pause;
}

Result<void> Shell::build(AppContext context) {
  auto& d = *impl_;
  d.context = std::move(context);
  if (!d.context.assets || !d.context.assets->find("/index.html"))
    return fail("la página principal no está en el conjunto de recursos");
  if (!d.dialog_plugin || !d.opener_plugin) return fail("faltan los complementos de diálogo y apertura");

  // From here on the page's storage is at stake: every end of the launcher writes it out first.
  d.install_end();
  d.make_web_profile();
  const std::optional<QPoint> centred = d.make_window();
  AppPage& page = d.make_page();
  d.connect_bridge(page);

  if (centred) d.window->move(*centred);
  d.view->setUrl(QUrl(QStringLiteral("%1://%2/%3")
                          .arg(QLatin1String(kAppScheme), QLatin1String(kAppHost),
                               QString::fromStdString(d.context.main_window.url))));
  d.window->show();
  return {};
}

namespace {

// The web engine makes a named profile first in its default place, Qt's application data location
// (XDG_DATA_HOME/<organisation>/<application>) plus QtWebEngine/<name>, and writes its preferences
// there before any other path can be given to it. While the profile is made, the application is
// named so that this location is the data folder itself; its own name is given back at once, before
// any window exists. Where Qt's location is not the data folder's parent (start-up sees to it that
// it is, app::run_app) the default place stays, and a line on standard error says so.
QWebEngineProfile* make_profile_in(const std::filesystem::path& data_dir, QObject* parent) {
  const QString organisation = QCoreApplication::organizationName();
  const QString application = QCoreApplication::applicationName();
  const std::filesystem::path generic =
      QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation).toStdString();
  const bool reachable = (generic / data_dir.filename()).lexically_normal() == data_dir.lexically_normal();
  if (reachable) {
    QCoreApplication::setOrganizationName(QString());
    QCoreApplication::setApplicationName(QString::fromStdString(data_dir.filename().native()));
  } else {
    std::cerr << "El motor web guarda sus preferencias en su carpeta por defecto, bajo " << generic.native()
              << ": la carpeta de datos no está allí." << std::endl;
  }
  auto* profile = new QWebEngineProfile(QStringLiteral("quarn"), parent);
  QCoreApplication::setOrganizationName(organisation);
  QCoreApplication::setApplicationName(application);
  return profile;
}

}  // namespace

// A named profile with storage under the data directory, so local storage survives restarts; the
// app's scheme served from the assets, no download, and the bridge's client in every page.
void Shell::Impl::make_web_profile() {
  const std::filesystem::path data_dir = platform::resolve_data_dir();
  profile = make_profile_in(data_dir, app.get());
  const QString storage = QString::fromStdString(page_storage_dir().native());
  profile->setPersistentStoragePath(storage);
  profile->setCachePath(storage + QStringLiteral("/cache"));
  profile->setHttpCacheType(QWebEngineProfile::MemoryHttpCache);
  profile->setSpellCheckEnabled(false);
  profile->installUrlSchemeHandler(kAppScheme, new SchemeHandler(*context.assets, context.csp, profile));
  QObject::connect(profile, &QWebEngineProfile::downloadRequested,
                   [](QWebEngineDownloadRequest* request) { request->cancel(); });

  QWebEngineScript client;
  client.setName(QStringLiteral("quarn-bridge"));
  client.setSourceCode(bootstrap_script());
  client.setInjectionPoint(QWebEngineScript::DocumentCreation);
  client.setWorldId(QWebEngineScript::MainWorld);
  client.setRunsOnSubFrames(false);
  profile->scripts()->insert(client);
}

std::optional<QPoint> Shell::Impl::make_window() {
  const WindowConfig& cfg = context.main_window;
  window = new MainWindow();
  window->setObjectName(QString::fromStdString(cfg.label));
  window->setWindowTitle(QString::fromStdString(cfg.title));
  window->setWindowIcon(QIcon(QString::fromStdString(context.window_icon_resource)));
  window->setMinimumSize(cfg.min_width, cfg.min_height);
  // On a screen smaller than the window (a 1366 x 768 laptop), it opens at the screen's size.
  const QScreen* screen = QGuiApplication::primaryScreen();
  const QRect area = screen ? screen->availableGeometry() : QRect(0, 0, cfg.width, cfg.height);
  const ScreenRect placed = initial_window_rect(cfg, {area.x(), area.y(), area.width(), area.height()});
  window->resize(placed.width, placed.height);
  QPalette palette = window->palette();
  palette.setColor(QPalette::Window, background_colour(cfg));
  window->setPalette(palette);
  window->setAutoFillBackground(true);
  if (screen && cfg.center) return QPoint(placed.x, placed.y);
  return std::nullopt;
}

// The web view in the window and its page, which shows the app's own origin only.
AppPage& Shell::Impl::make_page() {
  view = new QWebEngineView(window);
  auto* page = new AppPage(profile, view);
  page->setBackgroundColor(background_colour(context.main_window));
  view->setPage(page);
  view->setContextMenuPolicy(Qt::NoContextMenu);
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
  window->set_view(view);
  return *page;
}

// The bridge on the page's web channel, the handle commands emit through, and the window's
// hooks: its size told to the page, its memory given back while it is not seen.
void Shell::Impl::connect_bridge(AppPage& page) {
  bridge = new Bridge(context, dispatcher, handle, states, *window, page);
  bridge->setParent(window);
  bridge->set_window_command_pause(window_command_pause);
  channel = new QWebChannel(&page);
  channel->registerObject(QStringLiteral("quarn"), bridge);
  page.setWebChannel(channel, QWebEngineScript::MainWorld);
  handle.attach(bridge, window);
  QObject::connect(window, &QObject::destroyed, [this] {
    handle.detach();
    window = nullptr;
  });
  window->on_resized = [bridge = bridge](int w, int h, bool maximized) {
    bridge->emit_event("quarn://window-resized", {{"width", w}, {"height", h}, {"maximized", maximized}});
  };
  auto* memory = new MemoryReturner(window);
  window->on_seen = [memory](bool seen) {
    if (!seen) memory->return_now();
  };
}

bool Shell::Impl::save_page_storage() {
  handle.detach();
  if (view) delete view->page();
  delete profile;
  profile = nullptr;
  // The step takes some milliseconds; the limit only keeps a stuck web engine from holding the
  // process.
  return wait_until_local_storage_closed(page_storage_dir(), std::chrono::seconds(10));
}

void Shell::Impl::take_down() {
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  delete window;
  window = nullptr;
  app.reset();
}

void Shell::Impl::install_end() {
  EndSteps steps;
  steps.save = [this] { return save_page_storage(); };
  steps.take_down = [this] { take_down(); };
  steps.wait_for_save = [] {
    return wait_until_local_storage_closed(page_storage_dir(), std::chrono::seconds(10));
  };
  steps.to_main_thread = [](std::function<void()> work) {
    if (QCoreApplication* instance = QCoreApplication::instance())
      QMetaObject::invokeMethod(instance, std::move(work), Qt::QueuedConnection);
  };
  launcher_end::install(std::move(steps));
  new EndSignals([] { QCoreApplication::exit(0); }, app.get());
  // On X: the end of the connection, whichever way it comes, is one of the launcher's ends.
  const auto* x11 = app->nativeInterface<QNativeInterface::QX11Application>();
  if (x11 && x11->display()) watch_x_connection(x11->display());
}

void Shell::run() {
  g_start_failure = nullptr;
  launcher_end::event_loop_returned(QApplication::exec());
}

}  // namespace quarn::framework::qt
