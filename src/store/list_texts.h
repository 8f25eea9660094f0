#pragma once
// The texts a writer gave a list's records last time, so that the next
// write copies the bytes of each record unchanged at its place instead of
// writing it again: a save changes one payment among thousands, and the
// state file and the view are both written whole.
#include <cstdint>
#include <cstring>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "store/json_schema.h"
#include "store/text_cursor.h"

namespace verandel {

namespace json_detail {

// Equal to the byte: a double by its bits (0.0 and -0.0 are written apart),
// lists element by element.
template <class T>
bool identical(const T& a, const T& b) {
  if constexpr (std::is_same_v<T, double>) {
    return std::memcmp(&a, &b, sizeof a) == 0;
  } else if constexpr (Record<T>) {
    // Unrolled at compile time: thousands of records are compared per save.
    return [&]<std::size_t... F>(std::index_sequence<F...>) {
      return (identical(a.*std::get<Schema<T>::fields[F].member.index()>(Schema<T>::fields[F].member),
                        b.*std::get<Schema<T>::fields[F].member.index()>(Schema<T>::fields[F].member)) &&
              ...);
    }(std::make_index_sequence<Schema<T>::fields.size()>{});
  } else if constexpr (is_record_list<T>) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
      if (!identical(a[i], b[i])) return false;
    return true;
  } else {
    return a == b;
  }
}

}  // namespace json_detail

template <class R>
class ListTexts {
 public:
  // Before a list of `count` records is written.
  void begin(std::size_t count) {
    next_.clear();
    next_.reserve(count);
    writing_ = valid_;
    valid_ = false;
  }

  // Writes record `i` (in order from 0): a copy of its last text when it is
  // the same record as last time, else through `write(record)`.
  template <class Write>
  void item(TextCursor& out, std::size_t i, const R& record, Write&& write) {
    const std::size_t from = out.offset();
    if (writing_ && i < records_.size() && json_detail::identical(records_[i], record)) {
      const auto [begin, end] = spans_[i];
      out.put(std::string_view(text_).substr(begin, end - begin));
    } else {
      write(record);
      if (i < records_.size()) records_[i] = record;
      else records_.push_back(record);
    }
    next_.emplace_back(from, out.offset());
  }

  // After the list: keeps the texts just written for the next time.
  void end(const TextCursor& out, std::size_t count) {
    records_.resize(count);
    if (count == 0) {
      text_.clear();
      spans_.clear();
    } else {
      const std::size_t base = next_.front().first;
      text_.assign(out.written(base, next_.back().second));
      for (auto& [begin, end] : next_) {
        begin -= base;
        end -= base;
      }
      spans_.swap(next_);
    }
    valid_ = true;
  }

 private:
  std::vector<R> records_;  // as last written, place by place
  std::string text_;        // their texts, as a run of the last output
  std::vector<std::pair<std::size_t, std::size_t>> spans_;
  std::vector<std::pair<std::size_t, std::size_t>> next_;
  bool valid_ = false;    // the texts match the records
  bool writing_ = false;  // this write may copy them
};

// What the state file and the view remember of the two long lists.
struct RecordTexts {
  ListTexts<Paiement> paiements;
  ListTexts<Charge> charges;
};

// The remembered texts of a list of R, when kept; none for the other lists.
template <class R>
ListTexts<R>* texts_of(RecordTexts* texts) {
  if (!texts) return nullptr;
  if constexpr (std::is_same_v<R, Paiement>) return &texts->paiements;
  else if constexpr (std::is_same_v<R, Charge>) return &texts->charges;
  else return nullptr;
}

}  // namespace verandel
