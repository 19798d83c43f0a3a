// The catalogue probe of "image" entries: fills an image's row at load time with its usage word
// and the size of its first mip entry. It reads only the header and that entry; it checks neither
// the format, the mip count nor the stream database, so an image the reader cannot decode later
// still lists as Loaded with its size.
#pragma once

#include "src/archive/read_error.hpp"
#include "src/archive/resource_location.hpp"
#include "src/catalogue/asset.hpp"

namespace ombrel {

// The Image part of the catalogue record, status Loaded, with the location moved in. Errors of
// the entry read and of read_image_header pass through; data without one whole mip entry after
// the header is Io "failed to fill whole buffer".
ReadResult<ImageRecord> probe_image(ResourceLocation location);
// The same from the entry's data read beforehand (what location.read_data() gives), so the game
// loading can read the data of many entries at once.
ReadResult<ImageRecord> probe_image(ResourceLocation location, quarn::ByteCursor data);

}  // namespace ombrel
