// Regions over the desktop's rectangle sets, and clip regions of contexts.
#include "host/gdi/canvas.h"
#include "host/gdi/gdi.h"
#include "host/gdi/gdi_objects.h"

using namespace host::gdi;

// Edges given as (10, 0, 2, 5) are stored as {2, 0, 10, 5}. No lock is needed while filling the
// region, since no other code can reach it before AddObject.
HRGN CreateRectRgn(int left, int top, int right, int bottom) {
    auto region = std::make_shared<Region>();
    // Like the platform, swapped edges are put in order.
    if (left > right) std::swap(left, right);
    if (top > bottom) std::swap(top, bottom);
    region->set = host::RectSet(RECT{left, top, right, bottom});
    return AddObject(std::move(region));
}

HRGN CreateRectRgnIndirect(const RECT* rect) {
    if (!rect) return 0;
    return CreateRectRgn(rect->left, rect->top, rect->right, rect->bottom);
}

// The destination must already exist and has its contents replaced. The lock spans the lookups and
// the change, so other threads holding to it never see the operation half done.
int CombineRgn(HRGN dest, HRGN a, HRGN b, int mode) {
    std::lock_guard lock(TableMutex());
    auto out = FindRegion(dest);
    auto first = FindRegion(a);
    if (!out || !first) return RGN_ERROR;
    // A copy uses only the first source, so it is handled before b is looked up and b need not be
    // a valid handle.
    if (mode == RGN_COPY) {
        out->set = first->set;
        return RegionKind(out->set);
    }
    auto second = FindRegion(b);
    if (!second) return RGN_ERROR;
    switch (mode) {
    case RGN_AND: out->set = first->set.Intersect(second->set); break;
    case RGN_OR: out->set = first->set.Union(second->set); break;
    case RGN_XOR: out->set = first->set.Xor(second->set); break;
    // The one mode where the order of the sources matters: what remains is the part of a outside
    // b.
    case RGN_DIFF: out->set = first->set.Subtract(second->set); break;
    default: return RGN_ERROR;
    }
    return RegionKind(out->set);
}

int OffsetRgn(HRGN handle, int dx, int dy) {
    std::lock_guard lock(TableMutex());
    auto region = FindRegion(handle);
    if (!region) return RGN_ERROR;
    region->set.Offset(dx, dy);
    return RegionKind(region->set);
}

int GetRgnBox(HRGN handle, RECT* box) {
    std::lock_guard lock(TableMutex());
    auto region = FindRegion(handle);
    if (!region || !box) return RGN_ERROR;
    *box = region->set.Bounds();
    return RegionKind(region->set);
}

BOOL PtInRegion(HRGN handle, int x, int y) {
    std::lock_guard lock(TableMutex());
    auto region = FindRegion(handle);
    return region && region->set.Contains(x, y);
}

BOOL EqualRgn(HRGN a, HRGN b) {
    std::lock_guard lock(TableMutex());
    auto first = FindRegion(a);
    auto second = FindRegion(b);
    // An unknown handle makes the answer false, even when both handles are the same.
    return first && second && first->set == second->set;
}

int SelectClipRgn(HDC handle, HRGN region) {
    std::lock_guard lock(TableMutex());
    auto dc = FindDc(handle);
    if (!dc) return RGN_ERROR;
    // Handle 0 removes the clip altogether, which differs from selecting an empty region: that one
    // lets nothing through.
    if (region == 0) {
        dc->clip.reset();
        return SIMPLEREGION;
    }
    auto source = FindRegion(region);
    if (!source) return RGN_ERROR;
    // The context gets its own copy, so changing or deleting the region later does not move the
    // clip.
    dc->clip = source->set;
    return RegionKind(*dc->clip);
}

int GetClipBox(HDC handle, RECT* box) {
    if (!box) return RGN_ERROR;
    DcView view;
    if (!ViewDc(handle, view)) return RGN_ERROR;
    host::RectSet all;
    // Box and kind both describe the union over all targets, so two separate pieces give
    // COMPLEXREGION and a box that also spans the gap between them.
    for (const Target& target : view.targets) all = all.Union(target.clip);
    *box = all.Bounds();
    return RegionKind(all);
}

bool host::GdiGetRegion(HRGN handle, RectSet& out) {
    std::lock_guard lock(TableMutex());
    auto region = FindRegion(handle);
    if (!region) return false;
    // Copied out under the lock; on failure the caller's set keeps its old value.
    out = region->set;
    return true;
}

bool host::GdiSetRegion(HRGN handle, const RectSet& set) {
    std::lock_guard lock(TableMutex());
    auto region = FindRegion(handle);
    if (!region) return false;
    region->set = set;
    return true;
}
