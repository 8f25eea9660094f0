// The view returned by every command: the records, the figures computed
// once from a single clock reading, and the installation facts.
#include "analytics/workspace_view.h"

#include <charconv>
#include <string_view>

#include "analytics/portfolio_figures.h"
#include "store/json_writer.h"
#include "store/persist.h"
#include "store/text.h"

namespace verandel {
namespace {

constexpr const char* kContract = "2026-08-immo-desktop-1";

nlohmann::json property_object(const Bien& b, double flow, const std::string* tenant) {
  nlohmann::json object = nlohmann::json::object();
  object["adresse"] = b.adresse;
  object["cashflow"] = number_or_null(flow);
  object["code_postal"] = b.code_postal;
  object["credit_mensualite"] = number_or_null(b.credit_mensualite);
  object["id"] = b.id;
  object["locataire"] = tenant ? *tenant : std::string("Vacant");
  object["nom"] = b.nom;
  object["notes"] = b.notes;
  object["prix_achat"] = number_or_null(b.prix_achat);
  object["surface"] = number_or_null(b.surface);
  object["type_bien"] = b.type_bien;
  object["ville"] = b.ville;
  return object;
}

nlohmann::json property_objects(const AppState& state, const PortfolioFigures& figures) {
  nlohmann::json array = nlohmann::json::array();
  array.get_ref<nlohmann::json::array_t&>().reserve(state.biens.size());
  for (std::size_t i = 0; i < state.biens.size(); ++i) {
    array.push_back(property_object(state.biens[i], figures.cashflows[i], figures.first_tenants[i]));
  }
  return array;
}

template <typename Record>
nlohmann::json record_array(const std::vector<Record>& records) {
  nlohmann::json array = nlohmann::json::array();
  array.get_ref<nlohmann::json::array_t&>().reserve(records.size());
  for (const Record& r : records) array.push_back(to_json(r));
  return array;
}

nlohmann::json sync_object(const SyncState& sync) {
  nlohmann::json object = nlohmann::json::object();
  object["base_url"] = sync.base_url;
  object["last_error"] = sync.last_error;
  object["last_ping"] = sync.last_ping;
  object["last_sync"] = sync.last_sync;
  object["token_present"] = !is_blank(sync.token);  // the token itself never leaves
  return object;
}

}  // namespace

nlohmann::json workspace_view(const AppState& state) {
  const PortfolioFigures figures = portfolio_figures(state, current_utc_month());
  nlohmann::json view = nlohmann::json::object();
  view["biens"] = property_objects(state, figures);
  view["brief"] = local_brief(state, figures);
  view["charges"] = record_array(state.charges);
  view["chat"] = record_array(state.chat);
  view["contract"] = kContract;
  view["data_dir"] = to_display_utf8(data_dir().string());
  view["locataires"] = record_array(state.locataires);
  view["next_action"] = next_action_code(state, figures);
  view["paiements"] = record_array(state.paiements);
  view["portfolio"] = portfolio_resume(state, figures);
  view["sync"] = sync_object(state.sync);
  return view;
}

namespace {

// Writes the view's text member by member. Every object is written with its
// keys in ascending byte order, as the tree's writer would; each key literal
// carries its quotes, its colon and the comma before it.
class ViewWriter {
 public:
  explicit ViewWriter(std::string& out) : out_(out) {}

  void key(std::string_view literal) { out_.append(literal); }
  void text(std::string_view value) { append_json_string(out_, value); }
  void number(double value) { append_json_number(out_, value); }
  template <class Int>
  void integer(Int value) {
    char buf[16];
    const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value);
    (void)ec;  // 16 bytes hold any 32-bit integer
    out_.append(buf, end);
  }
  void boolean(bool value) { out_.append(value ? "true" : "false"); }

  void write(const Bien& b, double flow, const std::string* tenant) {
    key("{\"adresse\":"), text(b.adresse);
    key(",\"cashflow\":"), number(flow);
    key(",\"code_postal\":"), text(b.code_postal);
    key(",\"credit_mensualite\":"), number(b.credit_mensualite);
    key(",\"id\":"), text(b.id);
    key(",\"locataire\":"), text(tenant ? std::string_view(*tenant) : "Vacant");
    key(",\"nom\":"), text(b.nom);
    key(",\"notes\":"), text(b.notes);
    key(",\"prix_achat\":"), number(b.prix_achat);
    key(",\"surface\":"), number(b.surface);
    key(",\"type_bien\":"), text(b.type_bien);
    key(",\"ville\":"), text(b.ville);
    out_ += '}';
  }

  void write(const Locataire& l) {
    key("{\"actif\":"), boolean(l.actif);
    key(",\"bien_id\":"), text(l.bien_id);
    key(",\"charges\":"), number(l.charges);
    key(",\"email\":"), text(l.email);
    key(",\"id\":"), text(l.id);
    key(",\"loyer\":"), number(l.loyer);
    key(",\"nom\":"), text(l.nom);
    out_ += '}';
  }

  void write(const Paiement& p) {
    key("{\"annee\":"), integer(p.annee);
    key(",\"bien_id\":"), text(p.bien_id);
    key(",\"id\":"), text(p.id);
    key(",\"locataire_id\":"), text(p.locataire_id);
    key(",\"mois\":"), integer(p.mois);
    key(",\"montant\":"), number(p.montant);
    key(",\"statut\":"), text(p.statut);
    out_ += '}';
  }

  void write(const Charge& c) {
    key("{\"bien_id\":"), text(c.bien_id);
    key(",\"categorie\":"), text(c.categorie);
    key(",\"id\":"), text(c.id);
    key(",\"libelle\":"), text(c.libelle);
    key(",\"montant\":"), number(c.montant);
    out_ += '}';
  }

  void write(const ChatTurn& t) {
    key("{\"role\":"), text(t.role);
    key(",\"text\":"), text(t.text);
    out_ += '}';
  }

  void write(const SyncState& sync) {
    key("{\"base_url\":"), text(sync.base_url);
    key(",\"last_error\":"), text(sync.last_error);
    key(",\"last_ping\":"), text(sync.last_ping);
    key(",\"last_sync\":"), text(sync.last_sync);
    key(",\"token_present\":"), boolean(!is_blank(sync.token));  // the token itself never leaves
    out_ += '}';
  }

  template <class R>
  void write(const std::vector<R>& list) {
    out_ += '[';
    for (std::size_t i = 0; i < list.size(); ++i) {
      if (i > 0) out_ += ',';
      write(list[i]);
    }
    out_ += ']';
  }

  void write_biens(const std::vector<Bien>& biens, const PortfolioFigures& figures) {
    out_ += '[';
    for (std::size_t i = 0; i < biens.size(); ++i) {
      if (i > 0) out_ += ',';
      write(biens[i], figures.cashflows[i], figures.first_tenants[i]);
    }
    out_ += ']';
  }

 private:
  std::string& out_;
};

// Generous for typical records, so that the text is written without growing;
// the free texts that can be long (chat, brief) are counted as they are.
std::size_t estimated_view_size(const AppState& state, std::size_t brief_size) {
  std::size_t chat_text = 0;
  for (const ChatTurn& t : state.chat) chat_text += t.text.size() + t.role.size();
  return 4096 + brief_size + chat_text + 64 * state.chat.size() + 420 * state.biens.size() +
         260 * state.locataires.size() + 240 * state.paiements.size() +
         240 * state.charges.size();
}

}  // namespace

std::string workspace_view_text(const AppState& state) {
  const PortfolioFigures figures = portfolio_figures(state, current_utc_month());
  const std::string brief = local_brief(state, figures);
  std::string out;
  out.reserve(estimated_view_size(state, brief.size()));
  ViewWriter w(out);
  w.key("{\"biens\":"), w.write_biens(state.biens, figures);
  w.key(",\"brief\":"), w.text(brief);
  w.key(",\"charges\":"), w.write(state.charges);
  w.key(",\"chat\":"), w.write(state.chat);
  w.key(",\"contract\":"), w.text(kContract);
  w.key(",\"data_dir\":"), w.text(to_display_utf8(data_dir().string()));
  w.key(",\"locataires\":"), w.write(state.locataires);
  w.key(",\"next_action\":"), w.text(next_action_code(state, figures));
  w.key(",\"paiements\":"), w.write(state.paiements);
  w.key(",\"portfolio\":"), out += write_compact(portfolio_resume(state, figures));
  w.key(",\"sync\":"), w.write(state.sync);
  out += '}';
  return out;
}

nlohmann::json workspace_view_answer(const AppState& state) {
  return raw_json(workspace_view_text(state));
}

}  // namespace verandel
