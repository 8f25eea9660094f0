// OFX 1.x (SGML), 2.x (XML) and QFX through libofx. The library reads a
// file by its path: the bytes already read are written to a file of a
// private temporary folder (mode 0700), removed once read. libofx keeps its
// settings in globals and is used by one reader at a time.
#include <fcntl.h>
#include <libofx/libofx.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <mutex>
#include <system_error>

#include <glib.h>

#include "statements/statement_formats.h"
#include "store/fd.h"
#include "store/text.h"

// libofx's message switches (messages.hh, not installed): zero keeps the
// library from writing to the standard error.
extern int ofx_PARSER_msg;
extern int ofx_DEBUG_msg;
extern int ofx_WARNING_msg;
extern int ofx_ERROR_msg;
extern int ofx_INFO_msg;
extern int ofx_STATUS_msg;

namespace verandel::statement_detail {
namespace {

std::mutex ofx_mutex;

struct OfxRead {
  Statement statement;
  std::string error;
  std::size_t transactions = 0;
};

std::optional<std::string> day_of(std::time_t t) {
  std::tm tm{};
  if (!gmtime_r(&t, &tm)) return std::nullopt;
  return iso_day(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday);
}

// The text of a fixed libofx buffer, as UTF-8.
std::string text_of(const char* buffer, std::size_t capacity) {
  std::size_t n = 0;
  while (n < capacity && buffer[n] != '\0') ++n;
  return squeeze_spaces(to_utf8(std::string_view(buffer, n)));
}

int on_account(const OfxAccountData data, void* user) {
  auto& read = *static_cast<OfxRead*>(user);
  if (!read.statement.compte.empty()) return 0;
  if (data.account_number_valid)
    read.statement.compte = text_of(data.account_number, sizeof data.account_number);
  else if (data.account_id_valid)
    read.statement.compte = text_of(data.account_id, sizeof data.account_id);
  return 0;
}

int on_statement(const OfxStatementData data, void* user) {
  auto& read = *static_cast<OfxRead*>(user);
  if (data.date_start_valid)
    if (auto d = day_of(data.date_start)) read.statement.debut = *d;
  if (data.date_end_valid)
    if (auto d = day_of(data.date_end)) read.statement.fin = *d;
  return 0;
}

int on_transaction(const OfxTransactionData data, void* user) {
  auto& read = *static_cast<OfxRead*>(user);
  ++read.transactions;
  if (!read.error.empty()) return 0;
  const std::string where = "élément STMTTRN n° " + std::to_string(read.transactions);
  if (!data.amount_valid) {
    read.error = unreadable_at(where, "montant (TRNAMT) absent");
    return 0;
  }
  const std::optional<std::string> day =
      data.date_posted_valid ? day_of(data.date_posted) : std::nullopt;
  if (!day) {
    read.error = unreadable_at(where, "date (DTPOSTED) absente ou invalide");
    return 0;
  }
  if (!fits_cents(data.amount)) {
    read.error = unreadable_at(where, "montant (TRNAMT) invalide");
    return 0;
  }
  StatementLine line;
  line.date = *day;
  line.montant = cents_of(data.amount);
  std::string name = data.name_valid ? text_of(data.name, sizeof data.name) : std::string();
  const std::string memo = data.memo_valid ? text_of(data.memo, sizeof data.memo) : std::string();
  if (!memo.empty() && name.find(memo) == std::string::npos)
    name = name.empty() ? memo : name + " " + memo;
  line.libelle = std::move(name);
  if (data.fi_id_valid) line.ref = text_of(data.fi_id, sizeof data.fi_id);
  read.statement.lignes.push_back(std::move(line));
  return 0;
}

// A folder of the temporary directory only this user reads, removed with
// what it holds.
class PrivateTempDir {
 public:
  PrivateTempDir() {
    std::string pattern = (std::filesystem::path(g_get_tmp_dir()) / "verandel-releve-XXXXXX").string();
    if (::mkdtemp(pattern.data())) path_ = pattern;
  }
  ~PrivateTempDir() {
    std::error_code ignored;
    if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
  }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

}  // namespace

Result<Statement> read_ofx(std::string_view bytes) {
  PrivateTempDir dir;
  if (dir.path().empty()) return fail("Relevé : dossier temporaire indisponible");
  const std::filesystem::path file = dir.path() / "releve.ofx";
  {
    Fd fd(::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
    if (fd.get() < 0 || !write_all(fd.get(), bytes) || fd.close() != 0)
      return fail("Relevé : écriture temporaire impossible");
  }

  OfxRead read;
  read.statement.format = "OFX";
  int status = 0;
  {
    std::lock_guard guard(ofx_mutex);
    ofx_PARSER_msg = ofx_DEBUG_msg = ofx_WARNING_msg = ofx_ERROR_msg = ofx_INFO_msg =
        ofx_STATUS_msg = 0;
    LibofxContextPtr context = libofx_get_new_context();
    ofx_set_account_cb(context, on_account, &read);
    ofx_set_statement_cb(context, on_statement, &read);
    ofx_set_transaction_cb(context, on_transaction, &read);
    status = libofx_proc_file(context, file.c_str(), OFX);
    libofx_free_context(context);
  }
  if (!read.error.empty()) return fail(read.error);
  if (status != 0) return fail(unreadable_at("élément OFX", "structure incomplète ou mal formée"));
  return std::move(read.statement);
}

}  // namespace verandel::statement_detail
