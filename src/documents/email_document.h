#pragma once
// Sending a written document to its tenant from the landlord's own mail
// program: the program never sends mail itself. `xdg-email` (xdg-utils)
// opens a new message with the recipient, a French subject, a short body
// and the file attached, each as its own argument (no shell); without
// `xdg-email`, a `mailto:` address goes to the desktop, without the file.
#include <string>
#include <vector>

#include "commands/context.h"

namespace verandel {

// What the mail program is handed.
struct EmailCall {
  std::string to;
  std::string subject;
  std::string body;
  std::string attachment;  // the checked file's resolved path
};

// The arguments after the program's name: --utf8, --subject, --body,
// --attach and --to, each followed by its value as one argument.
std::vector<std::string> xdg_email_arguments(const EmailCall& call);

// "mailto:<to>?subject=…&body=…", every byte outside the unreserved set
// percent-encoded.
std::string mailto_uri(const EmailCall& call);

// An address the mail programs take as one recipient: ASCII letters,
// digits and ._%+- before a single @, a domain of letters, digits, dots
// and hyphens with a dot inside; no leading hyphen or dot.
bool is_plain_email(std::string_view address);

// The command preparer_email: `path` must be a file of exports/ (see
// export_files) that the application wrote for tenant `id` (a receipt of
// one of its payments, or one of its letters, by the file's name). Answers
// a French sentence saying what opened. Errors: "Locataire introuvable",
// "Ce locataire n'a pas d'adresse e-mail", "Adresse e-mail du locataire
// invalide", the exports check's refusal, "Ce document ne concerne pas ce
// locataire", "Aucun programme de messagerie disponible (xdg-email
// introuvable)" without xdg-email nor a window.
Result<std::string> preparer_email(const std::string& path, const std::string& id, Context& ctx);

}  // namespace verandel
