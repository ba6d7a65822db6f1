#include "script/object_store.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "script/keywords.h"

namespace {

// A test type whose objects are named integers; it records what the store
// asks of it. A "window" object detaches itself while it is destroyed, as the
// window types do.
struct Probe {
    std::vector<int> destroyed;     // ids of destroyed objects, in order
    std::vector<std::int32_t> asked;  // keyword ids passed to get
    bool failCreate = false;
    bool detachOnDestroy = false;
    const char* nestedName = nullptr;  // a thing the next create makes first
};
Probe gProbe;

struct Thing {
    int id;
};

void* ThingCreate(void* init) {
    if (const char* nested = gProbe.nestedName) {
        gProbe.nestedName = nullptr;
        const bool fail = gProbe.failCreate;
        gProbe.failCreate = false;  // the nested object is made
        int id = 100;
        ObjCreate("thing", nested, &id);
        gProbe.failCreate = fail;
    }
    if (gProbe.failCreate) return nullptr;
    return new Thing{*static_cast<int*>(init)};
}
void ThingDestroy(void* data) {
    auto* thing = static_cast<Thing*>(data);
    gProbe.destroyed.push_back(thing->id);
    if (gProbe.detachOnDestroy) ObjDetach(data);
    delete thing;
}
void* ThingGet(void* data, std::int32_t id) {
    gProbe.asked.push_back(id);
    return id == KwWidth ? ScriptNumberText(static_cast<Thing*>(data)->id) : nullptr;
}
std::int32_t ThingSet(void**, std::int32_t id, const char*) { return id == KwLeft ? 0 : -1; }

const ScriptType kThingType = {"thing", ThingCreate, ThingDestroy, ThingGet, ThingSet};

class ObjectStore : public ::testing::Test {
protected:
    void SetUp() override {
        gProbe = Probe{};
        ASSERT_EQ(ObjRegisterStringType(), 0);
        ASSERT_EQ(ObjRegisterType(&kThingType), 0);
    }
    void TearDown() override {
        ObjShutdown();
        ScriptFreeScratchText();
        EXPECT_EQ(ObjCount(), 0u);
    }

    static int MakeThing(const char* name, int id) { return ObjCreate("thing", name, &id); }
    static int MakeString(const char* name, const char* text) {
        return ObjCreate("string", name, const_cast<char*>(text));
    }
    static std::string Text(const char* name) {
        const auto* text = static_cast<const char*>(ObjGet(name, KwText));
        return text != nullptr ? text : "<null>";
    }
};

TEST_F(ObjectStore, CreatingANameReplacesAnObjectOfThatNameIgnoringCase) {
    ASSERT_EQ(MakeThing("foo", 5), 0);
    ASSERT_EQ(MakeString("Foo", "1"), 0);
    EXPECT_EQ(gProbe.destroyed, std::vector<int>{5});
    EXPECT_EQ(ObjGet("foo", KwText), nullptr);  // gets compare exactly
    EXPECT_EQ(Text("Foo"), "1");
    EXPECT_EQ(ObjCount(), 1u);
}

TEST_F(ObjectStore, FailedCreationLeavesTheStoreAsItWas) {
    ASSERT_EQ(MakeString("a", "old"), 0);
    // Unknown type: the existing object of the name is kept.
    EXPECT_EQ(ObjCreate("nosuch", "a", nullptr), -1);
    EXPECT_EQ(ObjCreate("String", "a", nullptr), -1);  // type names compare exactly
    EXPECT_EQ(Text("a"), "old");
    // A create that fails adds no entry.
    gProbe.failCreate = true;
    EXPECT_EQ(MakeThing("b", 1), -1);
    EXPECT_EQ(ObjCount(), 1u);
    // A name longer than an entry holds is refused; 31 characters fit.
    gProbe.failCreate = false;
    const std::string longest(31, 'n');
    EXPECT_EQ(MakeThing(longest.c_str(), 2), 0);
    EXPECT_EQ(MakeThing((longest + "x").c_str(), 3), -1);
    EXPECT_EQ(ObjCount(), 2u);
    // An empty name, also one reached through '$', names no object.
    ASSERT_EQ(MakeString("empty", ""), 0);
    EXPECT_EQ(MakeThing("", 4), -1);
    EXPECT_EQ(MakeThing("$empty", 5), -1);
    EXPECT_EQ(ObjDelete("$empty"), -1);
    EXPECT_EQ(ObjCount(), 3u);
    EXPECT_TRUE(gProbe.destroyed.empty());
}

TEST_F(ObjectStore, DeleteIgnoresCaseAndReportsMissingObjects) {
    ASSERT_EQ(MakeThing("Pic", 1), 0);
    EXPECT_EQ(ObjDelete("PIC"), 0);
    EXPECT_EQ(gProbe.destroyed, std::vector<int>{1});
    EXPECT_EQ(ObjDelete("pic"), -1);
    EXPECT_EQ(ObjCount(), 0u);
}

TEST_F(ObjectStore, GetAndSetFindObjectsByExactName) {
    ASSERT_EQ(MakeThing("pic", 42), 0);
    EXPECT_STREQ(static_cast<const char*>(ObjGet("pic", KwWidth)), "42");
    EXPECT_EQ(ObjGet("PIC", KwWidth), nullptr);
    EXPECT_EQ(ObjGet("", KwWidth), nullptr);
    EXPECT_EQ(ObjGet(nullptr, KwWidth), nullptr);
    EXPECT_EQ(ObjSet("pic", KwLeft, "1"), 0);
    EXPECT_EQ(ObjSet("pic", KwTop, "1"), -1);
    EXPECT_EQ(ObjSet("Pic", KwLeft, "1"), -1);
    EXPECT_EQ(ObjSet("", KwLeft, "1"), -1);
}

TEST_F(ObjectStore, DottedNamesAskTheObjectForTheAttribute) {
    ASSERT_EQ(MakeThing("pic", 7), 0);
    EXPECT_STREQ(static_cast<const char*>(ObjGet("pic.width", -1)), "7");
    EXPECT_STREQ(static_cast<const char*>(ObjGet("pic.WIDTH", -1)), "7");
    EXPECT_EQ(ObjGet("pic.nosuch", -1), nullptr);
    EXPECT_EQ(gProbe.asked, (std::vector<std::int32_t>{KwWidth, KwWidth, -1}));

    // A leading '.' is part of the name, and so is a '.' past the 31st character.
    gProbe.asked.clear();
    ASSERT_EQ(MakeThing(".x", 1), 0);
    EXPECT_EQ(ObjGet(".x", -1), nullptr);
    EXPECT_EQ(gProbe.asked, std::vector<std::int32_t>{-1});
    const std::string far = std::string(31, 'p') + ".width";
    EXPECT_EQ(ObjGet(far.c_str(), -1), nullptr);
    // The dot form only applies to id -1.
    EXPECT_EQ(ObjGet("pic.width", KwWidth), nullptr);
}

TEST_F(ObjectStore, DollarNamesFollowStringTexts) {
    ASSERT_EQ(MakeString("a", "b"), 0);
    ASSERT_EQ(MakeString("b", "hello"), 0);
    EXPECT_STREQ(ObjResolveName("$a"), "b");
    EXPECT_EQ(Text("$a"), "hello");   // the text of the object named by a's text
    EXPECT_STREQ(ObjResolveName("$$a"), "hello");
    EXPECT_STREQ(ObjResolveName("plain"), "plain");
    EXPECT_STREQ(ObjResolveName("$missing"), "$missing");

    // Creating and deleting through an indirection act on the named object.
    ASSERT_EQ(MakeThing("$a", 9), 0);
    EXPECT_STREQ(static_cast<const char*>(ObjGet("b", KwWidth)), "9");
    EXPECT_EQ(ObjDelete("$a"), 0);
    EXPECT_EQ(gProbe.destroyed, std::vector<int>{9});
}

TEST_F(ObjectStore, SelfReferencesAndCyclesEnd) {
    ASSERT_EQ(MakeString("a", "$a"), 0);
    EXPECT_STREQ(ObjResolveName("$a"), "$a");  // a's own text comes back: stop
    ASSERT_EQ(MakeString("p", "$q"), 0);
    ASSERT_EQ(MakeString("q", "$p"), 0);
    const char* end = ObjResolveName("$p");
    EXPECT_TRUE(std::strcmp(end, "$p") == 0 || std::strcmp(end, "$q") == 0) << end;
    // A text that names itself through two '$' nests resolutions; they end too.
    ASSERT_EQ(MakeString("r", "$$r"), 0);
    EXPECT_EQ(ObjResolveName("$$r")[0], '$');
    EXPECT_EQ(ObjSet("$$r", KwText, "x"), -1);
    // A chain that does end still resolves fully after such a cycle.
    ASSERT_EQ(MakeString("c1", "$c2"), 0);
    ASSERT_EQ(MakeString("c2", "$c3"), 0);
    ASSERT_EQ(MakeString("c3", "end"), 0);
    EXPECT_STREQ(ObjResolveName("$c1"), "end");
}

// A chain resolves whatever its length; a cycle at its end stops it.
TEST_F(ObjectStore, LongChainsResolveAndLongCyclesStop) {
    constexpr int kLinks = 1000;
    for (int i = 0; i < kLinks; ++i) {
        const std::string name = "l" + std::to_string(i);
        const std::string next = i + 1 < kLinks ? "$l" + std::to_string(i + 1) : "last";
        ASSERT_EQ(MakeString(name.c_str(), next.c_str()), 0);
    }
    EXPECT_STREQ(ObjResolveName("$l0"), "last");
    EXPECT_EQ(Text("$l0"), "<null>");  // "last" names no object
    ASSERT_EQ(ObjSet("l999", KwText, "$l500"), 0);  // now the last 500 links go round
    const std::string end = ObjResolveName("$l0");
    ASSERT_EQ(end[0], '$');
    EXPECT_GE(std::stoi(end.substr(2)), 500);
}

TEST_F(ObjectStore, DetachedEntriesAreNeverFoundAndCollectFreesThem) {
    ASSERT_EQ(MakeThing("w1", 1), 0);
    ASSERT_EQ(MakeThing("w2", 2), 0);
    ASSERT_EQ(MakeThing("w3", 3), 0);
    // A window closed by the user detaches its entry at once.
    gProbe.detachOnDestroy = true;
    EXPECT_EQ(ObjDelete("w2"), 0);
    EXPECT_EQ(ObjCount(), 3u);  // the detached entry waits for the collect
    EXPECT_EQ(ObjGet("w2", KwWidth), nullptr);
    EXPECT_EQ(ObjDelete("w2"), -1);
    EXPECT_EQ(ObjDelete(""), -1);
    ObjCollect();
    EXPECT_EQ(ObjCount(), 2u);
    EXPECT_STREQ(static_cast<const char*>(ObjGet("w3", KwWidth)), "3");
    EXPECT_EQ(ObjDetach(nullptr), -1);
}

TEST_F(ObjectStore, UnregisteringATypeDestroysItsObjectsLastFirst) {
    ASSERT_EQ(MakeThing("t1", 1), 0);
    ASSERT_EQ(MakeString("s", "x"), 0);
    ASSERT_EQ(MakeThing("t2", 2), 0);
    EXPECT_EQ(ObjUnregisterType(&kThingType), 0);
    EXPECT_EQ(gProbe.destroyed, (std::vector<int>{2, 1}));
    EXPECT_EQ(Text("s"), "x");
    EXPECT_EQ(ObjCreate("thing", "t3", nullptr), -1);
    EXPECT_EQ(ObjUnregisterType(&kThingType), -1);
}

// An object's entry is placed before its type's create runs: objects that
// the create makes come after it (and are destroyed before it at the end), and
// a failing create takes only its own entry away.
TEST_F(ObjectStore, EntryPrecedesObjectsMadeByItsCreate) {
    gProbe.nestedName = "child";
    ASSERT_EQ(MakeThing("parent", 1), 0);
    EXPECT_EQ(ObjCount(), 2u);
    EXPECT_EQ(ObjUnregisterType(&kThingType), 0);
    EXPECT_EQ(gProbe.destroyed, (std::vector<int>{100, 1}));

    ASSERT_EQ(ObjRegisterType(&kThingType), 0);
    gProbe.destroyed.clear();
    gProbe.nestedName = "child";
    gProbe.failCreate = true;
    EXPECT_EQ(MakeThing("parent", 2), -1);
    EXPECT_EQ(ObjCount(), 1u);
    EXPECT_STREQ(static_cast<const char*>(ObjGet("child", KwWidth)), "100");
    EXPECT_EQ(ObjGet("parent", KwWidth), nullptr);
}

// Making a string object again from its own text (or naming it by its own
// text) reads that text before the old object goes.
TEST_F(ObjectStore, StringRemadeFromItsOwnText) {
    ASSERT_EQ(MakeString("a", "kept"), 0);
    EXPECT_EQ(MakeString("a", static_cast<const char*>(ObjGet("a", KwText))), 0);
    EXPECT_EQ(Text("a"), "kept");
    ASSERT_EQ(MakeString("b", "b"), 0);
    const char* own = static_cast<const char*>(ObjGet("b", KwText));
    EXPECT_EQ(MakeString(own, own), 0);
    EXPECT_EQ(Text("b"), "b");
    EXPECT_EQ(ObjCount(), 2u);
}

TEST_F(ObjectStore, StringSetReplacesOnlyTheText) {
    ASSERT_EQ(MakeString("s", "short"), 0);
    const std::string longer(500, 'z');
    EXPECT_EQ(ObjSet("s", KwText, longer.c_str()), 0);
    EXPECT_EQ(Text("s"), longer);
    EXPECT_EQ(ObjSet("s", KwWidth, "1"), -1);
    EXPECT_EQ(Text("s"), longer);
    EXPECT_EQ(ObjGet("s", -1), nullptr);
    // Setting a text from the object's own text.
    const char* own = static_cast<const char*>(ObjGet("s", KwText));
    EXPECT_EQ(ObjSet("s", KwText, own + 490), 0);
    EXPECT_EQ(Text("s"), std::string(10, 'z'));
}

TEST(AttributeTexts, NumbersShareOneScratchBuffer) {
    char* first = ScriptNumberText(-2147483647 - 1);
    EXPECT_STREQ(first, "-2147483648");
    char* second = ScriptNumberText(17);
    EXPECT_EQ(first, second);
    EXPECT_STREQ(first, "17");
    EXPECT_EQ(ScriptFormatLong(2147483647), first);
    EXPECT_STREQ(first, "2147483647");
    char* big = ScriptScratchText(4096);
    ASSERT_NE(big, nullptr);
    std::memset(big, 'x', 4096);
    EXPECT_STREQ(ScriptNumberText(5), "5");
    ScriptFreeScratchText();
}

TEST(AttributeTexts, RectangleIdsGiveTheirNumbers) {
    const RECT rect{10, 20, 110, 70};
    struct Case {
        std::int32_t id;
        const char* plain;   // ScriptRectText
        std::int32_t windowId;
    };
    const Case cases[] = {
        {KwWidth, "100", KwWindowwidth},   {KwHeight, "50", KwWindowheight}, {KwLeft, "10", KwWindowleft},
        {KwTop, "20", KwWindowtop},        {KwRight, "110", KwWindowright},  {KwBottom, "70", KwWindowbottom},
    };
    for (const Case& c : cases) {
        EXPECT_STREQ(ScriptRectText(c.id, rect), c.plain) << c.id;
        EXPECT_STREQ(ScriptWindowRectText(c.windowId, rect), c.plain) << c.windowId;
        EXPECT_EQ(ScriptWindowRectText(c.id, rect), nullptr) << c.id;
        EXPECT_EQ(ScriptRectText(c.windowId, rect), nullptr) << c.windowId;
    }
    EXPECT_EQ(ScriptRectText(KwText, rect), nullptr);
    EXPECT_EQ(ScriptRectText(-1, rect), nullptr);
    ScriptFreeScratchText();
}

TEST(AttributeTexts, SetRectValue) {
    struct Case {
        std::int32_t id;
        const char* text;
        RECT after;
        int result;
    };
    const RECT start{10, 0, 30, 0};
    const Case cases[] = {
        {KwWidth, "50", {10, 0, 60, 0}, 1},   {KwWidth, "20", {10, 0, 30, 0}, 0},
        {KwHeight, "  +7", {10, 0, 30, 7}, 1}, {KwLeft, "-3x", {-3, 0, 30, 0}, 1},
        {KwTop, "", {10, 0, 30, 0}, 0},        {KwRight, "abc", {10, 0, 0, 0}, 1},
        {KwBottom, "12", {10, 0, 30, 12}, 1},  {KwText, "5", {10, 0, 30, 0}, -1},
        // Numbers beyond 32 bits give the nearest limit, not a wrapped value.
        {KwRight, "99999999999", {10, 0, INT32_MAX, 0}, 1}, {KwLeft, "-4294967306", {INT32_MIN, 0, 30, 0}, 1},
    };
    for (const Case& c : cases) {
        RECT rect = start;
        EXPECT_EQ(ScriptSetRectValue(c.id, c.text, rect), c.result) << c.id << " " << c.text;
        EXPECT_EQ(rect, c.after) << c.id << " " << c.text;
    }
    RECT rect = start;
    ASSERT_EQ(ScriptSetRectValue(KwWidth, "50", rect), 1);
    EXPECT_EQ(ScriptSetRectValue(KwWidth, "50", rect), 0);
}

TEST(AttributeTexts, SetStringCopiesAndFrees) {
    char* field = nullptr;
    ScriptSetString(&field, "one");
    ASSERT_NE(field, nullptr);
    EXPECT_STREQ(field, "one");
    ScriptSetString(&field, field + 1);  // from its own text
    EXPECT_STREQ(field, "ne");
    ScriptSetString(&field, nullptr);
    EXPECT_EQ(field, nullptr);
}

}  // namespace
