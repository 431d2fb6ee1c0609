#pragma once
// The download bar: package k of n under way with `written` of `length`
// bytes shows the whole part of k * 100 / n + p / n, p being the whole part
// of written * 100 / length; after package k completes it shows the whole
// part of (k + 1) / n * 100.
#include <QtGlobal>

namespace rensa {

int downloadBarWhileReading(int k, int n, qint64 written, qint64 length);
int downloadBarAfterPackage(int k, int n);

}  // namespace rensa
