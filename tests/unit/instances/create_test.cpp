#include <gtest/gtest.h>

#include <sys/resource.h>

#include <chrono>
#include <csignal>
#include <set>
#include <thread>

#include "helpers.h"
#include "instances/create.h"
#include "instances/paths.h"
#include "instances/store.h"

namespace create_test {

using namespace quarn;
using namespace quarn::instances;
namespace fs = std::filesystem;

namespace {

const std::vector<std::string> kContent = {"datapacks", "mods", "resourcepacks", "saves", "shaderpacks"};

CreateInstancePayload payload(std::string version = "1.20.1") {
  CreateInstancePayload p;
  p.version = std::move(version);
  p.loader = Loader::Fabric;
  return p;
}

std::int64_t now_ms() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

std::vector<std::string> entries(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

TEST(CreateInstance, StoresANormalisedRecordWithItsFolders) {
  test::InstancesEnv env;
  CreateInstancePayload p = payload(" 1.20.1 ");
  p.name = "  ";
  p.loader_version = "recommended";
  p.memory_mb = 1024;
  p.jvm_args = " -Xss2M ";
  const auto before = now_ms();
  auto r = create_instance_on_disk(env.app, env.state, p);
  const auto after = now_ms();
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(r->name, "Fabric 1.20.1");
  EXPECT_EQ(r->version, "1.20.1");
  EXPECT_EQ(r->icon, "block:oak_planks");
  EXPECT_FALSE(r->loader_version.has_value());
  EXPECT_EQ(r->memory_mb, 1024u);
  EXPECT_EQ(r->jvm_args, "-Xss2M");
  EXPECT_FALSE(r->java_path.has_value());
  EXPECT_FALSE(r->last_played.has_value());
  EXPECT_FALSE(r->icon_data_url.has_value());
  EXPECT_FALSE(r->installed);
  EXPECT_GE(r->created_at, before);
  EXPECT_LE(r->created_at, after);
  ASSERT_TRUE(validate_instance_id(r->id).ok());

  const fs::path folder = env.root() / r->id;
  std::vector<std::string> expected = kContent;
  expected.push_back("instance.json");
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(entries(folder), expected);
  EXPECT_EQ(test::read_text(folder / "instance.json"), instance_file_text(*r));
}

TEST(CreateInstance, ChecksInOrderBeforeTouchingTheDisk) {
  struct Case {
    const char* label;
    std::function<void(CreateInstancePayload&)> change;
    std::string error;
  };
  const std::vector<Case> cases = {
      {"version first, memory also bad",
       [](auto& p) {
         p.version = std::string(61, '1');
         p.memory_mb = 10;
       },
       "La versión de Minecraft es obligatoria (máximo 60 caracteres)."},
      {"inner blank in version", [](auto& p) { p.version = "1.20 1"; },
       "La versión de Minecraft contiene caracteres no permitidos."},
      {"long icon even with a custom picture",
       [](auto& p) {
         p.icon = std::string(49, 'i');
         p.custom_icon_path = "/nonexistent.png";
         p.loader_version = "bad/version";
       },
       "Identificador de icono demasiado largo."},
      {"loader version before memory",
       [](auto& p) {
         p.loader_version = "bad/version";
         p.memory_mb = 65537;
       },
       "Versión de cargador de mods inválida."},
      {"memory 1023", [](auto& p) { p.memory_mb = 1023; },
       "La memoria por instancia debe estar entre 1024 MB y 65536 MB."},
      {"java path before jvm args",
       [](auto& p) {
         p.java_path = "a\nb";
         p.jvm_args = std::string(3000, 'x');
       },
       "La ruta de Java contiene caracteres inválidos."},
      {"jvm args", [](auto& p) { p.jvm_args = std::string(2049, 'x'); },
       "Los argumentos JVM son inválidos o demasiado largos."},
  };
  for (const auto& c : cases) {
    test::InstancesEnv env;
    CreateInstancePayload p = payload();
    c.change(p);
    // Holding the lock proves a refused request never waits for it.
    std::lock_guard held(env.state.instances_lock);
    auto r = create_instance_on_disk(env.app, env.state, p);
    ASSERT_FALSE(r.ok()) << c.label;
    EXPECT_EQ(r.error(), c.error) << c.label;
    EXPECT_FALSE(fs::exists(env.root())) << c.label;
  }
}

TEST(CreateInstance, NamesAndBoundaryValues) {
  test::InstancesEnv env;
  std::string eighty;
  for (int i = 0; i < 80; ++i) eighty += "é";
  struct Case {
    std::function<void(CreateInstancePayload&)> change;
    std::function<void(const Instance&)> check;
  };
  const std::vector<Case> cases = {
      {[&](auto& p) { p.name = eighty; }, [&](const Instance& i) { EXPECT_EQ(i.name, eighty); }},
      {[&](auto& p) { p.name = " " + eighty + "ü "; }, [&](const Instance& i) { EXPECT_EQ(i.name, eighty); }},
      {[](auto& p) { p.name = "a/b\nc"; }, [](const Instance& i) { EXPECT_EQ(i.name, "a/b\nc"); }},
      {[](auto& p) { p.memory_mb = 65536; }, [](const Instance& i) { EXPECT_EQ(i.memory_mb, 65536u); }},
      {[](auto& p) { p.loader_version = "Recommended"; },
       [](const Instance& i) { EXPECT_EQ(i.loader_version, "Recommended"); }},
      {[](auto& p) { p.loader_version = "0.16.9+build.1"; },
       [](const Instance& i) { EXPECT_EQ(i.loader_version, "0.16.9+build.1"); }},
      {[](auto& p) { p.version = std::string(60, '9'); },
       [](const Instance& i) { EXPECT_EQ(i.version, std::string(60, '9')); }},
  };
  for (const auto& c : cases) {
    CreateInstancePayload p = payload();
    c.change(p);
    auto r = create_instance_on_disk(env.app, env.state, p);
    ASSERT_TRUE(r.ok()) << r.error();
    c.check(*r);
  }
}

TEST(CreateInstance, CustomPictureLimits) {
  test::InstancesEnv env;
  const fs::path pictures = env.dir.path() / "pictures";
  const std::string png = test::make_image("png", 40, 30, 3, [](int x, int, int) { return x * 5; });
  test::write_file(pictures / "ok.png", png);
  test::write_file(pictures / "big.png", png + std::string(4'194'305 - png.size(), '\0'));
  test::write_file(pictures / "garbage.png", "not a picture");
  fs::create_directories(pictures / "folder.png");

  const char* not_valid = "La imagen seleccionada no es válida o supera los 4 MB.";
  struct Case {
    std::string path;
    std::string error_prefix;
  };
  const std::vector<Case> refused = {
      {(pictures / "folder.png").string(), not_valid},
      {(pictures / "big.png").string(), not_valid},
      {(pictures / "missing.png").string(),
       "No se pudo acceder a la imagen de icono: el archivo o la carpeta no existe"},
      {"", "No se pudo acceder a la imagen de icono: "},
      {(pictures / "garbage.png").string(), "Formato de imagen no válido. Usa PNG, JPG o WebP."},
  };
  for (const auto& c : refused) {
    CreateInstancePayload p = payload();
    p.custom_icon_path = c.path;
    auto r = create_instance_on_disk(env.app, env.state, p);
    ASSERT_FALSE(r.ok()) << c.path;
    EXPECT_EQ(r.error().rfind(c.error_prefix, 0), 0u) << c.path << ": " << r.error();
  }
  // A refused picture ends the creation before any folder is made: retries leave nothing behind.
  EXPECT_FALSE(fs::exists(env.root()));

  CreateInstancePayload p = payload();
  p.icon = "block:stone";
  p.custom_icon_path = (pictures / "ok.png").string();
  auto r = create_instance_on_disk(env.app, env.state, p);
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(r->icon, "custom");
  ASSERT_TRUE(r->icon_data_url.has_value());
  EXPECT_EQ(r->icon_data_url->rfind("data:image/png;base64,", 0), 0u);
  auto icon = test::decode_png(test::read_text(env.root() / r->id / "icon.png"));
  EXPECT_EQ(icon.width, 128);
  EXPECT_EQ(icon.height, 128);
  // The stored record keeps the picture out of the file.
  EXPECT_NE(test::read_text(env.root() / r->id / "instance.json").find("\"iconDataUrl\": null"),
            std::string::npos);
}

// A write that fails once the folder exists (here the file size limit of the process) takes the
// half-made folder away again.
TEST(CreateInstance, AFailureAfterTheFolderWasMadeRemovesIt) {
  test::InstancesEnv env;
  const fs::path picture = env.dir.path() / "ok.png";
  test::write_file(
      picture, test::make_image("png", 40, 30, 3, [](int x, int y, int) { return (x * 37 + y * 91) % 256; }));
  ASSERT_TRUE(create_instance_on_disk(env.app, env.state, payload()).ok());
  const auto before = entries(env.root());

  rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  auto* previous = std::signal(SIGXFSZ, SIG_IGN);
  rlimit tiny = saved;
  tiny.rlim_cur = 64;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &tiny), 0);
  CreateInstancePayload p = payload();
  p.custom_icon_path = picture.string();
  auto r = create_instance_on_disk(env.app, env.state, p);
  setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, previous);

  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "No se pudo escribir icon.png: el archivo es demasiado grande");
  EXPECT_EQ(entries(env.root()), before);
}

TEST(CreateInstance, AFileWhereTheInstancesFolderGoes) {
  test::InstancesEnv env;
  test::write_file(env.root(), "in the way");
  auto r = create_instance_on_disk(env.app, env.state, payload());
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "No se pudo crear subdirectorio mods: una parte de la ruta no es una carpeta");
}

TEST(CreateInstance, ConcurrentCreationsGetDistinctIds) {
  test::InstancesEnv env;
  constexpr int kThreads = 8;
  std::vector<std::string> ids(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      auto r = create_instance_on_disk(env.app, env.state, payload());
      ids[t] = r.ok() ? r->id : r.error();
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(std::set<std::string>(ids.begin(), ids.end()).size(), static_cast<std::size_t>(kThreads));
  auto list = scan_instances(env.app);
  ASSERT_TRUE(list.ok());
  EXPECT_EQ(list->size(), static_cast<std::size_t>(kThreads));
}

}  // namespace

}  // namespace create_test
