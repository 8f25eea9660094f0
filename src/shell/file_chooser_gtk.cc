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
  if (!is_valid_utf8(path)) {
    return fail("Le nom de ce fichier n’est pas lisible par Verandel : renommez-le, puis "
                "importez-le à nouveau.");
  }
  return std::optional<std::string>(std::move(path));
}

void on_response(GtkNativeDialog* dialog, gint response, gpointer data) {
  auto* pending = static_cast<Pending*>(data);
  Result<std::optional<std::string>> outcome = std::optional<std::string>();
  if (response == GTK_RESPONSE_ACCEPT) outcome = chosen_file(GTK_FILE_CHOOSER(dialog));
  open_chooser = nullptr;
  auto done = std::move(pending->done);
  g_object_unref(pending->chooser);
  delete pending;
  done(std::move(outcome));
}

}  // namespace

void choose_backup_file(GtkWindow* parent, const std::string& folder,
                        std::function<void(Result<std::optional<std::string>>)> done) {
  if (open_chooser != nullptr) {
    done(fail("Une fenêtre de choix de fichier est déjà ouverte."));
    return;
  }
  GtkFileChooserNative* chooser = gtk_file_chooser_native_new(
      kBackupChooserTitle, parent, GTK_FILE_CHOOSER_ACTION_OPEN, "_Importer", "_Annuler");
  GtkFileFilter* backups = gtk_file_filter_new();
  gtk_file_filter_set_name(backups, "Sauvegardes Verandel (*.json)");
  gtk_file_filter_add_pattern(backups, "*.json");
  gtk_file_chooser_add_filter(GTK_FILE_CHOOSER(chooser), backups);
  GtkFileFilter* all = gtk_file_filter_new();
  gtk_file_filter_set_name(all, "Tous les fichiers");
  gtk_file_filter_add_pattern(all, "*");
  gtk_file_chooser_add_filter(GTK_FILE_CHOOSER(chooser), all);
  if (g_file_test(folder.c_str(), G_FILE_TEST_IS_DIR)) {
    gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(chooser), folder.c_str());
  }
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(chooser), TRUE);
  open_chooser = new Pending{chooser, std::move(done)};
  g_signal_connect(chooser, "response", G_CALLBACK(on_response), open_chooser);
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(chooser));
}

}  // namespace verandel
