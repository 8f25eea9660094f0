/*
 * Takes, names, lists and prunes local copies of the workspace, each a whole state file in
 * snapshots/. The file name alone gives the order: name_key parses it into time, number and
 * reason, and sorting, naming and pruning all rest on that parse. write_snapshot finds a free
 * name, writes the state, then updates the caller's index, removes the oldest files and rewrites
 * index.json. At start-up read_snapshot_index lists the directory, takes the counts of unchanged
 * files from index.json and reads the others whole through read_snapshot.
 */
#include "store/snapshots.h"

#include <algorithm>
#include <optional>
#include <utility>

#include <nlohmann/json.hpp>

#include "store/json_reader.h"
#include "store/json_writer.h"
#include "store/snapshot_reasons.h"
#include "store/persist.h"

namespace verandel {
namespace {

constexpr unsigned kPrivateFile = 0600;
constexpr std::string_view kPrefix = "state-";
constexpr std::string_view kSuffix = ".json";

// What orders snapshots: the time written in the name, then the number
// after it (1 for none).
struct NameKey {
  // A view into the name that was parsed: the key must not outlive that string.
  std::string_view stamp;  // AAAAMMJJ-HHMMSS
  unsigned long number = 1;
  SnapshotReason reason = SnapshotReason::none;
  bool operator<(const NameKey& other) const {
    // The stamp has a fixed width, so text order is time order. The reason takes no part in the
    // order.
    if (stamp != other.stamp) return stamp < other.stamp;
    return number < other.number;
  }
};

// none stays out of the list: its code is empty, so a bare dot before .json would otherwise pass
// for a reason.
constexpr SnapshotReason kReasons[] = {SnapshotReason::pull, SnapshotReason::restore,
                                       SnapshotReason::import};

bool all_digits(std::string_view text) {
  return !text.empty() &&
         std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The characters must already be known to be digits and in range. In "20250314-091500", at 4 for 2
// characters gives 3, the month.
int number_at(std::string_view text, std::size_t at, std::size_t count) {
  int value = 0;
  for (std::size_t i = at; i < at + count; ++i) value = value * 10 + (text[i] - '0');
  return value;
}

// Splits a name into its key, or gives nothing when any part is out of form.
// "state-20250314-091500-2.pull.json" gives the stamp "20250314-091500", the number 2 and the
// reason pull.
std::optional<NameKey> name_key(std::string_view name) {
  // 15 is the length of AAAAMMJJ-HHMMSS. Testing the size first keeps every fixed position below
  // inside the name, and keeps the prefix and suffix from overlapping.
  if (name.size() < kPrefix.size() + 15 + kSuffix.size() || !name.starts_with(kPrefix) ||
      !name.ends_with(kSuffix)) {
    return std::nullopt;
  }
  const std::string_view stamp = name.substr(kPrefix.size(), 15);
  if (!all_digits(stamp.substr(0, 8)) || stamp[8] != '-' || !all_digits(stamp.substr(9, 6)))
    return std::nullopt;
  const int month = number_at(stamp, 4, 2), day = number_at(stamp, 6, 2);
  const int hour = number_at(stamp, 9, 2), minute = number_at(stamp, 11, 2);
  const int second = number_at(stamp, 13, 2);
  // Plain ranges, not a calendar: day 31 passes in any month. Second 60 is a leap second, which
  // std::tm allows.
  if (month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59 || second > 60)
    return std::nullopt;
  NameKey key{stamp, 1};
  std::string_view rest = name.substr(kPrefix.size() + 15);
  rest.remove_suffix(kSuffix.size());
  // .pull, .restore, .import: why it was taken.
  for (SnapshotReason reason : kReasons) {
    const std::string_view code = snapshot_reason_code(reason);
    // The size must be strictly greater, so that there is a character before the code and the
    // index of the dot cannot wrap below zero.
    if (rest.size() > code.size() && rest.ends_with(code) &&
        rest[rest.size() - code.size() - 1] == '.') {
      key.reason = reason;
      rest.remove_suffix(code.size() + 1);
      break;
    }
  }
  if (rest.empty()) return key;
  // -2, -3...: a number from 2, without leading zeros.
  const std::string_view number = rest.substr(1);
  // all_digits refuses an empty number before number[0] is looked at. Nine digits at most fit an
  // unsigned long even of 32 bits, so stoul below cannot throw.
  if (rest[0] != '-' || !all_digits(number) || number[0] == '0' || number.size() > 9)
    return std::nullopt;
  key.number = std::stoul(std::string(number));
  // The first snapshot of a second is written without a number, so "-1" is refused: it would be a
  // second spelling of the same key.
  if (key.number < 2) return std::nullopt;
  return key;
}

// "20250314-091500" becomes "2025-03-14 09:15:00", 19 characters. The stamp must have passed
// name_key, since the positions are not checked here.
std::string display_date(std::string_view stamp) {
  std::string date;
  date.reserve(19);
  date.append(stamp.substr(0, 4)).append("-").append(stamp.substr(4, 2)).append("-");
  date.append(stamp.substr(6, 2)).append(" ").append(stamp.substr(9, 2)).append(":");
  date.append(stamp.substr(11, 2)).append(":").append(stamp.substr(13, 2));
  return date;
}

// The snapshot files among `files`, newest first.
std::vector<ListedFile> newest_first(std::vector<ListedFile> files) {
  // Must come before the sort, whose comparison dereferences name_key without testing it.
  std::erase_if(files, [](const ListedFile& file) { return !is_snapshot_name(file.name); });
  std::sort(files.begin(), files.end(), [](const ListedFile& a, const ListedFile& b) {
    return *name_key(b.name) < *name_key(a.name);
  });
  return files;
}

std::vector<std::string> names_of(const std::vector<ListedFile>& files) {
  std::vector<std::string> names;
  names.reserve(files.size());
  for (const ListedFile& file : files) names.push_back(file.name);
  return names;
}

// ---- the index kept on disk, so that start-up reads no snapshot again ----
//
// snapshots/index.json: each snapshot that reads, its counts, and the size,
// time and inode its file had then. At start-up an entry is taken only for a
// file that still has them; any other file is read again.

constexpr std::string_view kIndexFile = kSnapshotIndexFile;
constexpr std::size_t kMaxIndexBytes = 64u << 10;

struct KnownSnapshot {
  ListedFile file;
  SnapshotInfo info;
};

// Whatever goes wrong here gives an empty list, which makes read_snapshot_index read the snapshots
// themselves.
std::vector<KnownSnapshot> read_index_file(FileSystem& fs) {
  std::vector<KnownSnapshot> known;
  Result<std::string> text = fs.read_file(snapshot_dir() / kIndexFile, kMaxIndexBytes);
  if (!text) return known;
  Result<nlohmann::json> value = parse_json(*text);
  if (!value || !value->is_object() || !value->contains("snapshots")) return known;
  // at() throws on a missing key and get() on a value of the wrong type; both end in the catch
  // below.
  try {
    for (const nlohmann::json& entry : value->at("snapshots")) {
      KnownSnapshot k;
      k.file = ListedFile{entry.at("nom").get<std::string>(), entry.at("taille").get<std::uintmax_t>(),
                          entry.at("mtime_ns").get<std::int64_t>(),
                          entry.at("inode").get<std::uint64_t>()};
      // Also what allows name_key to be dereferenced below.
      if (!is_snapshot_name(k.file.name)) continue;
      k.info = SnapshotInfo{k.file.name, {}, entry.at("biens").get<std::size_t>(),
                            entry.at("locataires").get<std::size_t>(),
                            entry.at("paiements").get<std::size_t>(),
                            entry.at("charges").get<std::size_t>()};
      k.info.date = display_date(name_key(k.file.name)->stamp);
      known.push_back(std::move(k));
    }
  } catch (const nlohmann::json::exception&) {
    known.clear();  // not this program's index: every file is read
  }
  return known;
}

// A failure only costs the next start a reading of the files.
void write_index_file(const std::vector<SnapshotInfo>& index, FileSystem& fs) {
  // Listed again because write_snapshot's own listing was made before the new file existed, and so
  // lacks its size, time and inode.
  Result<std::vector<ListedFile>> files = fs.list_files(snapshot_dir());
  if (!files) return;
  nlohmann::json entries = nlohmann::json::array();
  for (const SnapshotInfo& info : index) {
    auto file = std::find_if(files->begin(), files->end(),
                             [&](const ListedFile& f) { return f.name == info.nom; });
    // An entry whose file is gone has nothing to be matched with at the next start.
    if (file == files->end()) continue;
    entries.push_back({{"nom", info.nom},
                       {"taille", file->size},
                       {"mtime_ns", file->mtime_ns},
                       {"inode", file->inode},
                       {"biens", info.biens},
                       {"locataires", info.locataires},
                       {"paiements", info.paiements},
                       {"charges", info.charges}});
  }
  const std::string text = write_compact(nlohmann::json{{"snapshots", std::move(entries)}});
  (void)fs.write_file(snapshot_dir() / kIndexFile, text, kPrivateFile, false);
}

void sort_newest_first(std::vector<SnapshotInfo>& index) {
  // Each name in the index must be a snapshot's, as the comparison dereferences its key. Entries
  // come from snapshot_info on such names or from read_index_file, which skips the others.
  std::stable_sort(index.begin(), index.end(), [](const SnapshotInfo& a, const SnapshotInfo& b) {
    return *name_key(b.nom) < *name_key(a.nom);
  });
}

Error not_saved(const std::string& detail) {
  return fail("Sauvegarde locale impossible : " + detail);
}

}  // namespace

std::filesystem::path snapshot_dir() { return data_dir() / "snapshots"; }

bool is_snapshot_name(std::string_view name) { return name_key(name).has_value(); }

std::string snapshot_name(std::time_t when, const std::vector<std::string>& taken) {
  return snapshot_name(when, taken, SnapshotReason::none);
}

std::string_view snapshot_reason_code(SnapshotReason reason) {
  switch (reason) {
    case SnapshotReason::pull: return "pull";
    case SnapshotReason::restore: return "restore";
    case SnapshotReason::import: return "import";
    case SnapshotReason::none: break;
  }
  return "";
}

SnapshotReason snapshot_reason(std::string_view name) {
  const std::optional<NameKey> key = name_key(name);
  return key ? key->reason : SnapshotReason::none;
}

std::string snapshot_name(std::time_t when, const std::vector<std::string>& taken,
                          SnapshotReason reason) {
  std::tm tm{};
  // UTC, so that a change to or from summer time never makes a later snapshot sort before an
  // earlier one.
  gmtime_r(&when, &tm);
  char stamp[32];
  const std::size_t n = std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &tm);
  const std::string_view this_stamp(stamp, n);
  // A name of the same second, whatever its reason, holds its number.
  const auto is_taken = [&](unsigned long number) {
    return std::any_of(taken.begin(), taken.end(), [&](const std::string& name) {
      const std::optional<NameKey> key = name_key(name);
      return key && key->stamp == this_stamp && key->number == number;
    });
  };
  // With state-20250314-091500.pull.json taken, a restore in the same second is named
  // state-20250314-091500-2.restore.json.
  unsigned long number = 1;
  while (is_taken(number)) ++number;
  std::string name = std::string(kPrefix) + std::string(this_stamp);
  if (number > 1) name += "-" + std::to_string(number);
  if (reason != SnapshotReason::none) name += "." + std::string(snapshot_reason_code(reason));
  return name + std::string(kSuffix);
}

SnapshotInfo snapshot_info(std::string nom, const AppState& state) {
  SnapshotInfo info;
  // Read before nom is moved from, since the key's stamp points into it. A name that is not a
  // snapshot's leaves the date empty.
  if (auto key = name_key(nom)) info.date = display_date(key->stamp);
  info.nom = std::move(nom);
  info.biens = state.biens.size();
  info.locataires = state.locataires.size();
  info.paiements = state.paiements.size();
  info.charges = state.charges.size();
  return info;
}

Result<AppState> read_snapshot(std::string_view nom, FileSystem& fs) {
  // Only a snapshot's own name is looked for, and only in snapshots/: a
  // path, "..", or any other name is simply not one of them.
  if (!is_snapshot_name(nom)) return fail(kSnapshotNotFound);
  const std::filesystem::path file = snapshot_dir() / std::string(nom);
  if (!fs.exists(file)) return fail(kSnapshotNotFound);
  // Snapshots are files this program wrote: a link at a snapshot's name
  // would restore whatever it points to.
  std::error_code error;
  // symlink_status looks at the link itself instead of following it. If it fails, the result is
  // not a symlink and the read below goes ahead.
  if (std::filesystem::is_symlink(std::filesystem::symlink_status(file, error)))
    return fail(not_a_regular_file_text(file));
  Result<std::string> bytes = fs.read_file(file, kMaxBackupBytes);
  if (!bytes) return fail(bytes.error());
  return read_state(*bytes);
}

std::vector<SnapshotInfo> read_snapshot_index(FileSystem& fs) {
  std::vector<SnapshotInfo> index;
  Result<std::vector<ListedFile>> files = fs.list_files(snapshot_dir());
  if (!files) return index;
  std::vector<ListedFile> newest = newest_first(std::move(*files));
  // Cut before anything is read, so start-up opens at most this many snapshots. One that does not
  // read still takes a place, and the index is then shorter.
  if (newest.size() > kKeptSnapshots) newest.resize(kKeptSnapshots);
  const std::vector<KnownSnapshot> known = newest.empty() ? std::vector<KnownSnapshot>{}
                                                          : read_index_file(fs);
  for (const ListedFile& file : newest) {
    auto same = std::find_if(known.begin(), known.end(),
                             [&](const KnownSnapshot& k) { return k.file == file; });
    if (same != known.end()) {
      index.push_back(same->info);
      continue;
    }
    Result<AppState> state = read_snapshot(file.name, fs);
    // A snapshot that does not read is left out of the index without a message; its file stays on
    // disk.
    if (state) index.push_back(snapshot_info(file.name, *state));
  }
  return index;
}

Result<std::string> write_snapshot(const AppState& state, std::vector<SnapshotInfo>& index,
                                   FileSystem& fs, std::string& buffer, std::time_t when) {
  return write_snapshot(state, index, fs, buffer, SnapshotReason::none, when);
}

// Answers the new file's name. On an error, the caller's index is as it was, because it is touched
// only once the file is written.
Result<std::string> write_snapshot(const AppState& state, std::vector<SnapshotInfo>& index,
                                   FileSystem& fs, std::string& buffer, SnapshotReason reason,
                                   std::time_t when) {
  const std::filesystem::path dir = snapshot_dir();
  if (Status s = fs.create_directories(dir); !s) return not_saved(s.error());
  Result<std::vector<ListedFile>> files = fs.list_files(dir);
  if (!files) return not_saved(files.error());
  // Any entry at a name, a link or a directory too, keeps it taken.
  std::vector<std::string> taken = names_of(*files);
  std::string name = snapshot_name(when, taken, reason);
  // The listing may not show every entry, so the name is tried on disk as well. Adding it to the
  // taken ones makes snapshot_name move on to the next number.
  while (fs.exists(dir / name)) {
    taken.push_back(name);
    name = snapshot_name(when, taken, reason);
  }
  // Written without RecordTexts: those follow the last state.json, which this write does not
  // change.
  write_state(state, buffer);
  if (Status s = fs.write_file(dir / name, buffer, kPrivateFile, true); !s)
    return not_saved(s.error());

  index.push_back(snapshot_info(name, state));
  sort_newest_first(index);
  // The last 20 are kept, whether they read or not; the others go.
  files->push_back(ListedFile{name});
  // Only names of snapshots come back, so index.json and other files in the directory are never
  // removed here. With 21 snapshots, the loop removes just the one at position 20, the oldest.
  std::vector<ListedFile> kept = newest_first(std::move(*files));
  for (std::size_t i = kKeptSnapshots; i < kept.size(); ++i) {
    // A snapshot that cannot be removed stays: the next one tries again.
    if (fs.remove_file(dir / kept[i].name)) {
      // Matched by name, not by position: the index lacks the snapshots that did not read, so its
      // places differ from those in kept.
      std::erase_if(index, [&](const SnapshotInfo& info) { return info.nom == kept[i].name; });
    }
  }
  // Needed when a removal failed, as that snapshot's entry is then still in the index.
  if (index.size() > kKeptSnapshots) index.resize(kKeptSnapshots);
  // Last, so that the file on disk describes the index after pruning.
  write_index_file(index, fs);
  return name;
}

}  // namespace verandel
