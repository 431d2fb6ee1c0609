#pragma once
// The wizard's pictures: one 108 x 226 side picture per page (138 to 141),
// drawn here rather than shipped as files.
#include <QPixmap>

namespace rensa {

inline constexpr int kSideBitmapWidth = 108;
inline constexpr int kSideBitmapHeight = 226;
inline constexpr int kSideBitmapShownHeight = 246;

// Bitmap 138 + pageIndex.
QPixmap sideBitmap(int pageIndex);

}  // namespace rensa
