#pragma once
// The "csf" measurements through the outside probe component.
#include "sendo/core/media_probe.h"

namespace qrres {
class ComponentLibrary;
}

namespace sendo {

// A prober that creates one probe component per file; it fails when the
// library or the component is missing. The library must outlive it.
CsfProber componentCsfProber(qrres::ComponentLibrary *library);

}  // namespace sendo
