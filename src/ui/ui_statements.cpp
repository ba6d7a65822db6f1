#include "ui/ui_statements.h"

void UiRegisterStatements() {
    UiRegisterPictureStatements();
    UiRegisterTextStatement();
    UiRegisterObjectStatements();
    UiRegisterOutsideStatements();
}
