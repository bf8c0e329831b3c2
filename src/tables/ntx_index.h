// NtxIndex: the Index of one open NTX file (the B-tree of ntx_tree.h with the key expression
// stored in the file), reporting faults through the table layer's error hook.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "platform/file_system.h"
#include "tables/index.h"
#include "tables/key_expression.h"
#include "tables/ntx_tree.h"

namespace rd::tables {

class NtxIndex : public Index {
 public:
  // REQUIRES: `tree` was opened on `file`, `expression` compiled from its header.
  NtxIndex(TableEnv& env, std::string path, std::unique_ptr<platform::File> file,
           std::unique_ptr<ntx::Tree> tree, std::unique_ptr<KeyExpression> expression);

  const std::string& path() const override { return path_; }
  platform::File* file() override { return file_.get(); }
  const std::string& expression() const override { return expression_->text(); }
  int key_length() const override { return tree_->header().key_length; }
  std::string key_of(const Table& table) override;

  bool insert(std::string_view key, uint32_t record) override;
  bool remove(std::string_view key, uint32_t record) override;
  // The three steps under one hold of the update lock (shared use); each step still commits on
  // its own. A fault ends the hold before it is reported, so no lock is kept while the operator
  // is asked.
  bool change_key(std::string_view old_key, std::string_view new_key, uint32_t record) override;

  uint32_t first() override;
  uint32_t last() override;
  uint32_t next() override;
  uint32_t prev() override;
  uint32_t seek(std::string_view value, bool* exact) override;
  bool position(std::string_view key, uint32_t record) override;
  std::string cursor_key() const override { return tree_->cursor_key(); }

  ntx::Tree& tree() { return *tree_; }
  const KeyExpression& compiled() const { return *expression_; }

 private:
  // Reports a fault of the last tree call; true when the operator chose Retry.
  bool report(bool can_retry);
  template <typename Op>
  auto run(Op op) -> decltype(op());
  // Finishes a call `op` that already ran once and gave `result`: its fault reported, and the
  // call repeated while the operator chooses Retry.
  template <typename Op>
  auto settle(decltype(std::declval<Op>()()) result, Op op) -> decltype(op());

  TableEnv& env_;
  std::string path_;
  std::unique_ptr<platform::File> file_;  // never null
  std::unique_ptr<ntx::Tree> tree_;
  std::unique_ptr<KeyExpression> expression_;
};

// Opens an NTX file for a table's field list without a Table (tools, tests). Null with `error`
// set when the file cannot be opened, its header is damaged or its expression is not accepted.
std::unique_ptr<NtxIndex> open_ntx_file(TableEnv& env, std::string_view path,
                                        const std::vector<FieldDef>& fields, bool exclusive,
                                        std::string* error, platform::OpenStatus* status = nullptr);

// Rebuilds an existing NTX file from the key expression, key length and decimals stored in it,
// over every record of the table (its signature, and so its lock positions, kept). False with
// `error` set when the file cannot be read, holds a FOR condition, a unique or descending flag, or
// its expression is not accepted.
bool rebuild_ntx(TableEnv& env, std::string_view path, Table& table, std::string* error);

}  // namespace rd::tables
