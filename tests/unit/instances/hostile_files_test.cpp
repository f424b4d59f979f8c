// What a careless user or a hostile program can leave in the data directory, and pictures made
// to be expensive: each command answers promptly with its usual text and changes nothing outside
// the data directory.
#include <sys/resource.h>

#include <gtest/gtest.h>

#include <map>

#include "helpers.h"
#include "instances/create.h"
#include "instances/edit.h"
#include "instances/icons.h"
#include "instances/paths.h"
#include "instances/store.h"
#include "platform/uuid.h"
#include "support/fifo.h"

namespace hostile_files_test {

using namespace quarn;
using namespace quarn::instances;
namespace fs = std::filesystem;

namespace {

constexpr const char* kInvalidFormat = "Formato de imagen no válido. Usa PNG, JPG o WebP.";

// Every entry under `dir` with its type and, for files, its content.
std::map<std::string, std::string> snapshot(const fs::path& dir) {
  std::map<std::string, std::string> out;
  for (const auto& e : fs::recursive_directory_iterator(dir)) {
    const std::string name = fs::relative(e.path(), dir).string();
    if (e.is_symlink())
      out[name] = "link to " + fs::read_symlink(e.path()).string();
    else if (e.is_directory())
      out[name] = "folder";
    else if (e.is_regular_file())
      out[name] = test::read_text(e.path());
    else
      out[name] = "other";
  }
  return out;
}

long peak_rss_kib() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

struct World {
  test::InstancesEnv env;
  test::TempDir outside;  // beside the data directory, never inside it
  std::string id;         // the instance the command is given
  fs::path fifo;          // set when a FIFO stands somewhere in the data directory

  fs::path folder() const { return env.root() / id; }
};

// A normal instance made by the creation itself.
std::string create(World& w) {
  CreateInstancePayload p;
  p.name = "Normal";
  p.version = "1.20.1";
  auto created = create_instance_on_disk(w.env.app, w.env.state, p);
  EXPECT_TRUE(created.ok()) << created.error();
  return created.ok() ? created->id : "";
}

// Its instance.json replaced by a FIFO.
void fifo_record(World& w) {
  w.id = create(w);
  fs::remove(w.folder() / "instance.json");
  w.fifo = w.folder() / "instance.json";
  test::make_fifo(w.fifo);
}

// An instance folder that is a link to a folder outside, which holds a record of that id.
void linked_folder(World& w) {
  w.id = platform::new_uuid_v4();
  Instance record = test::sample_instance();
  record.id = w.id;
  test::write_file(w.outside / "victim" / "instance.json", instance_file_text(record));
  fs::create_directories(w.env.root());
  fs::create_directory_symlink(w.outside / "victim", w.folder());
}

// A strip one pixel wide and four million tall: within the pixel limit, but beyond any sane side.
void tall_strip(World& w) {
  w.id = create(w);
  test::write_file(w.outside / "strip.png", test::make_grey_png(1, 4'000'000));
}

// icon.png as a sparse file of 3 GiB.
void sparse_icon(World& w) {
  w.id = create(w);
  test::write_file(w.folder() / "icon.png", "");
  fs::resize_file(w.folder() / "icon.png", 3ull << 30);
}

std::string error_of(const Result<Instance>& r) {
  return r.ok() ? "answered " + r->id : r.error();
}

TEST(HostileFiles, CommandsAnswerAndTouchNothingOutside) {
  const std::string not_regular = "No se pudo leer instance.json: no es un archivo normal";
  const std::string not_found = "No se pudo leer instance.json: el archivo o la carpeta no existe";
  // A link in the folder's own place: refused for what it is, wherever it leads.
  const std::string linked =
      "No se puede usar la instancia: en el lugar de su carpeta (instances/<id>) hay un enlace, y un enlace "
      "en "
      "ese lugar nunca se sigue. Pon allí la carpeta misma de la instancia y vuelve a intentarlo.";
  struct Case {
    const char* label;
    void (*arrange)(World&);
    std::function<std::string(World&)> run;  // the command's error, or what it answered
    std::string expected;
  };
  const auto get = [](World& w) {
    const auto folder = instance_dir(w.env.app, *InstanceId::check(w.id));
    return folder ? error_of(load_instance(*folder)) : folder.error();
  };
  const auto update = [](World& w) {
    UpdateInstancePayload p;
    p.id = w.id;
    p.name = "Cambiado";
    return error_of(test::update_by_text(w.env.app, w.env.state, p));
  };
  const auto set_icon = [](World& w) {
    return error_of(
        test::set_custom_icon_by_text(w.env.app, w.env.state, w.id, (w.outside / "strip.png").string()));
  };
  const auto remove = [](bool files) {
    return [files](World& w) {
      auto r = test::delete_by_text(w.env.app, w.env.state, w.id, files);
      return r.ok() ? "answered " + std::to_string(r->size()) : r.error();
    };
  };
  const auto listed = [](World& w) {
    auto r = scan_instances(w.env.app);
    if (!r.ok()) return r.error();
    std::string ids;
    for (const auto& i : *r) ids += i.id + (i.icon_data_url ? " with picture" : "") + ";";
    return ids;
  };
  const std::vector<Case> cases = {
      {"FIFO record: list skips it", fifo_record, listed, ""},
      {"FIFO record: get", fifo_record, get, not_regular},
      {"FIFO record: update", fifo_record, update, not_regular},
      {"FIFO record: custom icon", fifo_record, set_icon, not_regular},
      {"linked folder: list skips it", linked_folder, listed, ""},
      {"linked folder: get", linked_folder, get, linked},
      {"linked folder: update", linked_folder, update, linked},
      {"linked folder: custom icon", linked_folder, set_icon, linked},
      {"linked folder: loader change", linked_folder,
       [](World& w) { return error_of(set_instance_loader(w.env.state, w.folder(), Loader::Fabric, {})); },
       not_found},
      {"linked folder: delete the record", linked_folder, remove(false), linked},
      {"linked folder: delete the folder", linked_folder, remove(true), linked},
      {"tall strip: custom icon", tall_strip, set_icon, kInvalidFormat},
      {"tall strip: creation with it", tall_strip,
       [](World& w) {
         CreateInstancePayload p;
         p.name = "Con icono";
         p.version = "1.20.1";
         p.custom_icon_path = (w.outside / "strip.png").string();
         return error_of(create_instance_on_disk(w.env.app, w.env.state, p));
       },
       kInvalidFormat},
      {"sparse icon: listed without its picture", sparse_icon, listed, "<id>;"},
      {"sparse icon: get keeps the stored value", sparse_icon,
       [](World& w) {
         auto r = load_instance(w.folder());
         return r.ok() ? "answered " + std::string(r->icon_data_url ? "a picture" : "none") : r.error();
       },
       "answered none"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    World w;
    c.arrange(w);
    const auto outside_before = snapshot(w.outside.path());
    const auto rss_before = peak_rss_kib();
    const std::string answer =
        w.fifo.empty() ? c.run(w) : test::without_waiting_on(w.fifo, [&] { return c.run(w); });
    std::string expected = c.expected;
    if (const auto at = expected.find("<id>"); at != std::string::npos) expected.replace(at, 4, w.id);
    EXPECT_EQ(answer, expected);
    EXPECT_EQ(snapshot(w.outside.path()), outside_before);
    // A picture that is never shown is never read: far less than its 3 GiB is ever held.
    EXPECT_LT(peak_rss_kib() - rss_before, 512 * 1024);
    if (!w.fifo.empty()) {
      EXPECT_TRUE(fs::is_fifo(w.fifo));
    }
    if (fs::is_symlink(w.folder())) {
      EXPECT_EQ(fs::read_symlink(w.folder()), w.outside / "victim");
    }
  }
}

TEST(HostileFiles, IconSidesAreBoundedWhateverTheAspect) {
  struct Case {
    int width, height;
    bool accepted;
  };
  const Case cases[] = {{1, kMaxIconSide, true},      {kMaxIconSide, 1, true},  {1, kMaxIconSide + 1, false},
                        {kMaxIconSide + 1, 1, false}, {2, 2'000'000, false},    {127, kMaxIconSide, true},
                        {kMaxIconSide, 127, true},    {200, kMaxIconSide, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
    auto r = encode_instance_icon(test::make_grey_png(c.width, c.height));
    if (!c.accepted) {
      EXPECT_EQ(r.ok() ? "accepted" : r.error(), kInvalidFormat);
      continue;
    }
    ASSERT_TRUE(r.ok()) << r.error();
    auto icon = test::decode_png(*r);
    EXPECT_EQ(icon.width, 128);
    EXPECT_EQ(icon.height, 128);
  }
}

}  // namespace

}  // namespace hostile_files_test
