// Arbitrary command names and arguments through the dispatcher, on a
// temporary data directory: every answer is a value or an error text, no
// exception escapes a command (the lock stays sound), receipts and backups
// stay in the exports folder, snapshots/ holds nothing but at most twenty
// snapshots, and state.json reads back as the workspace in memory (with a
// working disk no command leaves them apart).
//
// One input is up to eight lines "NAME ARGS", ARGS being any JSON text (an
// unreadable one is passed as a string). The site is never reached: every
// request goes to a closed loopback port through the proxy variables.
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>

#include "bridge/dispatcher.h"
#include "site/site_request.h"
#include "store/json_reader.h"
#include "store/json_writer.h"
#include "store/persist.h"
#include "store/snapshots.h"

namespace {

using verandel::FileSystem;

[[noreturn]] void fault(const char* what, const std::string& detail) {
  std::fprintf(stderr, "%s\n%s\n", what, detail.c_str());
  std::abort();
}

// The real file system without the flushes: the fuzzer saves on every
// command, and a flush adds nothing to what it checks.
class UnflushedFileSystem final : public FileSystem {
 public:
  using FileSystem::read_file;
  verandel::Result<std::string> read_file(const std::filesystem::path& p,
                                          std::size_t max_size) override {
    return real().read_file(p, max_size);
  }
  verandel::Status create_directories(const std::filesystem::path& p) override {
    return real().create_directories(p);
  }
  verandel::Status write_file(const std::filesystem::path& p, std::string_view bytes,
                              std::optional<unsigned> mode, bool) override {
    return real().write_file(p, bytes, mode, false);
  }
  verandel::Status write_new_file(const std::filesystem::path& p, std::string_view bytes,
                                  unsigned mode, bool) override {
    return real().write_new_file(p, bytes, mode, false);
  }
  verandel::Status rename(const std::filesystem::path& from,
                          const std::filesystem::path& to) override {
    return real().rename(from, to);
  }
  verandel::Status sync_directory(const std::filesystem::path&) override { return {}; }
  bool exists(const std::filesystem::path& p) override { return real().exists(p); }
  verandel::Result<std::vector<verandel::ListedFile>> list_files(const std::filesystem::path& dir) override {
    return real().list_files(dir);
  }
  verandel::Status remove_file(const std::filesystem::path& p) override {
    return real().remove_file(p);
  }

 private:
  static FileSystem& real() { return verandel::system_file_system(); }
};

// A small workspace with a link between every kind of record, so that
// deleting, exporting and the figures have something to work on.
verandel::Workspace seed_workspace() {
  verandel::Workspace ws;
  ws.state.sync.base_url = "http://127.0.0.1:9";
  ws.state.sync.token = "jeton";
  ws.state.biens.push_back({.id = "b1", .nom = "T2 Gare", .credit_mensualite = 420.0});
  ws.state.biens.push_back({.id = "b2", .nom = "Studio"});
  ws.state.locataires.push_back(
      {.id = "l1", .bien_id = "b1", .nom = "Alice", .loyer = 650.0, .charges = 50.0, .actif = true});
  ws.state.paiements.push_back({.id = "p1", .bien_id = "b1", .locataire_id = "l1", .mois = 3,
                                .annee = 2026, .montant = 700.0, .statut = "paye"});
  ws.state.charges.push_back({.id = "c1", .bien_id = "b1", .categorie = "taxe", .montant = 900.0});
  ws.state.chat.push_back({.role = "user", .text = "Bonjour"});
  return ws;
}

void check_answer(std::string_view name, const verandel::CommandResult& answer) {
  if (!answer) {
    if (answer.error().empty()) fault("error without a text", std::string(name));
    return;
  }
  const std::string text = answer->text();
  if (!verandel::parse_json(text)) fault("answer is not JSON", text);
  // Files the commands write stay in their folders of the data directory.
  const auto written_in = [&](const char* folder) {
    if (!answer->value.is_string()) fault("path is not a string", text);
    const std::filesystem::path file = answer->value.get<std::string>();
    if (file.parent_path() != verandel::data_dir() / folder)
      fault("file written outside its folder", file.string());
  };
  if (name == "export_quittance" || name == "export_sauvegarde") written_in("exports");
}

// Nothing but snapshots, at most twenty, and their index in snapshots/.
void check_snapshots() {
  const std::filesystem::path dir = verandel::data_dir() / "snapshots";
  if (!std::filesystem::exists(dir)) return;
  std::size_t count = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    const std::string name = entry.path().filename().string();
    if (name == "index.json") continue;
    if (!verandel::is_snapshot_name(name)) fault("not a snapshot in snapshots/", name);
    ++count;
  }
  if (count > verandel::kKeptSnapshots) fault("more than twenty snapshots", std::to_string(count));
}

void check_saved(verandel::Held& held) {
  const std::filesystem::path file = verandel::data_dir() / "state.json";
  if (!std::filesystem::exists(file)) return;
  auto bytes = verandel::system_file_system().read_file(file);
  if (!bytes) fault("state.json unreadable", bytes.error());
  auto saved = verandel::read_state(*bytes);
  if (!saved) fault("state.json does not read back", saved.error());
  auto same = held.with_lock([&](verandel::Workspace& ws) -> verandel::Result<bool> {
    return ws.state == *saved;
  });
  if (!same || !*same) fault("state.json differs from memory after a save", *bytes);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  static std::string home = "/dev/shm/verandel-fuzz-XXXXXX";
  if (!std::filesystem::is_directory("/dev/shm")) home = "/tmp/verandel-fuzz-XXXXXX";
  if (!mkdtemp(home.data())) fault("mkdtemp failed", home);
  setenv("HOME", home.c_str(), 1);
  unsetenv("APPDATA");
  for (const char* proxy : {"http_proxy", "HTTPS_PROXY", "https_proxy", "ALL_PROXY", "all_proxy"})
    setenv(proxy, "http://127.0.0.1:9", 1);
  unsetenv("NO_PROXY");
  unsetenv("no_proxy");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::error_code ec;
  std::filesystem::remove_all(verandel::data_dir(), ec);
  UnflushedFileSystem fs;
  verandel::Held held(seed_workspace());
  verandel::HelperSiteLink site(
      verandel::HttpLimits{std::chrono::milliseconds(200), std::chrono::milliseconds(200)});
  verandel::Context ctx{held, site, fs};

  std::string_view input(reinterpret_cast<const char*>(data), size);
  for (int line = 0; line < 8 && !input.empty(); ++line) {
    const std::size_t end = std::min(input.find('\n'), input.size());
    const std::string_view request = input.substr(0, end);
    input.remove_prefix(std::min(end + 1, input.size()));

    const std::size_t space = std::min(request.find(' '), request.size());
    const std::string_view name = request.substr(0, space);
    const std::string_view args_text = request.substr(std::min(space + 1, request.size()));
    auto parsed = verandel::parse_json(args_text);
    const nlohmann::json args = parsed ? std::move(*parsed) : nlohmann::json(std::string(args_text));

    const verandel::CommandResult answer = verandel::dispatch(name, args, ctx);
    if (held.poisoned()) fault("a command failed inside the lock", answer ? "" : answer.error());
    check_answer(name, answer);
  }
  check_saved(held);
  check_snapshots();
  return 0;
}
