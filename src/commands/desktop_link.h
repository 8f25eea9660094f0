#pragma once
// The commands' way to the user's desktop: a file the application wrote,
// opened with the desktop's default application or shown in its folder. The
// window provides it; without a window (verandel-bridge, tests) there is none.
#include <filesystem>
#include <string>

#include "store/result.h"

namespace verandel {

class DesktopLink {
 public:
  virtual ~DesktopLink() = default;
  // `file` has been checked by the caller: a regular file the application
  // wrote, given by its resolved path.
  virtual Status open(const std::filesystem::path& file) = 0;
  virtual Status show_in_folder(const std::filesystem::path& file) = 0;
  // Opens a `mailto:` address with the desktop's mail program. The caller
  // builds it; a desktop that cannot says so.
  virtual Status open_mailto(const std::string& uri) {
    (void)uri;
    return fail("Ouverture de la messagerie indisponible");
  }
};

}  // namespace verandel
