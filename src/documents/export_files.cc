/*
 * Turns a path named by the page into a file the desktop may open or show. Both commands go
 * through one helper, which asks for a desktop link first, then for the path check, and calls the
 * desktop last, so a refused path never reaches it. The check resolves links before comparing
 * folders, because a comparison on the raw text could be fooled by ".." or by a link.
 */
#include "documents/export_files.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <system_error>

#include "store/persist.h"
#include "store/text.h"

namespace verandel {
namespace {

constexpr const char* kRefused =
    "Seuls les fichiers écrits par Verandel dans son dossier exports s'ouvrent d'ici";
constexpr const char* kNoDesktop = "Ouverture de fichiers indisponible sans la fenêtre";

bool written_by_us(const std::filesystem::path& file) {
  static constexpr std::array<std::string_view, 3> kExtensions = {".pdf", ".csv", ".txt"};
  // The last extension counts and case matters: "a.pdf.sh" gives ".sh" and "A.PDF" gives ".PDF",
  // both refused.
  const std::string extension = file.extension().string();
  return std::find(kExtensions.begin(), kExtensions.end(), extension) != kExtensions.end();
}

// `inner` lies strictly below `outer`, both resolved.
bool is_inside(const std::filesystem::path& inner, const std::filesystem::path& outer) {
  // Compared name by name, not as text, so "/d/exports2/a.pdf" is not taken as inside
  // "/d/exports".
  auto o = outer.begin(), i = inner.begin();
  for (; o != outer.end(); ++o, ++i) {
    if (i == inner.end() || *i != *o) return false;
  }
  // Names must remain in `inner`; without this the folder itself would pass.
  return i != inner.end();
}

template <class Open>
Result<std::string> hand_over(const std::string& path, Context& ctx, Open open) {
  if (ctx.desktop == nullptr) return fail(kNoDesktop);
  Result<std::filesystem::path> file = checked_export_file(path, data_dir() / "exports");
  if (!file) return fail(file.error());
  if (Status s = open(*ctx.desktop, *file); !s) return fail(s.error());
  return to_display_utf8(file->string());
}

}  // namespace

Result<std::filesystem::path> checked_export_file(std::string_view path,
                                                  const std::filesystem::path& exports) {
  // C calls such as lstat stop at a NUL, so a path holding one could be checked under another name
  // than the one given.
  if (path.empty() || path.find('\0') != std::string_view::npos) return fail(kRefused);
  std::error_code error;
  // The folder the application writes into, never a link to another one.
  if (std::filesystem::symlink_status(exports, error).type() !=
      std::filesystem::file_type::directory) {
    return fail(kRefused);
  }
  const std::filesystem::path folder = std::filesystem::canonical(exports, error);
  if (error) return fail(kRefused);
  // A missing file fails here too, since canonical needs the whole path to exist.
  const std::filesystem::path file = std::filesystem::canonical(std::filesystem::path(path), error);
  if (error || !is_inside(file, folder) || !written_by_us(file)) return fail(kRefused);
  // The resolved path itself, looked at without following anything more.
  struct stat st {};
  // A folder named "x.pdf" passes the extension test and is stopped here.
  if (::lstat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return fail(kRefused);
  return file;
}

Result<std::string> ouvrir_export(const std::string& path, Context& ctx) {
  return hand_over(path, ctx, [](DesktopLink& desktop, const std::filesystem::path& file) {
    return desktop.open(file);
  });
}

Result<std::string> afficher_export(const std::string& path, Context& ctx) {
  return hand_over(path, ctx, [](DesktopLink& desktop, const std::filesystem::path& file) {
    return desktop.show_in_folder(file);
  });
}

}  // namespace verandel
