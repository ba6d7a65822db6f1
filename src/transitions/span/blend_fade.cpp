#include "transitions/span/blend_fade.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "display/low/cpu_caps.h"
#include "display/devices/display_context.h"
#include "display/devices/frame.h"
#include "display/devices/window_surface.h"
#include "platform/util.h"
#include "transitions/base/animator.h"
#include "transitions/base/ease.h"
#include "transitions/base/engine.h"
#include "transitions/base/run.h"
#include "transitions/base/span_kernels.h"

namespace {

constexpr std::int32_t kBlendSteps = 256;

struct BlendTransition : Transition {
    std::int32_t descriptor[kDescWords] = {};
    std::int32_t width = 0, height = 0;
    Frame* from = nullptr;
    Frame* to = nullptr;
    DisplayContext* display = nullptr;
    LockList lockList;
    TransitionRun* run = nullptr;
    std::int32_t mmx = 0;
    std::int32_t passIndex = 0;
    std::int32_t passCount = 1;
    std::int32_t* ease = nullptr;
    BlendWeightTables tables;          // this run's weight tables
};

BlendTransition* Blend(Transition* t) { return static_cast<BlendTransition*>(t); }

const char* BlendName(std::int32_t, std::int32_t) { return UtilGetText("ssBlend"); }

Transition* BlendCreate(std::int32_t direction, std::int32_t variant) {
    auto* t = new (std::nothrow) BlendTransition{};
    if (!t) return nullptr;
    t->cls = &kSsBlendClass;
    t->descriptor[DescDirection] = direction;
    t->descriptor[DescTwoPass] = variant == 2 ? 1 : 0;
    t->descriptor[DescWantsReduced] = 1;
    t->descriptor[DescSpare] = 1;
    return t;
}

void BlendDestroy(Transition* t) { delete Blend(t); }

std::int32_t BlendBegin(Transition* transition, std::int32_t mode, Frame* from, Frame* to, DisplayContext* display,
                        TransitionRun* run) {
    BlendTransition* t = Blend(transition);
    const DisplayOps* ops = EngDisplayOps();
    t->mode = mode;
    t->display = display;
    t->run = run;
    t->width = from->width;
    t->height = from->height;
    t->from = from;
    t->to = to;
    ops->SetViewport(display, (display->clientWidth - t->width) >> 1, (display->clientHeight - t->height) >> 1,
                     t->width, t->height);
    CpuCaps caps;
    CpuGetCaps(&caps);
    t->mmx = static_cast<std::int32_t>(caps.mmx);
    t->descriptor[DescPassMode] = 1;
    t->descriptor[DescClassWord4] = 1;
    t->descriptor[DescDuration] = 1500;
    t->descriptor[DescSteps] = kBlendSteps;
    t->descriptor[DescExtraSteps] = 0;
    EaseFree(t->ease);
    t->ease = EaseBuild(kBlendSteps, &EaseCubic);
    t->passCount = ops->HasFastBlend(display) ? 1 : 3;
    t->passIndex = 0;
    return 0;
}

void BlendEnd(Transition* transition) {
    BlendTransition* t = Blend(transition);
    EaseFree(t->ease);
    t->ease = nullptr;
}

void BlendDescribe(Transition* transition, std::int32_t descriptor[kDescWords]) {
    std::copy(Blend(transition)->descriptor, Blend(transition)->descriptor + kDescWords, descriptor);
}

// Draws position p; false when the display could not be locked.
bool BlendStep(BlendTransition* t, std::int32_t p, std::int32_t final) {
    const DisplayOps* ops = EngDisplayOps();
    const std::int32_t clamped = std::clamp(p, 0, kBlendSteps);
    const std::int32_t w = t->ease ? t->ease[clamped] : clamped;
    SpanFillLockList(&t->lockList, t->from);
    if (!ops->Lock(t->display, &t->lockList)) return false;
    KeyMap keys;
    ops->ListLockKeys(&keys, &t->lockList);
    ops->GetClipLists(t->display, &keys);
    if (t->from->pieceCount > 0) ops->WaitFrame(t->display, t->from->pieces[0].key);
    if (!final && t->run && t->run->animator) AnimStampDraw(t->run->animator);
    const std::int32_t passIndex = final ? 0 : t->passIndex, passCount = final ? 1 : t->passCount;
    for (std::int32_t i = 0; i < t->from->pieceCount; ++i) {
        const HMONITOR key = t->from->pieces[i].key;
        const MonitorEntry* monitor = ops->FindMonitor(t->display, key);
        const ClipSegments* clip = ops->LookupKey(&keys, key);
        PixelRef pointer;
        LONG pitch = 0;
        if (!monitor || !ops->GetLockedPointer(&t->lockList, key, &pointer, &pitch)) continue;
        SpanBlendFrames(256 - w, passIndex, passCount, t->from->pixels, t->from->pitch, t->to->pixels,
                        t->from->pitch, pointer, pitch, t->width, t->height, t->mmx, monitor->bitsPerPixel,
                        monitor->shifts, monitor->bitCounts, clip, &t->tables);
    }
    ops->Present(t->display, &t->lockList);
    t->passIndex = (t->passIndex + 1) % t->passCount;
    return true;
}

void BlendDraw(Transition* transition, std::int32_t position, std::int32_t final, std::int32_t) {
    BlendTransition* t = Blend(transition);
    const bool shown = BlendStep(t, position, final);
    if (final && t->run) t->run->finalNotShown = shown ? 0 : 1;
}

void BlendConfigure(Transition*, const std::int32_t*) {}

void BlendFinish(Transition* transition, std::int32_t position) {
    BlendTransition* t = Blend(transition);
    BlendStep(t, position, 1);
    EngPaintBorder(t->display, t->width, t->height);
}

void BlendReset(Transition*) {}

}  // namespace

void SpanBlendFrames(std::int32_t fromWeight, std::int32_t passIndex, std::int32_t passCount, const DWORD* from,
                     std::int32_t fromPitch, const DWORD* to, std::int32_t, PixelRef target, LONG targetPitch,
                     std::int32_t width, std::int32_t height, std::int32_t mmx, std::int32_t bitsPerPixel,
                     const std::int32_t shifts[3], const std::int32_t widths[3], const ClipSegments* clip,
                     BlendWeightTables* tables) {
    CpuCaps caps;
    CpuGetCaps(&caps);
    const bool clipped = clip && !clip->allVisible;
    BlendJob job;
    job.fromWeight = fromWeight;
    job.passIndex = passIndex;
    job.passCount = passCount;
    job.from = from;
    job.to = to;
    job.pitch = fromPitch;
    job.target = target;
    job.targetPitch = targetPitch;
    job.width = width;
    job.height = height;
    job.bitsPerPixel = bitsPerPixel;
    job.shifts = shifts;
    job.widths = widths;
    job.clip = clip;
    job.tables = tables;
    KrnPickBlend(std::uint32_t(mmx), caps.amd3dNow, caps.intelSse, clipped)(job);
}

const TransitionClass kSsBlendClass = {&BlendName,     0,           &BlendCreate,     &BlendDestroy,
                                       &BlendBegin,    &BlendEnd,   &BlendDescribe,   &BlendDraw,
                                       &BlendConfigure, nullptr,    &BlendFinish,     &BlendReset};
