// The backend in process, on the fixtures: every command as the window
// calls it (through the dispatcher, the reply written as the window sends it
// to a page that holds the previous view), and the state file's load at start.
//
// Arguments of every benchmark: the fixture scale (1 = decade), and for the
// saves whether the disk flush is made.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "analytics/arrears.h"
#include "analytics/portfolio_figures.h"
#include "analytics/workspace_view.h"
#include "answerer/answerer.h"
#include "bridge/dispatcher.h"
#include "calendar/echeances.h"
#include "bridge/page_channel.h"
#include "site/site_request.h"
#include "fixture.h"
#include "store/json_reader.h"
#include "store/json_writer.h"
#include "store/persist.h"
#include "store/snapshots.h"
#include "support/view_tree.h"
#include "unflushed_file_system.h"

namespace verandel::bench {
namespace {

using testing::workspace_view;

const std::filesystem::path& bench_home() {
  static const std::filesystem::path home = [] {
    const char* dir = std::getenv("VERANDEL_BENCH_DIR");
    std::filesystem::path p = dir ? dir : (std::filesystem::temp_directory_path() / "verandel-bench");
    std::filesystem::create_directories(p);
    setenv("HOME", p.c_str(), 1);
    unsetenv("APPDATA");
    return p;
  }();
  return home;
}

const AppState& fixture(int scale) {
  static std::map<int, AppState> cache;
  auto found = cache.find(scale);
  if (found == cache.end()) found = cache.emplace(scale, make_fixture(scale)).first;
  return found->second;
}

// A fresh managed state holding the fixture, saved once so that state.json
// exists as in real use.
struct Session {
  explicit Session(int scale) : held(Workspace{fixture(scale)}), ctx{held, site, unflushed} {
    bench_home();
    Result<int> saved = held.with_lock([](Workspace& ws) -> Result<int> {
      if (Status s = persist(ws); !s) return fail(s.error());
      return 0;
    });
    if (!saved) std::fprintf(stderr, "setup save failed: %s\n", saved.error().c_str());
  }
  void restore(const AppState& state) {
    Status r = held.with_lock([&](Workspace& ws) { ws.state = state; });
    benchmark::DoNotOptimize(r);
  }
  UnflushedFileSystem unflushed;
  Held held;
  HelperSiteLink site;
  Context ctx;
  PageChannel channel;
};

// A command as the window runs it: the page's request (holding the last
// view it received) through the channel, down to the reply text it sends.
std::string send(PageChannel& channel, const char* name, const nlohmann::json& args, Context& ctx,
                 benchmark::State& state) {
  const nlohmann::json request = {{"name", name}, {"args", args}, {"base", channel.last_view_id()}};
  Result<std::string> reply = channel.answer(request.dump(), ctx);
  if (!reply) {
    state.SkipWithError(reply.error().c_str());
    return {};
  }
  return std::move(*reply);
}

void set_counters(benchmark::State& state, int scale) {
  state.counters["records"] = static_cast<double>(record_count(fixture(scale)));
}

// The index of a full snapshots folder: twenty snapshots of the fixture.
std::vector<SnapshotInfo> full_index(int scale) {
  std::vector<SnapshotInfo> index;
  for (std::time_t t = 1781524800 + kKeptSnapshots - 1; index.size() < kKeptSnapshots; --t)
    index.push_back(snapshot_info(snapshot_name(t, {}), fixture(scale)));
  return index;
}

void BM_load_workspace(benchmark::State& state) {
  const int scale = static_cast<int>(state.range(0));
  Session s(scale);
  // The view lists the snapshots from the index the workspace keeps.
  Result<int> indexed = s.held.with_lock([&](Workspace& ws) -> Result<int> {
    ws.snapshots = full_index(scale);
    return 0;
  });
  benchmark::DoNotOptimize(indexed);
  const nlohmann::json args = nlohmann::json::object();
  std::size_t reply_bytes = 0;
  for (auto _ : state) {
    std::string text = send(s.channel, "load_workspace", args, s.ctx, state);
    reply_bytes = text.size();
    benchmark::DoNotOptimize(text);
  }
  set_counters(state, scale);
  // What the page receives: the changes, and the whole view it gets at start.
  state.counters["reply_bytes"] = static_cast<double>(reply_bytes);
  PageChannel fresh;
  state.counters["whole_reply_bytes"] =
      static_cast<double>(send(fresh, "load_workspace", args, s.ctx, state).size());
}

void BM_save_paiement(benchmark::State& state) {
  const int scale = static_cast<int>(state.range(0));
  const bool flush = state.range(1) != 0;
  Session s(scale);
  Context ctx{s.held, s.site, flush ? system_file_system() : static_cast<FileSystem&>(s.unflushed)};
  const Paiement& model = fixture(scale).paiements.back();
  const nlohmann::json args = {{"payload",
                                {{"id", ""},
                                 {"bien_id", model.bien_id},
                                 {"locataire_id", model.locataire_id},
                                 {"mois", 1},
                                 {"annee", 2036},
                                 {"montant", model.montant},
                                 {"statut", "paye"}}}};
  for (auto _ : state) {
    std::string text = send(s.channel, "save_paiement", args, ctx, state);
    benchmark::DoNotOptimize(text);
    state.PauseTiming();  // back to the fixture's size
    Result<int> r = s.held.with_lock([](Workspace& ws) -> Result<int> {
      ws.state.paiements.pop_back();
      return 0;
    });
    benchmark::DoNotOptimize(r);
    state.ResumeTiming();
  }
  set_counters(state, scale);
}

void BM_export_quittance(benchmark::State& state) {
  const int scale = static_cast<int>(state.range(0));
  Session s(scale);
  const nlohmann::json args = {{"paiementId", fixture(scale).paiements.back().id}};
  for (auto _ : state) {
    std::string text = send(s.channel, "export_quittance", args, s.ctx, state);
    benchmark::DoNotOptimize(text);
  }
  set_counters(state, scale);
}

// The PDF receipt: the month's payments read, the page laid out and the
// file written (fonts found and loaded once, at the first receipt).
void BM_export_quittance_pdf(benchmark::State& state) {
  const int scale = static_cast<int>(state.range(0));
  Session s(scale);
  AppState with_landlord = fixture(scale);
  with_landlord.bailleur = {"Jeanne Dupont", "3 rue des Lilas\n75011 Paris", "Paris"};
  s.restore(with_landlord);
  const nlohmann::json args = {{"paiementId", fixture(scale).paiements.back().id}};
  for (auto _ : state) {
    std::string text = send(s.channel, "export_quittance_pdf", args, s.ctx, state);
    benchmark::DoNotOptimize(text);
  }
  set_counters(state, scale);
}

void BM_delete_bien(benchmark::State& state) {
  const int scale = static_cast<int>(state.range(0));
  const bool flush = state.range(1) != 0;
  Session s(scale);
  Context ctx{s.held, s.site, flush ? system_file_system() : static_cast<FileSystem&>(s.unflushed)};
  const AppState& original = fixture(scale);
  // A property in the middle of the list, with its tenants, payments and charges.
  const nlohmann::json args = {{"id", original.biens[original.biens.size() / 2].id}};
  for (auto _ : state) {
    std::string text = send(s.channel, "delete_bien", args, ctx, state);
    benchmark::DoNotOptimize(text);
    state.PauseTiming();
    s.restore(original);
    state.ResumeTiming();
  }
  set_counters(state, scale);
}

// The corrections, as the window makes them on a decade of records: each
// changes one record in the middle of its list (the page then receives that
// change); what a delete or an end removes is put back outside the timing.
// Saves go through the real file system without the flush.
// The record in the middle of `list` corrected: a wrong amount, then the
// right one again.
template <class Record>
void bench_update(benchmark::State& state, const char* command,
                  std::vector<Record> AppState::*list) {
  const int scale = static_cast<int>(state.range(0));
  Session s(scale);
  const std::vector<Record>& records = fixture(scale).*list;
  nlohmann::json payload = to_json(records[records.size() / 2]);
  const double montant = payload["montant"].get<double>();
  bool typo = false;
  for (auto _ : state) {
    typo = !typo;
    payload["montant"] = typo ? montant * 10 : montant;
    std::string text = send(s.channel, command, {{"payload", payload}}, s.ctx, state);
    benchmark::DoNotOptimize(text);
  }
  set_counters(state, scale);
}

// The record in the middle of `list` deleted, and put back untimed.
template <class Record>
void bench_delete(benchmark::State& state, const char* command,
                  std::vector<Record> AppState::*list) {
  const int scale = static_cast<int>(state.range(0));
  Session s(scale);
  const std::vector<Record>& records = fixture(scale).*list;
  const std::size_t at = records.size() / 2;
  const nlohmann::json args = {{"id", records[at].id}};
  for (auto _ : state) {
    std::string text = send(s.channel, command, args, s.ctx, state);
    benchmark::DoNotOptimize(text);
    state.PauseTiming();
    Status r = s.held.with_lock([&](Workspace& ws) {
      auto& kept = ws.state.*list;
      kept.insert(kept.begin() + static_cast<std::ptrdiff_t>(at), records[at]);
    });
    benchmark::DoNotOptimize(r);
    state.ResumeTiming();
  }
  set_counters(state, scale);
}

void BM_update_paiement(benchmark::State& state) {
  bench_update(state, "update_paiement", &AppState::paiements);
}
void BM_delete_paiement(benchmark::State& state) {
  bench_delete(state, "delete_paiement", &AppState::paiements);
}
void BM_update_charge(benchmark::State& state) {
  bench_update(state, "update_charge", &AppState::charges);
}
void BM_delete_charge(benchmark::State& state) {
  bench_delete(state, "delete_charge", &AppState::charges);
}

void BM_end_locataire(benchmark::State& state) {
  const int scale = static_cast<int>(state.range(0));
  Session s(scale);
  const AppState& original = fixture(scale);
  const std::size_t at = original.locataires.size() / 2;  // an active tenant
  const nlohmann::json args = {{"id", original.locataires[at].id}, {"fin", "2026-06-30"}};
  for (auto _ : state) {
    std::string text = send(s.channel, "end_locataire", args, s.ctx, state);
    benchmark::DoNotOptimize(text);
    state.PauseTiming();
    Status r = s.held.with_lock([&](Workspace& ws) { ws.state.locataires[at] = original.locataires[at]; });
    benchmark::DoNotOptimize(r);
    state.ResumeTiming();
  }
  set_counters(state, scale);
}

// Start-up: read state.json and decode it (the file is in the page cache).
void BM_load_state_file(benchmark::State& state) {
  const int scale = static_cast<int>(state.range(0));
  Session s(scale);
  for (auto _ : state) {
    Workspace ws = load_workspace_file();
    if (ws.set_aside_state_file) state.SkipWithError("state.json did not load");
    benchmark::DoNotOptimize(ws);
  }
  set_counters(state, scale);
}

// Start-up: the snapshots folder read into the index, twenty snapshots of
// the fixture in it (written once, in a folder of their own).
void BM_snapshot_index_at_start(benchmark::State& state) {
  const int scale = static_cast<int>(state.range(0));
  const std::filesystem::path home = bench_home() / ("snapshots-" + std::to_string(scale));
  setenv("HOME", home.c_str(), 1);
  UnflushedFileSystem fs;
  if (read_snapshot_index(fs).size() < kKeptSnapshots) {
    std::vector<SnapshotInfo> index;
    std::string buffer;
    for (std::time_t t = 1781524800; index.size() < kKeptSnapshots; ++t) {
      if (!write_snapshot(fixture(scale), index, fs, buffer, t)) break;
    }
  }
  for (auto _ : state) {
    std::vector<SnapshotInfo> index = read_snapshot_index(fs);
    if (index.size() != kKeptSnapshots) state.SkipWithError("snapshots missing");
    benchmark::DoNotOptimize(index);
  }
  setenv("HOME", bench_home().c_str(), 1);
  set_counters(state, scale);
}

// The pieces, to tell where the time of a command goes.
void BM_workspace_view(benchmark::State& state) {
  const int scale = static_cast<int>(state.range(0));
  const AppState& app = fixture(scale);
  for (auto _ : state) {
    ViewText view = workspace_view_answer(app);
    benchmark::DoNotOptimize(view);
  }
  set_counters(state, scale);
}

void BM_portfolio_figures(benchmark::State& state) {
  const int scale = static_cast<int>(state.range(0));
  const AppState& app = fixture(scale);
  for (auto _ : state) {
    PortfolioFigures figures = portfolio_figures(app, current_utc_month());
    benchmark::DoNotOptimize(figures);
  }
  set_counters(state, scale);
}

void BM_arrears(benchmark::State& state) {
  const int scale = static_cast<int>(state.range(0));
  const AppState& app = fixture(scale);
  for (auto _ : state) {
    Arrears owed = arrears(app, current_utc_month());
    benchmark::DoNotOptimize(owed);
  }
  set_counters(state, scale);
}

// The decade fixture with every date the calendar reads: leases started
// over nine years with an IRL clause and a quarter, every rating and its
// date, furnished homes, ended leases with deposits to return, and the
// indices of the quarters typed.
AppState dated_fixture(int scale) {
  AppState app = fixture(scale);
  auto two = [](int n) { return (n < 10 ? "0" : "") + std::to_string(n); };
  for (std::size_t i = 0; i < app.biens.size(); ++i) {
    Bien& b = app.biens[i];
    b.meuble = i % 3 == 0;
    b.dpe_classe = std::string(1, static_cast<char>('A' + i % 7));
    b.dpe_date = std::to_string(2014 + i % 12) + "-" + two(1 + i % 12) + "-10";
  }
  for (std::size_t i = 0; i < app.locataires.size(); ++i) {
    Locataire& l = app.locataires[i];
    const int year = 2016 + static_cast<int>(i % 10);
    l.debut = std::to_string(year) + "-" + two(1 + i % 12) + "-" + two(1 + i % 28);
    l.irl_reference = 125 + static_cast<double>(i % 20);
    l.irl_trimestre = "T" + std::to_string(1 + i % 4) + " " + std::to_string(year);
    l.jour_echeance = static_cast<std::uint32_t>(1 + i % 28);
    l.depot = l.loyer;
    if (!l.actif) l.fin = "2026-" + two(1 + i % 12) + "-15";
  }
  for (int year = 2015; year <= 2026; ++year)
    for (int q = 1; q <= 4; ++q)
      app.irl_indices.list.push_back({"T" + std::to_string(q) + " " + std::to_string(year),
                                      120.0 + (year - 2015) * 2.5 + q * 0.4});
  return app;
}

// The calendar of the day; range(1): 0 the fixture as it is (rents only), 1
// with every date the calendar reads.
void BM_echeances(benchmark::State& state) {
  const int scale = static_cast<int>(state.range(0));
  const AppState app = state.range(1) ? dated_fixture(scale) : fixture(scale);
  const CalendarDate today = current_utc_date();
  std::size_t count = 0;
  for (auto _ : state) {
    std::vector<Echeance> items = echeances(app, today);
    count = items.size();
    benchmark::DoNotOptimize(items);
  }
  state.counters["items"] = static_cast<double>(count);
  set_counters(state, scale);
}

// The local answerer on the decade fixture, one question per argument: the
// key phrases, the names of 110 records and the figures the answer needs.
constexpr const char* kQuestions[] = {
    "Qui n'a pas payé en novembre ?",   "Total des impayés",
    "Combien me doit Mathéo ?",         "Combien me doit Timothé Martin-8 ?",
    "Combien ai-je encaissé en 2025 ?", "Ligne 211 de l'an dernier",
    "Cash-flow du portefeuille",        "Charges de cette année",
    "Mon crédit",                       "Révision IRL",
    "Quels DPE sont à risque ?",        "Que dois-je faire ?",
    "As-tu une carte Hoguet ?"};

void BM_answer_locally(benchmark::State& state) {
  const AppState& app = fixture(1);
  const char* question = kQuestions[state.range(0)];
  const Today today = system_clock().today();
  for (auto _ : state) {
    std::string answer = answer_locally(app, question, today);
    benchmark::DoNotOptimize(answer);
  }
  state.SetLabel(question);
}

void BM_write_state(benchmark::State& state) {
  const int scale = static_cast<int>(state.range(0));
  const AppState& app = fixture(scale);
  for (auto _ : state) {
    std::string text = write_state(app);
    benchmark::DoNotOptimize(text);
  }
  set_counters(state, scale);
}

void BM_read_state(benchmark::State& state) {
  const int scale = static_cast<int>(state.range(0));
  const std::string text = write_state(fixture(scale));
  for (auto _ : state) {
    Result<AppState> app = read_state(text);
    if (!app) state.SkipWithError(app.error().c_str());
    benchmark::DoNotOptimize(app);
  }
  set_counters(state, scale);
}

void Scales(benchmark::internal::Benchmark* b) {
  for (int scale : {1, 2, 5, 10}) b->Arg(scale);
}

void ScalesAndFlush(benchmark::internal::Benchmark* b) {
  for (int flush : {0, 1})
    for (int scale : {1, 2, 5, 10}) b->Args({scale, flush});
}

BENCHMARK(BM_load_workspace)->Apply(Scales)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_save_paiement)->Apply(ScalesAndFlush)->ArgNames({"scale", "flush"})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_export_quittance)->Apply(Scales)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_export_quittance_pdf)->Apply(Scales)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_delete_bien)->Apply(ScalesAndFlush)->ArgNames({"scale", "flush"})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_update_paiement)->Apply(Scales)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_delete_paiement)->Apply(Scales)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_update_charge)->Apply(Scales)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_delete_charge)->Apply(Scales)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_end_locataire)->Apply(Scales)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_load_state_file)->Apply(Scales)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_snapshot_index_at_start)->Apply(Scales)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_workspace_view)->Apply(Scales)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_portfolio_figures)->Apply(Scales)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_arrears)->Apply(Scales)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_echeances)->ArgsProduct({{1, 10}, {0, 1}})->ArgNames({"scale", "dated"})->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_answer_locally)
    ->DenseRange(0, std::size(kQuestions) - 1)
    ->ArgNames({"question"})
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_write_state)->Apply(Scales)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_read_state)->Apply(Scales)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace verandel::bench

BENCHMARK_MAIN();
