// The extracted copies of packed sound members, made before a show plays.
#pragma once

// Copies every member whose entry has bit 7 set (marked by the player) out of
// the package into "deleteme.<n>" in the program's folder, n counting the
// copies made. An entry keeps bit 7 only when its copy was written whole, so
// the k-th marked entry in index order is copy k. A copy that cannot be made
// whole (no memory for the buffer, a short read or write) is deleted again.
void ShowExtractMedia();
