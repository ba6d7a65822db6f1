#include "transitions/catalogue/engine_api.h"

#include "transitions/base/engine.h"
#include "transitions/catalogue/catalogue.h"

const EngineApi* EngInitApi() {
    static const EngineApi api = [] {
        const DisplayOps* ops = EngDisplayOps();
        EngineApi a{};
        a.StartRun = &RunStartTimed;
        a.StartRunUntimed = &RunStartUntimed;
        a.EndRun = &RunEnd;
        a.StepRun = &RunStep;
        a.IsRunDone = &RunIsDone;
        a.NewFrame = &FrameNew;
        a.BitmapToFrame = &FrameFromBitmap;
        a.FreeFrame = &FrameFree;
        a.FitSizes = &FrameFitSizes;
        a.ExtendFrame = &FrameExtend;
        a.NewBlackFrame = &FrameNewBlack;
        a.CreateDisplay = ops->CreateContext;
        a.ControlDisplay = ops->Control;
        a.DestroyDisplay = ops->DestroyContext;
        a.IsEntryEnabled = &TransEntryIsEnabled;
        a.GetFamilyState = &TransFamilyState;
        a.SetEntryEnabled = &TransEntrySetEnabled;
        a.SetFamilyEnabled = &TransFamilySetEnabled;
        a.ShowFrame = &EngShowFrame;
        a.FinishRun = &RunFinish;
        a.BuildCatalogue = &TransBuildCatalogue;
        a.CanTransition = &EngCanTransition;
        a.GetScreenDepth = &EngScreenDepth;
        a.ResetPriorities = &TransResetPriorities;
        a.GetEntryName = &TransEntryName;
        a.FreeRegistry = &TransRegistryFree;
        a.CreateEntry = &TransEntryCreate;
        a.DescribeTransition = &EngDescribe;
        a.ExtendFrameOnDisplay = &FrameExtendOnDisplay;
        a.NewBlackFrameOnDisplay = &FrameNewBlackOnDisplay;
        a.BitmapToFrameOnDisplay = &FrameFromBitmapOnDisplay;
        return a;
    }();
    return &api;
}
