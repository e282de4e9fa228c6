// A QApplication for window tests (the offscreen platform comes from the test environment).
#pragma once

#include <QApplication>

namespace vidorra::test {

inline QApplication& WidgetTestApplication() {
    static int argc = 1;
    static char name[] = "vidorra-test";
    static char* argv[] = {name, nullptr};
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}

}  // namespace vidorra::test
