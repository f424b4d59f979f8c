/*
 * Checks the verdict given on the display before Qt starts: whether one is named at all, whether
 * its name is well formed, whether a server listens there and whether it takes the connection. The
 * first tests work with fake listeners (unix sockets in a temporary folder, a TCP port on
 * loopback) and an environment handed in as a lookup function. Later ones take libxcb and a real
 * Xvfb as the measure, and are skipped where these are not installed. Some also run
 * scripts/check-display, so that script and launcher cannot drift apart. The last ones face a
 * server that drops every connection.
 */
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/display_check.h"
#include "platform/process.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"
#include "support/x_server.h"

namespace display_check_test {

namespace {

using quarn::app::EnvLookup;

// One environment and command line, and whether they must be refused. A variable absent from env
// is unset, which is not the same input as one set to the empty string.
struct DisplayCase {
  const char* what;
  std::map<std::string, std::string> env;
  std::vector<const char*> args;
  bool refused;
};

// Empty variables count as unset, for the displays and for the platform choice alike. The bare
// word "offscreen" is still refused because no -platform stands before it.
TEST(MissingDisplay, RefusedOnlyWhenNoDisplayServerAndNoOtherPlatform) {
  const std::vector<DisplayCase> cases = {
      {"nothing set", {}, {}, true},
      {"both empty", {{"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}}, {}, true},
      {"empty platform choice", {{"QT_QPA_PLATFORM", ""}}, {}, true},
      {"a platform value is not an option", {}, {"offscreen"}, true},
      {"X display", {{"DISPLAY", ":0"}}, {}, false},
      {"Wayland only", {{"WAYLAND_DISPLAY", "wayland-0"}}, {}, false},
      {"offscreen platform", {{"QT_QPA_PLATFORM", "offscreen"}}, {}, false},
      {"platform on the command line", {}, {"-platform", "offscreen"}, false},
      {"platform with two dashes", {}, {"--platform", "vnc"}, false},
  };
  for (const auto& c : cases) {
    // The program's name fills argv[0], so a case's own arguments begin at index 1 as in a real
    // start.
    std::vector<const char*> argv = {"quarn-launcher"};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    const auto message = quarn::app::missing_display_message(
        static_cast<int>(argv.size()), argv.data(), [&](const char* name) -> const char* {
          // Answers as getenv does, with null for an unset variable; the pointer it returns stays
          // valid because the case outlives the call.
          const auto it = c.env.find(name);
          return it == c.env.end() ? nullptr : it->second.c_str();
        });
    EXPECT_EQ(message.has_value(), c.refused) << c.what;
  }
}

TEST(MissingDisplay, MessageNamesTheVariablesAndXvfbRun) {
  const char* argv[] = {"quarn-launcher"};
  const auto message = quarn::app::missing_display_message(1, argv, [](const char*) { return nullptr; });
  ASSERT_TRUE(message);
  // With a start position of 0, rfind can match nowhere but at the front, so 0 means that the
  // message begins with this prefix.
  EXPECT_EQ(message->rfind("Error al iniciar Quarn Launcher: ", 0), 0u) << *message;
  for (const char* word : {"DISPLAY", "WAYLAND_DISPLAY", "xvfb-run"})
    EXPECT_NE(message->find(word), std::string::npos) << word;
}

// A socket where an X server would listen: in the abstract namespace or as a file, listening or
// left behind by a server that is gone (bound, never listening).
class XSocket {
 public:
  // Stale binds a file as File does but does not listen, so the file is there and a connection to
  // it is refused all the same.
  enum class Kind { Abstract, File, Stale };
  XSocket(const std::filesystem::path& path, Kind kind) {
    fd_ = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un sa{};
    sa.sun_family = AF_UNIX;
    const std::string name = path.string();
    // An abstract name follows a leading zero byte, which sa{} has already put in sun_path[0], so
    // the name is copied one place further on; a file's path starts at 0.
    const std::size_t offset = kind == Kind::Abstract ? 1 : 0;
    std::memcpy(sa.sun_path + offset, name.data(), name.size());
    // Each byte within this length belongs to an abstract name, so it must end with the name: the
    // whole struct would bind a different name, padded with zeros. An abstract name of 10 bytes
    // gives 2 + 1 + 10 = 13 on Linux, where the path starts at byte 2.
    const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + offset + name.size());
    EXPECT_EQ(::bind(fd_, reinterpret_cast<const sockaddr*>(&sa), length), 0) << std::strerror(errno);
    // Nobody accepts: the backlog holds every probe of a test, beyond it a connection would wait.
    if (kind != Kind::Stale) {
      EXPECT_EQ(::listen(fd_, 64), 0);
    }
  }
  // Closing gives an abstract name free; a socket file stays in its folder.
  ~XSocket() { ::close(fd_); }

 private:
  int fd_ = -1;
};

// A TCP listener on loopback; its display number is its port less 6000.
class XPort {
 public:
  XPort() {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The port was left at 0, so the kernel picks a free one, which getsockname reads back below.
    EXPECT_EQ(::bind(fd_, reinterpret_cast<const sockaddr*>(&sa), sizeof sa), 0);
    EXPECT_EQ(::listen(fd_, 64), 0);  // room for every probe, as above
    socklen_t size = sizeof sa;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&sa), &size);
    // A port of 40000 gives display 34000, and a client adding 6000 to that comes back to the same
    // port.
    display_ = ntohs(sa.sin_port) - 6000;
  }
  ~XPort() { close(); }
  // Lets a test end the listener early; setting fd_ to -1 keeps the destructor from closing the
  // descriptor a second time.
  void close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }
  int display() const { return display_; }

 private:
  int fd_ = -1;
  int display_ = 0;
};

TEST(UnreachableDisplay, OnlyADisplayWhereAServerListensIsReachable) {
  quarn::test::TempDir folder;
  // Displays 71 to 73 have one kind of socket each in this folder, which is handed to the check in
  // place of the X servers' own; 74 has none.
  const XSocket abstract(folder / "X71", XSocket::Kind::Abstract);
  const XSocket file(folder / "X72", XSocket::Kind::File);
  const XSocket stale(folder / "X73", XSocket::Kind::Stale);
  XPort port;
  const std::string tcp = std::to_string(port.display());
  // A bare ":N" without a live socket goes on to TCP, as the row with the port's own number shows,
  // so ":73" and ":74" count on nobody listening on ports 6073 and 6074 of this machine.
  const struct {
    std::string name;
    bool reachable;
  } cases[] = {
      {":71", true},
      {":71.0", true},
      {"unix:71", true},
      {"unix/:71", true},
      {":72", true},
      {":73", false},  // a socket file its server left behind
      {":74", false},  // nothing at all
      {"127.0.0.1:" + tcp, true},
      {"localhost:" + tcp + ".0", true},
      {"tcp/127.0.0.1:" + tcp, true},
      {":" + tcp, true},  // no socket: this machine's TCP port
      {"unix/elsewhere:71", true},
      {":+71", true},
      // The X library refuses these whatever listens: a socket path reads as a protocol of its
      // own, the TCP protocols need a host, "unix:N" never goes to TCP.
      {"/nonexistent/sock:0", false},
      {(folder / "X71").string() + ":71", false},
      {"/:71", false},
      {"/private/tmp/launch-x/org.xquartz:0", false},
      {"decnet/host:0", false},
      {"tcp/:71", false},
      {"inet/unix:71", false},
      {"unix:" + tcp, false},
      {(folder / "X71").string(), false},  // no display number
  };
  for (const auto& c : cases)
    EXPECT_EQ(quarn::app::x_display_reachable(c.name, folder.path()), c.reachable) << c.name;
  // The same name that was reachable above must fail once the listener is gone, which shows that
  // the answer came from the connection and not from the form of the name.
  port.close();
  EXPECT_FALSE(quarn::app::x_display_reachable("127.0.0.1:" + tcp, folder.path())) << "nobody on the port";
}

// 6000 + N beyond the last port: no display there, however the number would wrap round onto a
// port where a server listens (the X library would reach that one), and scripts/run says the same.
TEST(UnreachableDisplay, ADisplayNumberWhosePortDoesNotFitIsNoDisplay) {
  quarn::test::TempDir folder;
  XPort port;
  // With the listener on port 40000 its display is 34000 and this one 99536: 6000 + 99536 =
  // 105536, which cut to 16 bits is 40000 again.
  const std::string wrapped = std::to_string(port.display() + 65536L);
  // The script sees this process's environment, where a platform or a Wayland display of the
  // machine could decide the verdict instead of DISPLAY.
  const quarn::test::ScopedEnv no_platform("QT_QPA_PLATFORM", std::nullopt);
  const quarn::test::ScopedEnv no_wayland("WAYLAND_DISPLAY", std::nullopt);
  // The fixed numbers sit at the edges: 59536 is the first whose port, 65536, does not fit;
  // 2147483647 plus 6000 overflows a 32-bit int; the next two are the largest values of 32 and 64
  // unsigned bits. The last name, 2^32 above the real display, would turn into it if cut to 32
  // bits.
  for (const std::string& name :
       {":" + wrapped, "127.0.0.1:" + wrapped, "tcp/localhost:" + wrapped + ".0", std::string(":2147483647"),
        std::string("localhost:2147483647"), std::string("127.0.0.1:4294967295"),
        std::string("127.0.0.1:18446744073709551615"), std::string("127.0.0.1:59536"),
        "127.0.0.1:" + std::to_string(4294967296L + port.display())}) {
    EXPECT_FALSE(quarn::app::x_display_reachable(name, folder.path())) << name;
    const quarn::test::ScopedEnv display("DISPLAY", name);
    const auto script = quarn::platform::run_process(QUARN_SOURCE_DIR "/scripts/check-display", {});
    ASSERT_TRUE(script) << script.error();
    // Exit code 1 is the script's refusal, so any other failure of the script fails the test as
    // well.
    EXPECT_EQ(script->exit_code, 1) << "scripts/check-display, «" << name << "»: " << script->err;
  }
  // The port itself, named by its own number, is reached.
  EXPECT_TRUE(quarn::app::x_display_reachable("127.0.0.1:" + std::to_string(port.display()), folder.path()));
}

TEST(UnreachableDisplay, AMalformedXDisplayNameIsToldApart) {
  // Only the form is judged here, whether or not anything listens. What follows the last colon
  // must be a number, with a screen number after it if there is a dot: "/tmp/x:0" passes, while
  // "/a:0/b" fails because "0/b" is no number.
  const struct {
    const char* name;
    bool valid;
  } cases[] = {
      {":0", true},       {":0.1", true},
      {"unix:2", true},   {"localhost:10.0", true},
      {"[::1]:3", true},  {"tcp/host:0", true},
      {"/tmp/x:0", true}, {"bogus", false},
      {":0x", false},     {":", false},
      {":0.", false},     {":0.x", false},
      {"host:", false},   {"/tmp/.X11-unix/X0", false},
      {"/a:0/b", false},
  };
  for (const auto& c : cases) EXPECT_EQ(quarn::app::x_display_name_valid(c.name), c.valid) << c.name;
}

TEST(UnreachableDisplay, SaidOnlyWhenTheWindowHasNoDisplayThatAnswers) {
  quarn::test::TempDir folder;
  const std::string runtime = folder.path().string();
  // The cast of the table below: X display :81 answers, :89 has no socket, and :91 and :92 are
  // played by connect_x. Of the Wayland names, wayland-0 has a listener in this folder, which also
  // serves as the runtime folder, and wayland-9 has none.
  const XSocket live(folder / "X81", XSocket::Kind::Abstract);
  const XSocket compositor(folder / "wayland-0", XSocket::Kind::File);
  const std::string advice =
      "Comprueba que la sesión gráfica sigue abierta o, en un equipo sin pantalla, ábrelo con xvfb-run "
      "delante "
      "de la orden (por ejemplo: xvfb-run -a scripts/run).";
  const auto silent_x_at = [&](const std::string& name) {
    return "Error al iniciar Quarn Launcher: no se puede conectar con la pantalla «" + name +
           "» (DISPLAY): no hay ningún servidor X que responda allí. " + advice;
  };
  const std::string silent_x = silent_x_at(":89");
  // The argument tells which authorisation file was read: the one in XAUTHORITY if that is set,
  // else .Xauthority in HOME. An empty XAUTHORITY means none was read, and with neither variable
  // the message leaves the part out.
  const auto refused_x = [&](const std::string& file_said) {
    return "Error al iniciar Quarn Launcher: el servidor X de la pantalla «:91» (DISPLAY) rechazó la "
           "conexión: "
           "«Authorization required, but no authorization protocol specified». Comprueba que XAUTHORITY "
           "nombra "
           "el archivo de autorización de esa pantalla" +
           file_said + " o que su servidor admite a este usuario (xhost).";
  };
  const auto malformed_x = [&](const std::string& name) {
    return "Error al iniciar Quarn Launcher: el nombre de pantalla «" + name +
           "» (DISPLAY) no es válido: una pantalla X se escribe «:0», «:0.0» o «equipo:0». " + advice;
  };
  const std::string silent_wayland =
      "Error al iniciar Quarn Launcher: no se puede conectar con la pantalla Wayland «wayland-9» "
      "(WAYLAND_DISPLAY): no hay ningún compositor que responda allí. " +
      advice;
  // The rows fix the order of precedence. One display that answers, X or Wayland, is enough to say
  // nothing; when both fail, the X display is the one reported. A chosen platform narrows this
  // down to its own display, and -platform on the command line wins over QT_QPA_PLATFORM. With no
  // display named the verdict stays silent, as missing_display_message covers that case.
  const struct {
    const char* what;
    std::map<std::string, std::string> env;
    std::vector<const char*> args;
    std::string said;  // empty: nothing said, Qt goes on
  } cases[] = {
      {"a display nobody serves", {{"DISPLAY", ":89"}}, {}, silent_x},
      {"the xcb platform chosen", {{"DISPLAY", ":89"}, {"QT_QPA_PLATFORM", "xcb"}}, {}, silent_x},
      {"a display that answers", {{"DISPLAY", ":81"}}, {}, ""},
      {"a server that refuses this user",
       {{"DISPLAY", ":91"}, {"XAUTHORITY", "/home/ana/.Xauthority-x1"}},
       {},
       refused_x(" (se leyó «/home/ana/.Xauthority-x1»)")},
      {"… with the authorisation file in the home folder",
       {{"DISPLAY", ":91"}, {"HOME", "/home/ana"}},
       {},
       refused_x(" (se leyó «/home/ana/.Xauthority», pues XAUTHORITY no está definida)")},
      {"… with the home folder the root",
       {{"DISPLAY", ":91"}, {"HOME", "/"}},
       {},
       refused_x(" (se leyó «/.Xauthority», pues XAUTHORITY no está definida)")},
      {"… with XAUTHORITY empty",
       {{"DISPLAY", ":91"}, {"XAUTHORITY", ""}, {"HOME", "/home/ana"}},
       {},
       refused_x(" (XAUTHORITY está vacía, así que no se leyó ninguno)")},
      {"… with neither", {{"DISPLAY", ":91"}}, {}, refused_x("")},
      {"a server that drops every connection",
       {{"DISPLAY", ":92"}},
       {},
       "Error al iniciar Quarn Launcher: no se puede conectar con la pantalla «:92» (DISPLAY): su servidor X "
       "cerró cada conexión sin responder. " +
           advice},
      {"a refusing server beside a Wayland display that answers",
       {{"DISPLAY", ":91"}, {"WAYLAND_DISPLAY", "wayland-0"}, {"XDG_RUNTIME_DIR", runtime}},
       {},
       ""},
      {"no display at all (said otherwise)", {}, {}, ""},
      {"a malformed name", {{"DISPLAY", "bogus"}}, {}, malformed_x("bogus")},
      {"a malformed number", {{"DISPLAY", ":0x"}}, {}, malformed_x(":0x")},
      {"a socket path", {{"DISPLAY", "/nonexistent/sock:0"}}, {}, silent_x_at("/nonexistent/sock:0")},
      {"a socket path without a number",
       {{"DISPLAY", "/tmp/.X11-unix/X81"}},
       {},
       malformed_x("/tmp/.X11-unix/X81")},
      {"a malformed name beside a silent Wayland display",
       {{"DISPLAY", "bogus"}, {"WAYLAND_DISPLAY", "wayland-9"}},
       {},
       malformed_x("bogus")},
      {"a Wayland display that answers beside it",
       {{"DISPLAY", ":89"}, {"WAYLAND_DISPLAY", "wayland-0"}, {"XDG_RUNTIME_DIR", runtime}},
       {},
       ""},
      {"a Wayland display by its path", {{"WAYLAND_DISPLAY", runtime + "/wayland-0"}}, {}, ""},
      {"a silent Wayland display beside a silent X display",
       {{"DISPLAY", ":89"}, {"WAYLAND_DISPLAY", "wayland-9"}, {"XDG_RUNTIME_DIR", runtime}},
       {},
       silent_x},
      {"a silent Wayland display alone",
       {{"WAYLAND_DISPLAY", "wayland-9"}, {"XDG_RUNTIME_DIR", runtime}},
       {},
       silent_wayland},
      {"a Wayland display without a runtime folder", {{"WAYLAND_DISPLAY", "wayland-9"}}, {}, silent_wayland},
      {"a silent Wayland display beside an X display that answers",
       {{"DISPLAY", ":81"}, {"WAYLAND_DISPLAY", "wayland-9"}},
       {},
       ""},
      {"the wayland platform chosen",
       {{"DISPLAY", ":81"}, {"WAYLAND_DISPLAY", "wayland-9"}, {"QT_QPA_PLATFORM", "wayland"}},
       {},
       silent_wayland},
      {"another platform", {{"DISPLAY", ":89"}, {"QT_QPA_PLATFORM", "offscreen"}}, {}, ""},
      {"another platform on the command line", {{"DISPLAY", ":89"}}, {"-platform", "offscreen"}, ""},
      {"xcb on the command line",
       {{"DISPLAY", ":89"}, {"QT_QPA_PLATFORM", "offscreen"}},
       {"-platform", "xcb"},
       silent_x},
  };
  // The fake sockets stand for servers that accept; ":91" and ":92" for ones that answer otherwise.
  std::vector<std::string> asked;
  // Stands in for the real connection attempt, so that refusals and drops need no X server, and
  // notes each name it is asked for.
  const quarn::app::XConnector connect_x = [&](std::string_view name) {
    asked.emplace_back(name);
    using Kind = quarn::app::XAnswer::Kind;
    if (name == ":91")
      return quarn::app::XAnswer{
          Kind::Refused, "Authorization required, but no authorization protocol specified", {}};
    if (name == ":92") return quarn::app::XAnswer{Kind::Dropped, {}, {}};
    // Other names are judged by the fake sockets: ":81" finds the listener in the folder and ":89"
    // finds nothing.
    return quarn::app::XAnswer{
        quarn::app::x_display_reachable(name, folder.path()) ? Kind::Connected : Kind::Silent, {}, {}};
  };
  for (const auto& c : cases) {
    std::vector<const char*> argv = {"quarn-launcher"};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    const auto verdict = quarn::app::check_display_server(
        static_cast<int>(argv.size()), argv.data(),
        [&](const char* name) -> const char* {
          const auto it = c.env.find(name);
          return it == c.env.end() ? nullptr : it->second.c_str();
        },
        connect_x);
    // No refusal reads as the empty string, which is how the table writes a start that may go on.
    EXPECT_EQ(verdict.refusal.value_or(""), c.said) << c.what;
  }
  // A display named on the command line is the one Qt opens.
  asked.clear();
  // DISPLAY names :81, which answers, so a refusal can only come from the -display option being
  // taken instead.
  const char* argv[] = {"quarn-launcher", "-display", ":88"};
  const auto named = quarn::app::check_display_server(
      3, argv,
      [](const char* name) -> const char* { return std::string_view(name) == "DISPLAY" ? ":81" : nullptr; },
      connect_x);
  ASSERT_TRUE(named.refusal);
  EXPECT_NE(named.refusal->find("«:88» (-display)"), std::string::npos) << *named.refusal;
  // Exactly one name asked: the display in DISPLAY was not tried as a second choice.
  EXPECT_EQ(asked, std::vector<std::string>{":88"});
}

// The X library itself (libxcb, which Xlib and Qt's xcb platform go through), loaded at run time:
// the check before Qt starts must read a display name as it does.
class XLibrary {
 public:
  // Where the library is missing the handle is null, the constructor stops and the function
  // pointers keep their null defaults, which loaded() reports.
  XLibrary() : handle_(::dlopen("libxcb.so.1", RTLD_NOW | RTLD_LOCAL)) {
    if (!handle_) return;
    parse_ =
        reinterpret_cast<int (*)(const char*, char**, int*, int*)>(::dlsym(handle_, "xcb_parse_display"));
    connect_ = reinterpret_cast<void* (*)(const char*, int*)>(::dlsym(handle_, "xcb_connect"));
    has_error_ = reinterpret_cast<int (*)(void*)>(::dlsym(handle_, "xcb_connection_has_error"));
    disconnect_ = reinterpret_cast<void (*)(void*)>(::dlsym(handle_, "xcb_disconnect"));
  }
  ~XLibrary() {
    if (handle_) ::dlclose(handle_);
  }
  // A copy would close the same handle a second time.
  XLibrary(const XLibrary&) = delete;
  XLibrary& operator=(const XLibrary&) = delete;

  // All four must have been found, since dlsym gives null for a missing symbol; the other methods
  // call through these pointers unchecked, so ask this first.
  bool loaded() const { return parse_ && connect_ && has_error_ && disconnect_; }
  bool parses(const std::string& name) const {
    char* host = nullptr;
    int display = 0, screen = 0;
    const int ok = parse_(name.c_str(), &host, &display, &screen);
    // The library allocates the host with malloc and leaves it to the caller; after a failed parse
    // host may still be null, which free accepts.
    std::free(host);
    return ok != 0;
  }
  // A connection, or null when the library could not make one.
  void* open(const std::string& name) const {
    // xcb_connect does not return null on failure but a connection in an error state, so the error
    // has to be asked for, and even a failed connection must be handed to xcb_disconnect to be
    // released.
    void* c = connect_(name.c_str(), nullptr);
    if (has_error_(c) == 0) return c;
    disconnect_(c);
    return nullptr;
  }
  // For connections that open() returned; a null must not be passed on.
  void close(void* c) const { disconnect_(c); }

 private:
  void* handle_;
  int (*parse_)(const char*, char**, int*, int*) = nullptr;
  void* (*connect_)(const char*, int*) = nullptr;
  int (*has_error_)(void*) = nullptr;
  void (*disconnect_)(void*) = nullptr;
};

TEST(XDisplayName, ReadAsTheXLibraryReadsIt) {
  const XLibrary x;
  if (!x.loaded()) GTEST_SKIP() << "libxcb.so.1 is not installed";
  // No expected answers are written down, because the library's own is the measure: odd names such
  // as ": 1", ":+1" or "host::0" may go either way as long as both agree.
  for (const std::string name : {":0",
                                 ":0.1",
                                 "unix:2",
                                 "unix/:3",
                                 "localhost:10.0",
                                 "[::1]:3",
                                 "tcp/host:0",
                                 "/tmp/x:0",
                                 "/nonexistent/sock:0",
                                 "/private/tmp/launch-x/org.xquartz:0",
                                 "/:0",
                                 "a/b/c:1",
                                 ":+1",
                                 ": 1",
                                 ":01",
                                 "host::0",
                                 "bogus",
                                 ":0x",
                                 ":",
                                 ":0.",
                                 ":0.x",
                                 ":1 ",
                                 "host:",
                                 "/tmp/.X11-unix/X0",
                                 "/a:0/b",
                                 "/",
                                 "tcp/"})
    EXPECT_EQ(quarn::app::x_display_name_valid(name), x.parses(name)) << "«" << name << "»";
}

using quarn::test::XServer;

TEST(XDisplayName, ReachableExactlyWhereTheXLibraryConnects) {
  const XLibrary x;
  if (!x.loaded()) GTEST_SKIP() << "libxcb.so.1 is not installed";
  const XServer server;
  if (!server.found()) GTEST_SKIP() << "Xvfb is not installed";
  ASSERT_FALSE(server.number().empty()) << "Xvfb did not come up";
  const std::string n = server.number();
  // Xvfb starts afresh when its last client leaves, refusing connections meanwhile: one stays.
  void* held = x.open(":" + n);
  const quarn::test::ScopedEnv no_platform("QT_QPA_PLATFORM", std::nullopt);
  const quarn::test::ScopedEnv no_wayland("WAYLAND_DISPLAY", std::nullopt);
  // Stops here if the holding connection failed: without it the server could be starting afresh
  // during any of the comparisons below, and the two answers could differ by chance.
  ASSERT_NE(held, nullptr);
  // The real folder of the X servers' sockets, as Xvfb listens there and the check is called below
  // without a folder of its own.
  const std::string folder = quarn::app::kXSocketFolder;
  for (const std::string& name : std::vector<std::string>{
           ":" + n, ":" + n + ".0", "unix:" + n, "unix/:" + n, "unix/unix:" + n, "unix/elsewhere:" + n,
           ":+" + n, ": " + n, "/:" + n, folder + "/X" + n, folder + "/X" + n + ":" + n, folder + "/:" + n,
           "/nonexistent/sock:" + n, "/nonexistent/sock:0", "tcp/:" + n, "inet/unix:" + n, "decnet/host:" + n,
           "localhost:" + n, "tcp/localhost:" + n}) {
    void* c = x.open(name);
    // The library is asked first and its success is the expected value, so each name is checked in
    // both directions: reachable where it connects, unreachable where it does not.
    EXPECT_EQ(quarn::app::x_display_reachable(name), c != nullptr) << "«" << name << "»";
    if (c) x.close(c);
    // scripts/run says the same before anything is built
    const quarn::test::ScopedEnv display("DISPLAY", name);
    const auto script = quarn::platform::run_process(QUARN_SOURCE_DIR "/scripts/check-display", {});
    ASSERT_TRUE(script) << script.error();
    EXPECT_EQ(script->exit_code == 0, c != nullptr)
        << "scripts/check-display, «" << name << "»: " << script->err;
  }
  // Released last, since the server may start afresh as soon as this client leaves.
  x.close(held);
}

// Whether a connection made by the X library still serves: one request and its reply.
bool serves(const std::string& name, xcb_connection_t* c) {
  // A connection already in error gives false without a failure of its own, which leaves the
  // report to the caller's EXPECT_TRUE.
  if (xcb_connection_has_error(c) != 0) return false;
  // Waiting for the reply forces a full round trip, which a connection that merely looked open
  // would not survive. Replies come from malloc, hence free as the deleter.
  const std::unique_ptr<xcb_get_input_focus_reply_t, decltype(&std::free)> reply(
      xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr), &std::free);
  // The part after || runs only when no reply came: it records the failure with the display's name
  // and then yields false through the comma.
  return reply != nullptr || (ADD_FAILURE() << name << ": the connection was dropped", false);
}

// The window's start on an X server with no other client: the check's own connection, then Qt's
// right after it, then the check lets go. Each round ends with the server left alone, so that the
// next check meets it starting afresh.
TEST(XClient, ALoneXServerTakesTheWindowsConnectionRightAfterTheCheck) {
  // Unlike the comparison with the library above, no client is held open here: a server without
  // other clients is the very case under test.
  const XServer server;
  if (!server.found()) GTEST_SKIP() << "Xvfb is not installed";
  ASSERT_FALSE(server.number().empty()) << "Xvfb did not come up";
  const std::string name = ":" + server.number();
  const std::map<std::string, std::string> env = {{"DISPLAY", name}, {"QT_QPA_PLATFORM", "xcb"}};
  const EnvLookup lookup = [&](const char* variable) -> const char* {
    const auto it = env.find(variable);
    return it == env.end() ? nullptr : it->second.c_str();
  };
  const char* argv[] = {"quarn-launcher"};
  // Whether a connection meets the server while it starts afresh is a matter of timing, so the
  // sequence is repeated.
  for (int round = 0; round < 30; ++round) {
    auto verdict = quarn::app::check_display_server(1, argv, lookup);
    ASSERT_FALSE(verdict.refusal) << "round " << round << ": " << *verdict.refusal;
    // The verdict carries the check's connection out to the caller, and while it is open the
    // server still has a client and does not start afresh.
    ASSERT_TRUE(verdict.x_server.open());
    // The order of these two lines is the point: the window connects while the check's connection
    // is still open. Closing first would leave the server with no client for a moment, and it
    // could drop the window's connection as it starts over.
    xcb_connection_t* window = xcb_connect(name.c_str(), nullptr);
    verdict.x_server.close();
    EXPECT_TRUE(serves(name, window)) << "round " << round;
    // The last client leaves here, so the next round's check meets a server that is starting over.
    xcb_disconnect(window);
  }
}

// The authorisation file Xvfb is started with (-auth) and those the client reads: one cookie for
// any display.
void write_authority(const std::filesystem::path& file, const std::string& cookie) {
  std::string bytes;
  // Writes one field as the format wants it: a length of two bytes, the high one first, and then
  // the bytes. The 18 characters of the protocol's name get the length bytes 00 12 in hex, and an
  // empty field is just 00 00.
  const auto field = [&](const std::string& value) {
    bytes += static_cast<char>(value.size() >> 8);
    bytes += static_cast<char>(value.size() & 0xFF);
    bytes += value;
  };
  bytes += "\xFF\xFF";  // any family
  field("");            // any address
  field("");            // any display
  field("MIT-MAGIC-COOKIE-1");
  field(cookie);
  // The stream is a temporary that closes at the end of this statement, so the file is complete
  // before a server or client reads it. With a cookie of 16 characters it has 2 + 2 + 2 + 20 + 18
  // = 44 bytes.
  std::ofstream(file, std::ios::binary) << bytes;
}

TEST(XClient, AServerThatTurnsTheUserAwayIsSaidSoInItsOwnWords) {
  quarn::test::TempDir folder;
  // Two files alike but for the cookie, so that the second is refused for its value and not for
  // its form.
  write_authority(folder / "server", "0123456789abcdef");
  write_authority(folder / "other", "fedcba9876543210");
  const XServer server({"-auth", (folder / "server").string()});
  if (!server.found()) GTEST_SKIP() << "Xvfb is not installed";
  ASSERT_FALSE(server.number().empty()) << "Xvfb did not come up";
  const std::string name = ":" + server.number();
  const quarn::test::ScopedEnv display("DISPLAY", name);
  const quarn::test::ScopedEnv no_platform("QT_QPA_PLATFORM", std::nullopt);
  const quarn::test::ScopedEnv no_wayland("WAYLAND_DISPLAY", std::nullopt);
  const auto refused = [&](const std::string& file, const std::string& words) {
    return "Error al iniciar Quarn Launcher: el servidor X de la pantalla «" + name +
           "» (DISPLAY) rechazó la conexión: «" + words +
           "». Comprueba que XAUTHORITY nombra el archivo de autorización de esa pantalla (se leyó «" + file +
           "») o que su servidor admite a este usuario (xhost).";
  };
  // Three ways to come to the server: with its own cookie, with a file that was not written and so
  // offers none, and with the wrong cookie. The last two must be told apart in the server's own
  // words.
  const struct {
    std::string authority;
    std::string said;  // empty: connected
  } cases[] = {
      {(folder / "server").string(), ""},
      {(folder / "none").string(),
       refused((folder / "none").string(),
               "Authorization required, but no authorization protocol specified")},
      {(folder / "other").string(), refused((folder / "other").string(), "Invalid MIT-MAGIC-COOKIE-1 key")},
  };
  const char* argv[] = {"quarn-launcher"};
  for (const auto& c : cases) {
    // Set in the process itself, because the X library reads XAUTHORITY from there and not through
    // the lookup; getenv as the lookup below then makes the message name the file the library
    // used.
    const quarn::test::ScopedEnv authority("XAUTHORITY", c.authority);
    auto verdict = quarn::app::check_display_server(1, argv, [](const char* n) { return std::getenv(n); });
    EXPECT_EQ(verdict.refusal.value_or(""), c.said) << c.authority;
    // A connection is held exactly when nothing is refused.
    EXPECT_EQ(verdict.x_server.open(), c.said.empty()) << c.authority;
    verdict.x_server.close();
    // scripts/run says the same before anything is built
    const auto script = quarn::platform::run_process(QUARN_SOURCE_DIR "/scripts/check-display", {});
    ASSERT_TRUE(script) << script.error();
    EXPECT_EQ(script->exit_code, c.said.empty() ? 0 : 1) << c.authority;
    // The script must print the launcher's message word for word with a line end, and nothing when
    // the server lets the user in.
    EXPECT_EQ(script->err, c.said.empty() ? "" : c.said + "\n") << c.authority;
  }
}

// A socket in the X servers' place that takes each connection and closes it at once, answering
// nothing: as a server does while it starts afresh, here for good.
class DroppingServer {
 public:
  DroppingServer() {
    // a display number nobody uses, on an abstract socket (the X library tries that one first)
    const std::string folder = quarn::app::kXSocketFolder;
    // Starts between 6100 and 7099 depending on the process number, so that test processes running
    // at once seldom try the same display.
    int number = 6100 + static_cast<int>(::getpid() % 1000);
    for (;; ++number) {
      if (number >= 7200) return;  // no free display number: name() stays empty
      // Passes over a number that already answers, be it through a socket or through its TCP port.
      if (quarn::app::x_display_reachable(":" + std::to_string(number))) continue;
      const std::string path = folder + "/X" + std::to_string(number);
      sockaddr_un sa{};
      sa.sun_family = AF_UNIX;
      // An abstract name again: it begins at the second byte, after the zero that sa{} left there.
      std::memcpy(sa.sun_path + 1, path.data(), path.size());
      const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + path.size());
      // If the bind fails, for instance because another process has just taken the name, the loop
      // goes on to the next number.
      if (::bind(listener_.get(), reinterpret_cast<const sockaddr*>(&sa), length) == 0) break;
    }
    if (::listen(listener_.get(), 16) != 0) return;
    // Set only once the socket listens, so a name that is not empty can be connected to at once.
    name_ = ":" + std::to_string(number);
    dropper_ = std::thread([this] {
      while (!done_) {
        // The wait is cut into pieces of 50 ms so that the thread notices done_; a plain blocking
        // accept could keep the destructor's join waiting for good.
        pollfd p{listener_.get(), POLLIN, 0};
        if (::poll(&p, 1, 50) != 1) continue;
        // The accepted descriptor is closed at the end of this turn of the loop, which is the
        // drop: the client is connected and then cut off without a byte.
        const quarn::platform::UniqueFd client(::accept4(listener_.get(), nullptr, nullptr, SOCK_CLOEXEC));
        if (client) ++taken_;
      }
    });
  }
  ~DroppingServer() {
    // Tells the thread to stop and waits for it before the members it uses are destroyed. After an
    // early return of the constructor there is no thread, and joinable() is false.
    done_ = true;
    if (dropper_.joinable()) dropper_.join();
  }
  // ":N", or empty where no display number was free.
  const std::string& name() const { return name_; }
  // Connections taken and closed so far.
  int taken() const { return taken_; }

 private:
  quarn::platform::UniqueFd listener_{::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0)};
  std::string name_;
  // Shared between the thread and the test without a lock, hence atomic.
  std::atomic<int> taken_{0};
  std::atomic<bool> done_{false};
  std::thread dropper_;
};

TEST(XClient, AServerThatDropsEveryConnectionIsAskedAgainThenGivenUp) {
  const DroppingServer server;
  ASSERT_FALSE(server.name().empty()) << "no free display number";
  // The time limit bounds how long the check goes on asking, since this server would not recover
  // however long it waited.
  const auto answer = quarn::app::connect_x_display(server.name(), std::chrono::milliseconds(600));
  EXPECT_EQ(answer.kind, quarn::app::XAnswer::Kind::Dropped);
  EXPECT_FALSE(answer.connection.open());
  // each try is the plain connection held and the X library's own
  EXPECT_GE(server.taken(), 4) << "asked again";
}

TEST(XClient, AGreetingWrittenToAConnectionJustDroppedIsAnAnswerNotTheProcesssEnd) {
  // The X library checks that the socket can take its greeting, then writes it: a server that
  // drops the connection in between makes the write raise SIGPIPE, which ends a process by default.
  // The window is narrow, so the check meets such a server many times over.
  const DroppingServer server;
  ASSERT_FALSE(server.name().empty()) << "no free display number";
  constexpr int kTries = 2000;
  // The count tells a wrong answer from a right one; a process ended by the signal would not reach
  // the comparison below at all.
  int dropped = 0;
  for (int i = 0; i < kTries; ++i)
    if (quarn::app::connect_x_display(server.name(), std::chrono::milliseconds(0)).kind ==
        quarn::app::XAnswer::Kind::Dropped)
      ++dropped;
  // With no time allowed for asking again, each call must still make a try and report Dropped, not
  // Silent or Connected.
  EXPECT_EQ(dropped, kTries);
  // and the thread's signals are as they were: SIGPIPE neither left blocked nor pending
  sigset_t mask, pending;
  // With a null set nothing is changed and the current mask is just read.
  ASSERT_EQ(::pthread_sigmask(SIG_BLOCK, nullptr, &mask), 0);
  // sigismember gives 0 for a signal outside the set and -1 on error, so comparing with 0 rules
  // out both a blocked signal and a failed call.
  EXPECT_EQ(sigismember(&mask, SIGPIPE), 0);
  ASSERT_EQ(::sigpending(&pending), 0);
  // A SIGPIPE left pending would strike as soon as something unblocked it, far from the write that
  // caused it.
  EXPECT_EQ(sigismember(&pending, SIGPIPE), 0);
}

}  // namespace

}  // namespace display_check_test
