/*
 * Prepares an e-mail to a tenant about an exported document and opens it in the user's mail
 * program. preparer_email finds the tenant, checks the address and the file and builds the text
 * under the lock, then releases it before starting anything. The file name decides both the
 * wording and whether the document belongs to the tenant. xdg-email is tried first because it can
 * attach the file; otherwise the desktop opens a mailto link and the user is asked to attach it.
 */
#include "documents/email_document.h"

#include <glib.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <regex>

#include "commands/quittance.h"
#include "documents/export_files.h"
#include "documents/page_drawing.h"
#include "documents/quittance_pdf.h"
#include "store/persist.h"
#include "store/text.h"

namespace verandel {
namespace {

// Explicit ranges are used because std::isalnum depends on the locale and is undefined for
// negative char values. Bytes of accented letters are never accepted.
bool is_ascii_alnum(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// The subject and the body's phrase of a document.
struct Wording {
  std::string subject;
  std::string phrase;  // "votre quittance de loyer de juillet 2026"
};

// "de juillet 2026", "d'août 2026".
std::string of_month(const std::string& month) {
  // These two letters are enough: avril, août and octobre are the only French months that start
  // with a vowel.
  const bool vowel = !month.empty() && (month[0] == 'a' || month[0] == 'o');
  return (vowel ? "d'" : "de ") + month;
}

std::optional<std::uint32_t> month_number(const std::string& digits) {
  // The caller's pattern passes exactly two digits, so the conversion cannot throw; 00 and 13 to
  // 99 are turned down here.
  const int m = std::stoi(digits);
  if (m < 1 || m > 12) return std::nullopt;
  return static_cast<std::uint32_t>(m);
}

// What the file `name` is, when it was written for `tenant`.
Result<Wording> wording_of(const AppState& state, const Locataire& tenant,
                           const std::string& name, CalendarDate today) {
  static const std::string kNotTheirs = "Ce document ne concerne pas ce locataire";
  // The tenant's id in the form compared with the end of the file name. All patterns but the
  // receipt's rely on it.
  const std::string own = id_part(tenant.id);
  std::smatch m;
  // Captures the whole stem without its extension, because a receipt is recognised by its payment
  // and not by a tenant id in the name.
  static const std::regex quittance(R"(^(quittance-\d{4}-\d{2}-.*)\.(pdf|txt)$)");
  static const std::regex avis(R"(^avis-echeance-(\d{4})-(\d{2})-(.*)\.pdf$)");
  static const std::regex relance(R"(^relance-\d{4}-\d{2}-\d{2}-(.*)\.pdf$)");
  static const std::regex demeure(R"(^mise-en-demeure-\d{4}-\d{2}-\d{2}-(.*)\.pdf$)");
  static const std::regex depot(R"(^restitution-depot-(.*)\.pdf$)");
  static const std::regex regul(R"(^regularisation-charges-(\d{4})-(.*)\.pdf$)");
  if (std::regex_match(name, m, quittance)) {
    for (const Paiement& p : state.paiements) {
      // The expected stem is rebuilt for each of the tenant's payments, so a receipt whose payment
      // has been deleted, or belongs to someone else, matches none and is refused.
      if (p.locataire_id != tenant.id || receipt_file_stem(p) != m[1].str()) continue;
      if (p.mois < 1 || p.mois > 12) break;
      const std::string month = french_month(p.mois, p.annee);
      // The file name does not tell a full receipt from a partial one; the payment's facts, worked
      // out again from the current state, do.
      Result<QuittanceFacts> facts = quittance_facts(state, p.id, today);
      if (facts && !facts->paid_in_full)
        return Wording{"Reçu de paiement partiel — " + month,
                       "le reçu de votre paiement partiel " + of_month(month)};
      return Wording{"Quittance de loyer — " + month, "votre quittance de loyer " + of_month(month)};
    }
    return fail(kNotTheirs);
  }
  if (std::regex_match(name, m, avis) && m[3].str() == own) {
    const auto mois = month_number(m[2].str());
    if (!mois) return fail(kNotTheirs);
    const std::string month = french_month(*mois, std::stoi(m[1].str()));
    return Wording{"Avis d'échéance — " + month, "l'avis d'échéance " + of_month(month)};
  }
  if (std::regex_match(name, m, relance) && m[1].str() == own)
    return Wording{"Relance — loyers impayés", "une relance pour les loyers restant impayés"};
  if (std::regex_match(name, m, demeure) && m[1].str() == own)
    return Wording{"Mise en demeure de payer",
                   "une mise en demeure de payer les loyers restant impayés, également "
                   "adressée par lettre recommandée avec accusé de réception"};
  if (std::regex_match(name, m, depot) && m[1].str() == own)
    return Wording{"Restitution du dépôt de garantie",
                   "le décompte de restitution de votre dépôt de garantie"};
  if (std::regex_match(name, m, regul) && m[2].str() == own)
    return Wording{"Régularisation des charges — année " + m[1].str(),
                   "la régularisation des charges de l'année " + m[1].str()};
  // An unrecognised name and a document of another tenant get the same refusal.
  return fail(kNotTheirs);
}

// The unreserved characters of RFC 3986 stay; every other byte is encoded.
std::string percent_encoded(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (const char c : text) {
    if (is_ascii_alnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
      out += c;
    } else {
      // Plain char may be signed, and a byte of 0x80 or more would then give a negative index into
      // kHex. The two bytes of "é", C3 and A9, become %C3%A9; a space becomes %20.
      const auto u = static_cast<unsigned char>(c);
      out += '%';
      out += kHex[u >> 4];
      out += kHex[u & 0x0F];
    }
  }
  return out;
}

// Starts the program at `program` with `arguments`, without a shell and
// without waiting for it (the mail program may stay open); it is reaped
// by GLib's intermediate process.
Status spawn_detached(const std::string& program, const std::vector<std::string>& arguments) {
  // The entries borrow the strings of `program` and `arguments`, which outlive the call, and the
  // list must end with a null pointer. The casts only satisfy GLib's non-const signature.
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  GError* error = nullptr;
  // No search flag is given, so `program` has to be a path, as program_on_path returns, and not a
  // bare command name.
  const gboolean started =
      g_spawn_async(nullptr, argv.data(), nullptr,
                    static_cast<GSpawnFlags>(G_SPAWN_STDOUT_TO_DEV_NULL |
                                             G_SPAWN_STDIN_FROM_DEV_NULL),
                    nullptr, nullptr, nullptr, &error);
  if (started) return Status::success();
  std::string text = "La messagerie n'a pas pu s'ouvrir";
  // GLib hands over ownership of the error: its message is copied before it is freed.
  if (error) {
    text += std::string(" : ") + error->message;
    g_error_free(error);
  }
  return fail(text);
}

std::optional<std::string> program_on_path(const char* name) {
  // The returned string is allocated by GLib, hence the copy and the g_free.
  gchar* found = g_find_program_in_path(name);
  if (found == nullptr) return std::nullopt;
  std::string path(found);
  g_free(found);
  return path;
}

}  // namespace

// Accepts a deliberately narrow form: a single @, a dotted domain, and ASCII letters, digits and a
// few signs. Quoted local parts, display names and accented domains are refused, even where a mail
// system would take them.
bool is_plain_email(std::string_view address) {
  const std::size_t at = address.find('@');
  if (at == std::string_view::npos || at == 0 || address.find('@', at + 1) != std::string_view::npos)
    return false;
  const std::string_view local = address.substr(0, at);
  const std::string_view domain = address.substr(at + 1);
  // A leading hyphen is refused because the address becomes a command argument, where it could be
  // read as an option. The emptiness test must precede domain.front(); local cannot be empty,
  // since an @ at position 0 was refused above.
  if (local.front() == '-' || local.front() == '.' || domain.empty() || domain.front() == '-' ||
      domain.front() == '.' || domain.back() == '.' || domain.find('.') == std::string_view::npos)
    return false;
  const bool local_ok = std::all_of(local.begin(), local.end(), [](char c) {
    return is_ascii_alnum(c) || c == '.' || c == '_' || c == '%' || c == '+' || c == '-';
  });
  const bool domain_ok = std::all_of(domain.begin(), domain.end(), [](char c) {
    return is_ascii_alnum(c) || c == '.' || c == '-';
  });
  return local_ok && domain_ok && address.size() <= 254;
}

// Each value is an argument of its own, so spaces, quotes and line breaks in the subject or body
// need no escaping.
std::vector<std::string> xdg_email_arguments(const EmailCall& call) {
  return {"--utf8",   "--subject", call.subject, "--body", call.body,
          "--attach", call.attachment, "--to", call.to};
}

// Each part is encoded separately, so an "&" in the subject becomes %26 and cannot begin another
// field. The attachment is left out, as the link has no standard field for it.
std::string mailto_uri(const EmailCall& call) {
  return "mailto:" + percent_encoded(call.to) + "?subject=" + percent_encoded(call.subject) +
         "&body=" + percent_encoded(call.body);
}

Result<std::string> preparer_email(const std::string& path, const std::string& id, Context& ctx) {
  const CalendarDate today = ctx.today().local;
  // The lambda returns its own strings, so nothing in `call` refers to the state once the lock is
  // released.
  Result<EmailCall> call = ctx.held.with_lock([&](Workspace& ws) -> Result<EmailCall> {
    const AppState& state = ws.state;
    const auto tenant = std::find_if(state.locataires.begin(), state.locataires.end(),
                                     [&](const Locataire& l) { return !is_blank(id) && l.id == id; });
    if (tenant == state.locataires.end()) return fail("Locataire introuvable");
    const std::string to(trim(tenant->email));
    if (to.empty()) return fail("Ce locataire n'a pas d'adresse e-mail");
    if (!is_plain_email(to)) return fail("Adresse e-mail du locataire invalide");
    // The path is checked against the exports folder before its name is used to choose the
    // wording.
    Result<std::filesystem::path> file = checked_export_file(path, data_dir() / "exports");
    if (!file) return fail(file.error());
    Result<Wording> wording = wording_of(state, *tenant, file->filename().string(), today);
    if (!wording) return fail(wording.error());
    const std::string signed_by = printable(state.bailleur.nom);
    EmailCall c;
    c.to = to;
    c.subject = wording->subject;
    // Without a landlord name the letter is signed "Votre bailleur".
    c.body = "Bonjour,\n\nVeuillez trouver ci-joint " + wording->phrase +
             ".\n\nCordialement,\n" + (signed_by.empty() ? std::string("Votre bailleur") : signed_by);
    c.attachment = file->string();
    return c;
  });
  if (!call) return fail(call.error());

  // The lock is no longer held here, so starting the mail program does not hold up other commands.
  if (const std::optional<std::string> program = program_on_path("xdg-email")) {
    std::vector<std::string> arguments = xdg_email_arguments(*call);
    if (Status s = spawn_detached(*program, arguments); !s) return fail(s.error());
    // Success means that the mail program was started, not that the message was sent.
    return "Votre messagerie s'ouvre : message à " + call->to + ", « " + call->subject +
           " », avec " + to_display_utf8(std::filesystem::path(call->attachment).filename().string()) +
           " en pièce jointe.";
  }
  if (ctx.desktop == nullptr)
    return fail("Aucun programme de messagerie disponible (xdg-email introuvable)");
  if (Status s = ctx.desktop->open_mailto(mailto_uri(*call)); !s) return fail(s.error());
  // The answer gives the full path here, not just the name, because the user has to find the file
  // and attach it.
  return "Votre messagerie s'ouvre sans pièce jointe (xdg-email introuvable) : joignez-y le "
         "fichier " + to_display_utf8(call->attachment) + ".";
}

}  // namespace verandel
