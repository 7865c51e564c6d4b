#pragma once

#include "app/gui/shell/main_window.h"
#include "tests/support/http_test_server.h"
#include "tests/support/inventory_fixture.h"

#include <QSize>
#include <QString>
#include <QStringList>

#include <memory>

namespace orvane::test {

// The main window as a user meets it after one run of each tool: a few devices with long names and vendors in the
// inventory, rows in every table and a selected row in every details panel.
class PageTour final {
public:
    PageTour();
    ~PageTour();
    PageTour(const PageTour&) = delete;
    PageTour& operator=(const PageTour&) = delete;

    // The window's first size and the larger one that every page is looked at with.
    static inline const QList<QSize> SIZES{QSize(1100, 750), QSize(1600, 1000)};
    // The pages in stack order, named for file names and failure messages.
    static inline const QStringList PAGES{"dashboard", "echolark", "sockwell", "holdmere", "pagethrum",
                                          "weftline",  "settings", "sentrova", "bulwarx"};

    MainWindow& window() { return *window_; }
    // Resizes the window, shows the page and lets every layout settle.
    void show_page(int index, const QSize& size);

private:
    void fill_pages();
    void seed_monitors();
    // What the light probes found on the first two devices, as a check a day after they were saved would.
    static void seed_findings(const std::vector<qint64>& device_ids);
    // A few days of what the watches saw change on those devices, and when each was present.
    static void seed_changes(const std::vector<qint64>& device_ids);

    TempInventory inventory_;
    LoopbackServer server_;
    std::unique_ptr<MainWindow> window_;
};

} // namespace orvane::test
