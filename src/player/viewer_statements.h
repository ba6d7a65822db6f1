// The viewer's script statements: "viewer", "save", "copy", "print",
// "viewNext", "viewPrev", and "crop" of the object "viewer" (other names
// keep the picture statement's crop).
#pragma once

void ViewRegisterStatements();
