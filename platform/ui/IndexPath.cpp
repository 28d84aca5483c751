/*
 * Writes an index path as text, section first: section 2, row 5 reads "[2, 5]".
 */
#include "platform/ui/IndexPath.h"

#include "platform/foundation/Format.h"

namespace platform {

std::string IndexPath::description() const { return format("[%d, %d]", section, row); }

}  // namespace platform
