// The view returned by every command: the records, the figures computed
// once from a single clock reading, and the installation facts.
#include "analytics/workspace_view.h"

#include <algorithm>
#include <array>
#include <optional>
#include <span>
#include <string_view>
#include <type_traits>
#include <utility>

#include "analytics/arrears.h"
#include "analytics/portfolio_figures.h"
#include "calendar/echeances.h"
#include "ledger/deposit.h"
#include "store/clock.h"
#include "store/json_schema.h"
#include "store/json_writer.h"
#include "store/persist.h"
#include "store/text.h"
#include "store/text_cursor.h"

namespace verandel {
namespace {

using json_detail::Schema;

constexpr const char* kContract = "2026-08-immo-desktop-1";

// The computed members a record carries in the view, beside its own.
template <class R>
struct ViewExtras {
  static constexpr std::array<std::string_view, 0> keys{};
};
template <>
struct ViewExtras<Bien> {
  static constexpr std::array<std::string_view, 2> keys{"cashflow", "locataire"};
};
template <>
struct ViewExtras<Locataire> {
  static constexpr std::array<std::string_view, 4> keys{"depot_echeance", "depot_penalite",
                                                        "impayes", "impayes_total"};
};

// A record's members and computed members in the view's key order, found
// once at compile time, and the key literals written before each value.
template <class R, std::size_t Extras>
struct ViewOrder {
  struct Entry {
    bool extra = false;
    std::size_t index = 0;
    std::string_view key;
  };
  static constexpr std::size_t kFields = Schema<R>::fields.size();
  static_assert(Extras == ViewExtras<R>::keys.size());

  static constexpr std::array<Entry, kFields + Extras> entries = [] {
    std::array<Entry, kFields + Extras> all{};
    for (std::size_t i = 0; i < kFields; ++i) all[i] = {false, i, Schema<R>::fields[i].key};
    for (std::size_t k = 0; k < Extras; ++k) all[kFields + k] = {true, k, ViewExtras<R>::keys[k]};
    std::sort(all.begin(), all.end(), [](const Entry& a, const Entry& b) { return a.key < b.key; });
    return all;
  }();

  // `{"key":` for the first member, `,"key":` for the others.
  static const std::array<std::string, kFields + Extras>& literals() {
    static const auto table = [] {
      std::array<std::string, kFields + Extras> out;
      for (std::size_t i = 0; i < out.size(); ++i) {
        out[i] = i == 0 ? "{" : ",";
        append_json_string(out[i], entries[i].key);
        out[i] += ':';
      }
      return out;
    }();
    return table;
  }
};

// Writes the view's text member by member. Every object is written with its
// keys in ascending byte order, as the tree's writer would; each key literal
// carries its quotes, its colon and the comma before it.
class ViewWriter {
 public:
  explicit ViewWriter(TextCursor& out, ViewLayout* layout = nullptr, RecordTexts* texts = nullptr)
      : out_(out), layout_(layout), texts_(texts) {}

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

  // A record with its table's members, keys in ascending byte order, every
  // member written (the view shows defaults too).
  template <json_detail::Record R>
  void write(const R& record) {
    write_sorted<R, 0>(record, [](std::size_t) {});
  }

  // A property, with its figures beside its own members.
  void write(const Bien& b, double flow, const std::string* tenant) {
    write_sorted<Bien, 2>(b, [&](std::size_t extra) {
      if (extra == 0) number(flow);
      else text(tenant ? std::string_view(*tenant) : "Vacant");
    });
  }

  // A tenant, with the months it owes and their total beside its own
  // members, and, once its lease has ended and while its deposit is not
  // returned, the deposit's deadline and the penalty owed on `today` ("" and
  // 0 otherwise).
  void write(const Locataire& l, std::span<const MonthOwed> owed, CalendarDate today) {
    const bool deposit_pending = bail_termine(l) && !depot_restitue(l);
    const std::optional<CalendarDate> deadline =
        deposit_pending ? depot_echeance(l) : std::nullopt;
    write_sorted<Locataire, 4>(l, [&](std::size_t extra) {
      if (extra == 3) {
        Cents total = 0;
        for (const MonthOwed& m : owed) total += m.reste();
        number(euros_of(total));
        return;
      }
      if (extra == 0) {
        text(deadline ? iso_date(*deadline) : std::string());
        return;
      }
      if (extra == 1) {
        number(deadline ? euros_of(depot_penalite(l, today)) : 0.0);
        return;
      }
      out_.put('[');
      for (std::size_t i = 0; i < owed.size(); ++i) {
        key(i == 0 ? "{\"annee\":" : ",{\"annee\":"), integer(owed[i].annee);
        key(",\"du\":"), number(euros_of(owed[i].du));
        key(",\"mois\":"), integer(owed[i].mois);
        key(",\"recu\":"), number(euros_of(owed[i].recu));
        out_.put('}');
      }
      out_.put(']');
    });
  }

  void write(const IrlIndices& indices) {
    out_.put('{');
    for (std::size_t i = 0; i < indices.list.size(); ++i) {
      if (i > 0) out_.put(',');
      text(indices.list[i].trimestre);
      out_.put(':');
      number(indices.list[i].valeur);
    }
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
    ListTexts<R>* memo = texts_of<R>(texts_);
    if (!memo) return write_items(list.size(), [&](std::size_t i) { write(list[i]); });
    memo->begin(list.size());
    write_items(list.size(), [&](std::size_t i) {
      memo->item(out_, i, list[i], [&](const R& record) { write(record); });
    });
    memo->end(out_, list.size());
  }

  void write_locataires(const std::vector<Locataire>& locataires, const Arrears& owed,
                        CalendarDate today) {
    write_items(locataires.size(),
                [&](std::size_t i) { write(locataires[i], owed.of(i), today); });
  }

  // The calendar's items, each with its keys in ascending order.
  void write(const std::vector<Echeance>& items) {
    write_items(items.size(), [&](std::size_t i) {
      const Echeance& e = items[i];
      key("{\"bien_id\":"), text(e.bien_id);
      key(",\"date\":"), text(iso_date(e.date));
      key(",\"locataire_id\":"), text(e.locataire_id);
      key(",\"montant\":");
      if (e.montant) integer(*e.montant);
      else raw("null");
      key(",\"titre\":"), text(e.titre);
      key(",\"type\":"), text(e.type);
      out_.put('}');
    });
  }

  void write_texts(const std::vector<std::string_view>& texts) {
    write_items(texts.size(), [&](std::size_t i) { text(texts[i]); });
  }

  // A snapshot of the index: its counts, its date and its name.
  void write(const SnapshotInfo& info) {
    key("{\"biens\":"), integer(info.biens);
    key(",\"charges\":"), integer(info.charges);
    key(",\"date\":"), text(info.date);
    key(",\"locataires\":"), integer(info.locataires);
    key(",\"nom\":"), text(info.nom);
    key(",\"paiements\":"), integer(info.paiements);
    out_.put('}');
  }

  void write_biens(const std::vector<Bien>& biens, const PortfolioFigures& figures) {
    write_items(biens.size(), [&](std::size_t i) {
      write(biens[i], figures.cashflows[i], figures.first_tenants[i]);
    });
  }

 private:
  std::uint32_t offset() const { return static_cast<std::uint32_t>(out_.offset()); }

  template <class T>
  void value(const T& v) {
    if constexpr (std::is_same_v<T, std::string>) text(v);
    else if constexpr (std::is_same_v<T, double>) number(v);
    else if constexpr (std::is_same_v<T, bool>) boolean(v);
    else if constexpr (json_detail::Record<T>) write(v);
    else if constexpr (json_detail::is_record_list<T>) {
      out_.put('[');
      for (std::size_t i = 0; i < v.size(); ++i) {
        if (i > 0) out_.put(',');
        write(v[i]);
      }
      out_.put(']');
    } else integer(v);
  }

  // The members of R, then `Extras` computed ones named in ViewExtras<R>,
  // merged in key order; `extra(k)` writes the k-th computed one.
  template <json_detail::Record R, std::size_t Extras, class WriteExtra>
  void write_sorted(const R& record, WriteExtra&& extra) {
    constexpr auto& order = ViewOrder<R, Extras>::entries;
    const auto& literals = ViewOrder<R, Extras>::literals();
    [&]<std::size_t... I>(std::index_sequence<I...>) {
      ((key(literals[I]),
        [&] {
          if constexpr (order[I].extra) {
            extra(order[I].index);
          } else {
            constexpr auto& spec = Schema<R>::fields[order[I].index];
            value(record.*std::get<spec.member.index()>(spec.member));
          }
        }()),
       ...);
    }(std::make_index_sequence<order.size()>{});
    out_.put('}');
  }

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
  RecordTexts* texts_;
  std::vector<ViewLayout::Span>* items_ = nullptr;
};

// Generous for typical records, so that the text is written without growing;
// the free texts that can be long (chat, brief) are counted as they are.
std::size_t estimated_view_size(const AppState& state, std::size_t brief_size,
                                std::size_t months_owed, std::size_t snapshot_count,
                                std::size_t calendar_items) {
  std::size_t chat_text = 0;
  for (const ChatTurn& t : state.chat) chat_text += t.text.size() + t.role.size();
  return 4096 + brief_size + chat_text + 160 * snapshot_count + 64 * state.chat.size() +
         560 * state.biens.size() +
         480 * state.locataires.size() + 280 * state.paiements.size() +
         280 * state.charges.size() + 64 * months_owed + 220 * calendar_items;
}

// The summary of the portfolio, with what the tenants owe in all.
nlohmann::json portfolio_object(const AppState& state, const PortfolioFigures& figures,
                                const Arrears& owed) {
  nlohmann::json summary = portfolio_resume(state, figures);
  summary["impayes_total"] = number_or_null(owed.total);
  return summary;
}

std::string write_view(const AppState& state, const std::vector<SnapshotInfo>& snapshots,
                       const Today& now, ViewLayout* layout, RecordTexts* texts = nullptr) {
  const CivilDate today = now.utc;
  const YearMonth month{today.mois, today.annee};
  const PortfolioFigures figures = portfolio_figures(state, month);
  const Arrears owed = arrears(state, month);
  const std::string brief = local_brief(state, figures);
  const std::vector<Echeance> calendar = echeances(state, today);
  std::string out;
  TextCursor cursor(out, estimated_view_size(state, brief.size(), owed.months.size(),
                                             snapshots.size(), calendar.size()));
  ViewWriter w(cursor, layout, texts);
  w.member("{\"bailleur\":", [&] { w.write(state.bailleur); });
  w.member(",\"biens\":", [&] { w.write_biens(state.biens, figures); });
  w.member(",\"brief\":", [&] { w.text(brief); });
  w.member(",\"charges\":", [&] { w.write(state.charges); });
  w.member(",\"chat\":", [&] { w.write(state.chat); });
  w.member(",\"contract\":", [&] { w.text(kContract); });
  w.member(",\"data_dir\":", [&] { w.text(to_display_utf8(data_dir().string())); });
  w.member(",\"echeances\":", [&] { w.write(calendar); });
  w.member(",\"irl_indices\":", [&] { w.write(state.irl_indices); });
  w.member(",\"locataires\":", [&] { w.write_locataires(state.locataires, owed, today); });
  w.member(",\"next_action\":", [&] { w.text(next_action_code(state, figures)); });
  w.member(",\"paiements\":", [&] { w.write(state.paiements); });
  w.member(",\"portfolio\":", [&] { w.raw(write_compact(portfolio_object(state, figures, owed))); });
  w.member(",\"revisions_irl\":", [&] { w.write_texts(irl_revisions_due(state, today)); });
  w.member(",\"snapshots\":", [&] { w.write(snapshots); });
  w.member(",\"sync\":", [&] { w.write(state.sync); });
  cursor.put('}');
  cursor.finish();
  return out;
}

}  // namespace

std::string workspace_view_text(const AppState& state,
                                const std::vector<SnapshotInfo>& snapshots) {
  return write_view(state, snapshots, system_clock().today(), nullptr);
}

std::string workspace_view_text(const AppState& state, const Today& today) {
  return write_view(state, {}, today, nullptr);
}

ViewText workspace_view_answer(const AppState& state,
                               const std::vector<SnapshotInfo>& snapshots) {
  return workspace_view_answer(state, snapshots, system_clock().today());
}

ViewText workspace_view_answer(const AppState& state, const std::vector<SnapshotInfo>& snapshots,
                               const Today& today) {
  ViewText view;
  view.text = write_view(state, snapshots, today, &view.layout);
  return view;
}

ViewText workspace_view_answer(const Workspace& workspace) {
  return workspace_view_answer(workspace, system_clock().today());
}

ViewText workspace_view_answer(const Workspace& workspace, const Today& today) {
  ViewText view;
  view.text = write_view(workspace.state, workspace.snapshots, today, &view.layout,
                         &workspace.view_texts);
  return view;
}

}  // namespace verandel
