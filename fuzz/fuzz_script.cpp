// Feeds arbitrary text to the script loader, the parameter parser and the
// three value readings (expression, colour, path). Nothing is executed. A few
// string objects give the '$' and obj.attr forms something to find.

#include <cstddef>
#include <cstdint>
#include <string>

#include "host/desktop/desktop.h"
#include "script/launch_values.h"
#include "script/object_store.h"
#include "script/script_loader.h"
#include "script/script_params.h"
#include "script/script_values.h"

namespace {

void Setup() {
    ObjRegisterStringType();
    SetLaunchDataFolder("C:\\data\\");
    ObjCreate("string", "a", const_cast<char*>("12"));
    ObjCreate("string", "b", const_cast<char*>("$a"));
    ObjCreate("string", "c", const_cast<char*>("$d"));
    ObjCreate("string", "d", const_cast<char*>("$c"));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool ready = (Setup(), true);
    static unsigned runs = 0;
    (void)ready;
    const std::string text(reinterpret_cast<const char*>(data), size);

    ScriptParseText(text.c_str());
    ScriptFreeAll();
    // Functions named like keywords raise message boxes, which the headless
    // desktop records; forget them now and then.
    if (++runs % 256 == 0) host::ResetDesktop();

    ScriptParams params;
    ScriptParseParams(text.c_str(), params);
    ScriptEvaluate(text.c_str());
    ScriptParseColor(text.c_str());
    ScriptResolvePath(text.c_str());
    return 0;
}
