#pragma once
// The desktop's side of opening a written file, through GIO: the default
// application for the file, or the file manager showing it in its folder.
#include "commands/desktop_link.h"

namespace verandel {

class GioDesktopLink final : public DesktopLink {
 public:
  Status open(const std::filesystem::path& file) override;
  // Asks the file manager (org.freedesktop.FileManager1) to show the file
  // selected; when none answers, the folder opens with its default
  // application.
  Status show_in_folder(const std::filesystem::path& file) override;
  // The desktop's default handler of `mailto:` addresses.
  Status open_mailto(const std::string& uri) override;
};

}  // namespace verandel
