// The view returned by every command: the records, the figures computed
// once from a single clock reading, and the installation facts.
#include "analytics/workspace_view.h"

#include <cstring>
#include <initializer_list>
#include <string_view>

#include "analytics/portfolio_figures.h"
#include "store/json_writer.h"
#include "store/persist.h"
#include "store/text.h"
#include "store/text_cursor.h"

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
  explicit ViewWriter(TextCursor& out, ViewLayout* layout = nullptr)
      : out_(out), layout_(layout) {}

  // A top-level member: its key literal (`{"name":` or `,"name":`), then its
  // value written by `value`, both noted in the layout when one is kept.
  template <class WriteValue>
  void member(std::string_view literal, WriteValue&& value) {
    const std::uint32_t key_begin = offset() + 2;
    out_.put(literal);
    const std::uint32_t value_begin = offset();
    if (layout_) {
      layout_->members.push_back({});
      items_ = &layout_->members.back().items;
    }
    is_list_ = false;
    value();
    if (layout_) {
      ViewLayout::Member& m = layout_->members.back();
      m.key = {key_begin, static_cast<std::uint32_t>(value_begin - 2)};
      m.value = {value_begin, offset()};
      m.is_list = is_list_;
      items_ = nullptr;
    }
  }

  void key(std::string_view literal) { out_.put(literal); }
  void text(std::string_view value) { out_.string(value); }
  void number(double value) { out_.number(value); }
  template <class Int>
  void integer(Int value) { out_.integer(value); }
  void boolean(bool value) { out_.boolean(value); }
  void raw(std::string_view json) { out_.put(json); }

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
    out_.put('}');
  }

  void write(const Locataire& l) {
    key("{\"actif\":"), boolean(l.actif);
    key(",\"bien_id\":"), text(l.bien_id);
    key(",\"charges\":"), number(l.charges);
    key(",\"email\":"), text(l.email);
    key(",\"id\":"), text(l.id);
    key(",\"loyer\":"), number(l.loyer);
    key(",\"nom\":"), text(l.nom);
    out_.put('}');
  }

  void write(const Paiement& p) {
    key("{\"annee\":"), integer(p.annee);
    key(",\"bien_id\":"), text(p.bien_id);
    key(",\"id\":"), text(p.id);
    key(",\"locataire_id\":"), text(p.locataire_id);
    key(",\"mois\":"), integer(p.mois);
    key(",\"montant\":"), number(p.montant);
    key(",\"statut\":"), text(p.statut);
    out_.put('}');
  }

  void write(const Charge& c) {
    key("{\"bien_id\":"), text(c.bien_id);
    key(",\"categorie\":"), text(c.categorie);
    key(",\"id\":"), text(c.id);
    key(",\"libelle\":"), text(c.libelle);
    key(",\"montant\":"), number(c.montant);
    out_.put('}');
  }

  void write(const ChatTurn& t) {
    key("{\"role\":"), text(t.role);
    key(",\"text\":"), text(t.text);
    out_.put('}');
  }

  void write(const SyncState& sync) {
    key("{\"base_url\":"), text(sync.base_url);
    key(",\"last_error\":"), text(sync.last_error);
    key(",\"last_ping\":"), text(sync.last_ping);
    key(",\"last_sync\":"), text(sync.last_sync);
    key(",\"token_present\":"), boolean(!is_blank(sync.token));  // the token itself never leaves
    out_.put('}');
  }

  template <class R>
  void write(const std::vector<R>& list) {
    write_items(list.size(), [&](std::size_t i) { write(list[i]); });
  }

  void write_biens(const std::vector<Bien>& biens, const PortfolioFigures& figures) {
    write_items(biens.size(), [&](std::size_t i) {
      write(biens[i], figures.cashflows[i], figures.first_tenants[i]);
    });
  }

 private:
  std::uint32_t offset() const { return static_cast<std::uint32_t>(out_.offset()); }

  template <class WriteItem>
  void write_items(std::size_t count, WriteItem&& item) {
    is_list_ = true;
    if (items_) items_->reserve(count);
    out_.put('[');
    for (std::size_t i = 0; i < count; ++i) {
      if (i > 0) out_.put(',');
      const std::uint32_t begin = offset();
      item(i);
      if (items_) items_->push_back({begin, offset()});
    }
    out_.put(']');
  }

  TextCursor& out_;
  bool is_list_ = false;
  ViewLayout* layout_;
  std::vector<ViewLayout::Span>* items_ = nullptr;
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

std::string write_view(const AppState& state, ViewLayout* layout) {
  const PortfolioFigures figures = portfolio_figures(state, current_utc_month());
  const std::string brief = local_brief(state, figures);
  std::string out;
  TextCursor cursor(out, estimated_view_size(state, brief.size()));
  ViewWriter w(cursor, layout);
  w.member("{\"biens\":", [&] { w.write_biens(state.biens, figures); });
  w.member(",\"brief\":", [&] { w.text(brief); });
  w.member(",\"charges\":", [&] { w.write(state.charges); });
  w.member(",\"chat\":", [&] { w.write(state.chat); });
  w.member(",\"contract\":", [&] { w.text(kContract); });
  w.member(",\"data_dir\":", [&] { w.text(to_display_utf8(data_dir().string())); });
  w.member(",\"locataires\":", [&] { w.write(state.locataires); });
  w.member(",\"next_action\":", [&] { w.text(next_action_code(state, figures)); });
  w.member(",\"paiements\":", [&] { w.write(state.paiements); });
  w.member(",\"portfolio\":", [&] { w.raw(write_compact(portfolio_resume(state, figures))); });
  w.member(",\"sync\":", [&] { w.write(state.sync); });
  cursor.put('}');
  cursor.finish();
  return out;
}

// The layout beside the text, as 32-bit words: per member its key and value
// spans, then its element count (kNotList for a scalar or object) and spans.
constexpr std::uint32_t kNotList = 0xFFFFFFFFu;

std::string encode_layout(const ViewLayout& layout) {
  std::size_t count = 0;
  for (const ViewLayout::Member& m : layout.members) count += 5 + 2 * m.items.size();
  std::string bytes(count * 4, '\0');
  char* p = bytes.data();
  const auto put = [&p](std::initializer_list<std::uint32_t> words) {
    for (const std::uint32_t w : words) {
      std::memcpy(p, &w, 4);
      p += 4;
    }
  };
  for (const ViewLayout::Member& m : layout.members) {
    put({m.key.begin, m.key.end, m.value.begin, m.value.end,
         m.is_list ? static_cast<std::uint32_t>(m.items.size()) : kNotList});
    for (const ViewLayout::Span& item : m.items) put({item.begin, item.end});
  }
  return bytes;
}

}  // namespace

std::string workspace_view_text(const AppState& state) { return write_view(state, nullptr); }

nlohmann::json workspace_view_answer(const AppState& state) {
  ViewLayout layout;
  std::string text = write_view(state, &layout);
  return raw_json(std::move(text), encode_layout(layout));
}

std::optional<ViewLayout> view_layout(const nlohmann::json& answer) {
  const std::string_view text = raw_json_text(answer);
  const std::string_view bytes = raw_json_sidecar(answer);
  if (bytes.empty() || bytes.size() % 4 != 0) return std::nullopt;
  std::vector<std::uint32_t> words(bytes.size() / 4);
  std::memcpy(words.data(), bytes.data(), bytes.size());
  const auto in_text = [&](ViewLayout::Span s) { return s.begin <= s.end && s.end <= text.size(); };
  ViewLayout layout;
  std::size_t i = 0;
  while (i < words.size()) {
    if (words.size() - i < 5) return std::nullopt;
    ViewLayout::Member m;
    m.key = {words[i], words[i + 1]};
    m.value = {words[i + 2], words[i + 3]};
    const std::uint32_t count = words[i + 4];
    i += 5;
    m.is_list = count != kNotList;
    if (m.is_list) {
      if ((words.size() - i) / 2 < count) return std::nullopt;
      m.items.reserve(count);
      for (std::uint32_t k = 0; k < count; ++k, i += 2) {
        const ViewLayout::Span item{words[i], words[i + 1]};
        if (!in_text(item)) return std::nullopt;
        m.items.push_back(item);
      }
    }
    if (!in_text(m.key) || !in_text(m.value)) return std::nullopt;
    layout.members.push_back(std::move(m));
  }
  return layout;
}

}  // namespace verandel
