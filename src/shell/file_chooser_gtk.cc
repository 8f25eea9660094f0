/*
 * Opens the desktop's file dialog without blocking and hands one outcome to a callback: a path, an
 * empty optional when nothing was accepted, or an error. choose_file builds the dialog from a
 * FileChoice and returns; on_response ends it later. Between the two, a heap record reached
 * through one global pointer holds the dialog and the callback, and its presence bars a second
 * dialog.
 */
#include "shell/file_chooser_gtk.h"

#include <utility>

#include "store/text.h"

namespace verandel {
namespace {

struct Pending {
  GtkFileChooserNative* chooser = nullptr;
  std::function<void(Result<std::optional<std::string>>)> done;
};

// One chooser at a time: the page waits on it.
Pending* open_chooser = nullptr;

Result<std::optional<std::string>> chosen_file(GtkFileChooser* chooser) {
  gchar* raw = gtk_file_chooser_get_filename(chooser);
  if (raw == nullptr) {
    return fail("Ce fichier n’est pas sur ce poste : copiez-le d’abord dans un dossier local.");
  }
  std::string path(raw);
  g_free(raw);
  // File names on Linux are plain bytes in any encoding, while the path must travel to the page as
  // JSON text.
  if (!is_valid_utf8(path)) {
    return fail("Le nom de ce fichier n’est pas lisible par Verandel : renommez-le, puis "
                "importez-le à nouveau.");
  }
  return std::optional<std::string>(std::move(path));
}

void on_response(GtkNativeDialog* dialog, gint response, gpointer data) {
  auto* pending = static_cast<Pending*>(data);
  // Any response other than accept keeps this empty optional: a success without a path, not an
  // error.
  Result<std::optional<std::string>> outcome = std::optional<std::string>();
  if (response == GTK_RESPONSE_ACCEPT) outcome = chosen_file(GTK_FILE_CHOOSER(dialog));
  // The pointer is cleared and the record freed before the callback runs, so the callback may open
  // another chooser.
  open_chooser = nullptr;
  auto done = std::move(pending->done);
  g_object_unref(pending->chooser);
  delete pending;
  done(std::move(outcome));
}

void add_patterns(GtkFileFilter* filter, const char* pattern) {
  gtk_file_filter_add_pattern(filter, pattern);
  gchar* upper = g_ascii_strup(pattern, -1);
  // Patterns are case-sensitive: "*.json" also gets "*.JSON", but "*.Json" stays unmatched.
  if (g_strcmp0(upper, pattern) != 0) gtk_file_filter_add_pattern(filter, upper);
  g_free(upper);
}

}  // namespace

FileChoice backup_choice(const std::string& exports_folder) {
  return {kBackupChooserTitle, "_Importer",
          {{"Sauvegardes Verandel (*.json)", {"*.json"}}}, exports_folder};
}

FileChoice statement_choice() {
  // GLib owns this string, so it is not freed; it is null when no download folder is known, and
  // the home folder serves instead.
  const gchar* downloads = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD);
  return {kStatementChooserTitle,
          "_Importer",
          {{"Relevés bancaires (OFX, QFX, CAMT.053, CFONB, QIF, CSV)",
            {"*.ofx", "*.qfx", "*.xml", "*.txt", "*.qif", "*.csv"}}},
          downloads != nullptr ? std::string(downloads) : std::string(g_get_home_dir())};
}

void choose_file(GtkWindow* parent, const FileChoice& choice,
                 std::function<void(Result<std::optional<std::string>>)> done) {
  // The refusal reaches `done` before this function returns, and the dialog already open is left
  // alone.
  if (open_chooser != nullptr) {
    done(fail("Une fenêtre de choix de fichier est déjà ouverte."));
    return;
  }
  GtkFileChooserNative* chooser = gtk_file_chooser_native_new(
      choice.title, parent, GTK_FILE_CHOOSER_ACTION_OPEN, choice.accept, "_Annuler");
  for (const ChooserFilter& wanted : choice.filters) {
    GtkFileFilter* filter = gtk_file_filter_new();
    gtk_file_filter_set_name(filter, wanted.name);
    for (const char* pattern : wanted.patterns) add_patterns(filter, pattern);
    gtk_file_chooser_add_filter(GTK_FILE_CHOOSER(chooser), filter);
  }
  GtkFileFilter* all = gtk_file_filter_new();
  gtk_file_filter_set_name(all, "Tous les fichiers");
  gtk_file_filter_add_pattern(all, "*");
  gtk_file_chooser_add_filter(GTK_FILE_CHOOSER(chooser), all);
  // A folder that does not exist yet is skipped, and the dialog chooses its own starting place.
  if (g_file_test(choice.folder.c_str(), G_FILE_TEST_IS_DIR)) {
    gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(chooser), choice.folder.c_str());
  }
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(chooser), TRUE);
  open_chooser = new Pending{chooser, std::move(done)};
  g_signal_connect(chooser, "response", G_CALLBACK(on_response), open_chooser);
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(chooser));
}

}  // namespace verandel
