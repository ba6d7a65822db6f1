// The script tests' world with this module's statements installed.
#pragma once

#include <string>

#include "host/desktop/user.h"
#include "script/script_env.h"
#include "script/script_exec.h"
#include "ui/ui_objects.h"
#include "ui/ui_statements.h"

class UiEnv : public ScriptEnv {
protected:
    void SetUp() override {
        ScriptEnv::SetUp();
        UiRegisterStatements();
    }

    // Runs script lines as the body of a function.
    static void Run(const std::string& lines) { ScriptRunBody(lines.c_str()); }
    static Bitmap* Pic(const char* name) { return UiPicture(name); }
};
