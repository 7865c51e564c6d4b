// Test entry point. With "--run-app BASE_DIR [args...]" it runs the whole application start-up against
// BASE_DIR instead (start-up tests start this executable that way), closing the window once it is shown; with a
// flag that a test file registered as a ChildMode, that mode.

#include "app/core/paths.h"
#include "app/gui/shell/application.h"
#include "app/gui/widgets/message_box.h"
#include "tests/support/child_mode.h"
#include "tests/support/message_box_recorder.h"

#include <QApplication>
#include <QMainWindow>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

int run_app_harness(int argc, char** argv)
{
    orvane::paths::set_base_dir_override(std::filesystem::path(argv[2]));
    std::vector<char*> app_args{argv[0]};
    for (int i = 3; i < argc; ++i)
        app_args.push_back(argv[i]);
    int app_argc = static_cast<int>(app_args.size());
    app_args.push_back(nullptr);
    return orvane::run_application(app_argc, app_args.data(), [](QMainWindow& window) {
        QTimer::singleShot(0, &window, &QWidget::close);
    });
}

} // namespace

int main(int argc, char** argv)
{
    if (argc >= 3 && std::strcmp(argv[1], "--run-app") == 0)
        return run_app_harness(argc, argv);
    if (const orvane::test::ChildModeMain mode = orvane::test::find_child_mode(argc, argv))
        return mode(argc, argv);

    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // A message box that no test expected must fail that test instead of blocking in its modal loop.
    orvane::MessageBox::set_handler(orvane::test::fail_on_unexpected_message_box);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
