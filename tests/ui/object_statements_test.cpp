#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "ui_env.h"

namespace {

// An object type that records every attribute set on it.
using Sets = std::vector<std::pair<std::int32_t, std::string>>;
Sets gSets;

void* ProbeCreate(void* init) { return init; }
void ProbeDestroy(void*) {}
void* ProbeGet(void*, std::int32_t) { return nullptr; }
std::int32_t ProbeSet(void**, std::int32_t id, const char* text) {
    gSets.emplace_back(id, text);
    return 0;
}
const ScriptType kProbe = {"probe", ProbeCreate, ProbeDestroy, ProbeGet, ProbeSet};

class ObjectStatements : public UiEnv {
protected:
    void SetUp() override {
        UiEnv::SetUp();
        ASSERT_EQ(ObjRegisterType(&kProbe), 0);
        static int data = 1;
        for (const char* name : {"o", "viewer", "thumbArea"}) ASSERT_EQ(ObjCreate("probe", name, &data), 0);
        gSets.clear();
    }
};

TEST_F(ObjectStatements, ShowHideSizeAndTitleSetAttributesInOrder) {
    struct Case {
        const char* line;
        Sets sets;
    };
    const Case cases[] = {
        {"show name=o", {{KwVisible, "1"}}},
        {"hide name=o maximize=1", {{KwMaximize, "1"}, {KwVisible, "0"}}},
        {"show", {}},
        {"size name=o resize=1 height=(5*2) width=3 bottom=4 right=5 top=6 left=7 visible=0 maximize=0",
         {{KwLeft, "7"}, {KwTop, "6"}, {KwRight, "5"}, {KwBottom, "4"}, {KwWidth, "3"}, {KwHeight, "10"},
          {KwVisible, "0"}, {KwMaximize, "0"}, {KwResize, "1"}}},
        {"title name=o text=\"A title\"", {{KwTitle, "A title"}}},
        {"title name=o", {}},
    };
    for (const Case& c : cases) {
        gSets.clear();
        Run(c.line);
        EXPECT_EQ(gSets, c.sets) << c.line;
    }
}

TEST_F(ObjectStatements, SetViewerHandsEveryGivenSettingOver) {
    Run("setViewer trigger=pick double=dbl innerColor=#010203 zoom=5 fade=1");
    const Sets expected = {{KwSetViewer, "pick"}, {KwDouble, "dbl"}, {KwInnerColor, std::to_string(RGB(1, 2, 3))},
                           {KwZoom, "5"}, {KwFade, "1"}};
    EXPECT_EQ(gSets, expected);
    // A bare word: every number is 0, so every numeric setting becomes 0.
    gSets.clear();
    Run("setViewer");
    const std::int32_t ids[] = {KwInnerColor, KwBright, KwContrast, KwBlack, KwWhite, KwAngle, KwHorz,
                                KwVert, KwMaximize, KwSsActive, KwSsDelay, KwSsPause, KwSsOrder, KwZoom,
                                KwZoomAdd, KwPan, KwCrop, KwRedeye, KwFade, KwReload};
    Sets zeros;
    for (const std::int32_t id : ids) zeros.emplace_back(id, "0");
    EXPECT_EQ(gSets, zeros);
}

}  // namespace
