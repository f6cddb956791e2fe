// Saving the score file: an atomic replacement (util::replace_file), so a crash or a full disk leaves either
// the old table or the new one, never a truncated file.
#include "scores/table.h"
#include "util/files.h"

namespace scores {

std::string SaveError::message() const {
  switch (kind) {
    case Kind::CreateDirectory:
      return "Cannot create the score directory: " + reason;
    case Kind::Write:
      return "Cannot save the scores: " + reason;
  }
  return reason;
}

util::Result<void, SaveError> save(const std::filesystem::path& file, std::string_view text) {
  auto replaced = util::replace_file(file, text);
  if (replaced) return {};
  const util::ReplaceError& error = replaced.error();
  const SaveError::Kind kind = error.kind == util::ReplaceError::Kind::CreateDirectory
                                   ? SaveError::Kind::CreateDirectory
                                   : SaveError::Kind::Write;
  return util::fail(SaveError{kind, error.reason});
}

}  // namespace scores
