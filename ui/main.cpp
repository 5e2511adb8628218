#include "application.h"
#include "formMain.h"

using namespace Qt::Literals::StringLiterals;

int main(int argc, char **argv) {
    // The name also names the configuration directory.
    QApplication::setApplicationName(u"Tellvane"_s);
    // Windows follow the screen's pixel density, fractional factors included.
    QApplication::setHighDpiScaleFactorRoundingPolicy(
        Qt::HighDpiScaleFactorRoundingPolicy::PassThrough);
    TApplication application(argc, argv);
    TMainForm form;
    MainForm = &form;
    form.show();
    const int result = application.exec();
    MainForm = nullptr;
    return result;
}
