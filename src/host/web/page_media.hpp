#pragma once
// The drives of a page: folders of the module's own file system (where the page puts the set's
// screen files). A page runs no other programs and loads no modules, so it has no diskette images
// or archives.

#include "console/drives/media_source.hpp"

namespace flipreel {

[[nodiscard]] const MediaSource& page_media();

}  // namespace flipreel
