// The windowed program: the application object runs the start-up, the
// message loop and the shut-down.
#include "orvex/shell/ui/app.h"

int main(int argc, char** argv)
{
    int rc;
    {
        CKApp app;
        rc = platform::ui::runApplication(app, argc, argv);
    }  // the application object's end writes the settings back
    return rc;
}
